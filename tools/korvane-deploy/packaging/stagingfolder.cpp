/*
 * Makes the hidden temporary folder of a run in the destination, marks it with a note, and clears
 * away those that killed runs left. makeStagingFolder writes the process id and the host into the
 * note; tidyEarlierRuns of a later run reads it to tell a folder nobody uses from one still in
 * use. removeRunNote takes the mark away, and the StagingFolder's destructor removes whatever
 * folder its path still names.
 */
#include "stagingfolder.h"

#include "deployfiles.h"
#include "deployoutput.h"
#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

const QString runNoteName = QStringLiteral(".korvane-deploy-run");

// "korvane-deploy run 1234 on host\n"
QByteArray runNote()
{
    // The pattern in isLeftByEndedRun reads this line back, so the two must change together.
    return QStringLiteral("korvane-deploy run %1 on %2\n")
            .arg(QCoreApplication::applicationPid()).arg(QSysInfo::machineHostName()).toUtf8();
}

// Whether the folder is one that a run on this machine left, which runs no more. Only a real
// directory (not a link) with a note that is a file of its own counts.
bool isLeftByEndedRun(const QString &folder)
{
    const QString note = QDir(folder).filePath(runNoteName);
    QByteArray text;
    QString error;
    // Whatever is in doubt counts as not left, which keeps the folder. The size is checked before
    // reading, so a large file under the note's name is never loaded.
    if (entryTypeOf(folder) != EntryType::Directory || entryTypeOf(note) != EntryType::File
        || QFileInfo(note).size() > 1024 || !readWholeFile(note, &text, &error))
        return false;
    static const QRegularExpression noteLine(QStringLiteral("^korvane-deploy run ([0-9]+) on (.*)\n$"));
    const QRegularExpressionMatch match = noteLine.match(QString::fromUtf8(text));
    // A process id means something only on its own machine, so a note from another host, say in a
    // shared destination, never leads to removal.
    return match.hasMatch() && match.captured(2) == QSysInfo::machineHostName()
            && !isProcessRunning(match.captured(1).toLongLong());
}

} // namespace

StagingFolder::~StagingFolder()
{
    QString error;
    // An empty path means there is nothing to remove. A destructor can return no error, so a
    // failure is only printed.
    if (!path.isEmpty() && !removeTree(path, &error))
        printError(QStringLiteral("cannot remove the temporary folder %1: %2").arg(shownPath(path), error));
}

bool makeStagingFolder(const QString &destination, const QString &name, StagingFolder *folder, QString *error)
{
    QTemporaryDir made(QDir(destination).absoluteFilePath(QStringLiteral(".%1-XXXXXX").arg(name)));
    if (!made.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder in %1: %2")
                         .arg(shownPath(destination), made.errorString());
        return false;
    }
    // From here on removed by the folder's owner, which never follows a link.
    made.setAutoRemove(false);
    // Set before the steps that can still fail: if the note cannot be written, the owner's
    // destructor removes the folder.
    folder->path = made.path();
    // A temporary directory is its owner's alone; an application folder is not.
    QFile::setPermissions(folder->path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return writeFileAtomically(QDir(folder->path).filePath(runNoteName), runNote(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

// A note that is already missing counts as a failure, because QFile::remove returns false for it.
bool removeRunNote(const StagingFolder &folder, QString *error)
{
    const QString note = QDir(folder.path).filePath(runNoteName);
    if (QFile::remove(note))
        return true;
    *error = QStringLiteral("cannot remove %1").arg(shownPath(note));
    return false;
}

// A folder whose note exists but does not show an ended run on this machine is passed over without
// a message, as when another run is packaging the same name right now.
void tidyEarlierRuns(const QString &destination, const QString &name)
{
    const QDir dest(destination);
    // QTemporaryDir's six letters and digits.
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}(-previous)?$"));
    // The name is compared as plain text, so characters special to a pattern do no harm in it. For
    // "demo", ".demo-a1B2c3" leaves "a1B2c3", which matches; ".demo-tool-a1B2c3" leaves
    // "tool-a1B2c3", which does not, so another program's folder is not touched.
    const QString prefix = QLatin1Char('.') + name + QLatin1Char('-');
    // Hidden is needed because the names begin with a dot.
    const QStringList entries = dest.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = entry.startsWith(prefix) ? suffix.match(entry.mid(prefix.size()))
                                                                       : QRegularExpressionMatch();
        if (!match.hasMatch())
            continue;
        const QString path = dest.absoluteFilePath(entry);
        const QString shown = shownPath(path);
        QString error;
        // The first group is captured only with "-previous". This is asked before the note is
        // looked at, so such a folder is never removed.
        if (match.hasCaptured(1)) {
            printError(QStringLiteral("%1 is what %2 held before a run that did not finish moved it aside; it is left as it is")
                               .arg(shown, shownPath(dest.absoluteFilePath(name))));
        } else if (isLeftByEndedRun(path)) {
            if (removeTree(path, &error))
                printText(QStringLiteral("removed %1, the temporary folder of a run that was killed\n").arg(shown));
            else
                printError(QStringLiteral("cannot remove %1, the temporary folder of a run that was killed: %2").arg(shown, error));
        } else if (!QFileInfo::exists(QDir(path).filePath(runNoteName))) {
            printError(QStringLiteral("%1 looks like the temporary folder of an earlier run, but holds no note of one; it is left as it is")
                               .arg(shown));
        }
    }
}
