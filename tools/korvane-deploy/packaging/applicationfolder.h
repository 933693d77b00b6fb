#pragma once

#include <QString>
#include <QStringList>

// The files of an application folder: the copies package makes into it, and the class path
// of the jars it holds.

// Copies the tree at `source` into `target` (created, with its parents), each file with its
// permissions; links are copied as what they point to, so that the copy holds no link that
// leads out of it. A link to a directory that holds the link, or `target`, is refused, as it
// would copy itself for ever. *fileCount gets the number of files.
bool copyDirectoryTree(const QString &source, const QString &target, int *fileCount, QString *error);

// Whether `path` (canonical) is `directory` or lies below it. Directories are compared as
// files, so that another spelling of the same one (its letter case, a short name) counts.
bool isWithin(const QString &path, const QString &directory);

// The canonical form of a path that need not exist yet: its nearest existing ancestor's
// canonical path, with the rest as given.
QString canonicalPathOf(const QString &path);

// The ClassPath of a folder whose jars lie below `appDirectory` ("app"): the main jar first,
// then every other jar below it, ordered by path, each relative to the folder
// ("app/lib/util.jar"), so that the same input gives the same order wherever it is packaged.
QStringList folderClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar);

// The size of the files below a directory, in bytes.
qint64 treeSize(const QString &directory);

// Whether a folder may be put at `final`: where nothing is, or with `replace`. False, with
// *error, when something is in the way.
bool mayTakePlace(const QString &final, bool replace, QString *error);

// Puts the folder built at `staging` in the place `final`. An existing `final` is refused,
// or, with `replace`, moved aside first to *previous, to be removed once the new folder is
// complete; if the rename fails, it returns.
bool placeFolder(const QString &staging, const QString &final, bool replace, QString *previous,
                 QString *error);

// Undoes placeFolder: the new folder goes back to `staging`, and the earlier one, if any,
// returns to its place.
void takeFolderBack(const QString &staging, const QString &final, const QString &previous);
