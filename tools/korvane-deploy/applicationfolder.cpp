/*
 * Copies directory trees, lists a folder's jars as a class path, adds up file sizes and swaps a
 * finished staging folder into its final place. placeFolder first moves whatever stands there
 * aside and hands back its path; takeFolderBack needs that same path to undo the swap. Functions
 * that can refuse return false and put the reason in *error.
 */
#include "applicationfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Links to directories are followed (a JDK links its docs elsewhere), but only so deep: a
// link back up the tree would go on for ever.
constexpr int deepestLinkNesting = 16;

bool copyTree(const QString &source, const QString &target, int linkNesting, int *fileCount, QString *error)
{
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("cannot make the directory %1").arg(target);
        return false;
    }
    const QDir sourceDirectory(QFileInfo(source).absoluteFilePath());
    // The iterator reports links to directories but does not enter them; the recursion below does.
    QDirIterator entries(sourceDirectory.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString copy = QDir(target).filePath(sourceDirectory.relativeFilePath(entry.filePath()));
        if (entry.isSymLink() && entry.isDir()) {
            // The count starts at 0, so 16 nested links are followed and the 17th is refused.
            if (linkNesting == deepestLinkNesting) {
                *error = QStringLiteral("cannot copy %1: links to directories nest deeper than %2 levels")
                                 .arg(entry.filePath()).arg(deepestLinkNesting);
                return false;
            }
            if (!copyTree(entry.canonicalFilePath(), copy, linkNesting + 1, fileCount, error))
                return false;
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkpath(copy)) {
                *error = QStringLiteral("cannot make the directory %1").arg(copy);
                return false;
            }
            continue;
        }
        QFile file(entry.filePath());
        // QFile::copy does not overwrite, so a file already at the target ends the copy with an
        // error.
        if (!file.copy(copy)) {
            *error = QStringLiteral("cannot copy %1 to %2: %3").arg(entry.filePath(), copy, file.errorString());
            return false;
        }
        // Shared by all levels of the recursion; directories are not counted.
        ++*fileCount;
    }
    return true;
}

} // namespace

bool copyDirectoryTree(const QString &source, const QString &target, int *fileCount, QString *error)
{
    *fileCount = 0;
    return copyTree(source, target, 0, fileCount, error);
}

QStringList folderClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar)
{
    const QDir base(folder);
    // Cleaned to match the relative paths below: app/./x.jar becomes app/x.jar. Otherwise the main
    // jar would be listed twice.
    const QString mainEntry = QDir::cleanPath(appDirectory + QLatin1Char('/') + mainJar);
    QStringList others;
    QDirIterator jars(base.filePath(appDirectory), {QStringLiteral("*.jar")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (jars.hasNext()) {
        const QString entry = base.relativeFilePath(jars.next());
        if (entry != mainEntry)
            others.append(entry);
    }
    // Directory order varies between systems; sorting keeps the class path the same.
    others.sort();
    return QStringList{mainEntry} + others;
}

qint64 treeSize(const QString &directory)
{
    qint64 size = 0;
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        size += QFileInfo(files.next()).size();
    return size;
}

bool mayTakePlace(const QString &final, bool replace, QString *error)
{
    // exists() follows links and is false for a dangling one, so links are asked about separately.
    if (replace || (!QFileInfo::exists(final) && !QFileInfo(final).isSymLink()))
        return true;
    *error = QStringLiteral("%1 exists already; package replaces it only with --replace").arg(final);
    return false;
}

// *previous must come in empty: it is set only when something was moved aside, and the failure
// path relies on that.
bool placeFolder(const QString &staging, const QString &final, bool replace, QString *previous,
                 QString *error)
{
    if (!mayTakePlace(final, replace, error))
        return false;
    if (QFileInfo::exists(final) || QFileInfo(final).isSymLink()) {
        *previous = staging + QStringLiteral("-previous");
        if (!QDir().rename(final, *previous)) {
            *error = QStringLiteral("cannot move the earlier %1 aside (is the program running?)").arg(final);
            previous->clear();
            return false;
        }
    }
    if (!QDir().rename(staging, final)) {
        *error = QStringLiteral("cannot rename %1 to %2").arg(staging, final);
        if (!previous->isEmpty())
            QDir().rename(*previous, final);
        previous->clear();
        return false;
    }
    return true;
}

void takeFolderBack(const QString &staging, const QString &final, const QString &previous)
{
    // The order matters: the final path must be free before the earlier folder can return to it.
    QDir().rename(final, staging);
    if (!previous.isEmpty())
        QDir().rename(previous, final);
}
