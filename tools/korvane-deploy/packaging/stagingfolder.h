#pragma once

#include <QString>

// The temporary folder that package builds DEST/NAME in, DEST/.NAME-XXXXXX, until it is renamed
// into place. Until then it holds a note of the run that made it, this process on this machine,
// so that a later run for the same NAME can tell one left behind by a run that was killed.
struct StagingFolder
{
    StagingFolder() = default;
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;
    // Removed with everything in it, never through a link, unless it was renamed into place.
    ~StagingFolder();

    QString path;   // empty until made
};

// Makes the folder, with the note, readable by all as an application folder is.
bool makeStagingFolder(const QString &destination, const QString &name, StagingFolder *folder, QString *error);

// Takes the note out, before the folder goes into place.
bool removeRunNote(const StagingFolder &folder, QString *error);

// The folders that earlier runs for NAME left in DEST: a temporary folder whose note names a
// process of this machine that runs no more is removed, and one line on standard output says
// so; one without a note, or another run's earlier folder moved aside (DEST/.NAME-XXXXXX-previous),
// is left as it is, and one line on standard error says so. Folders of runs still going are
// left alone.
void tidyEarlierRuns(const QString &destination, const QString &name);
