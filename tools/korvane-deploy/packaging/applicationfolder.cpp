#include "applicationfolder.h"

#include "deployfiles.h"
#include "interruption.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Links to directories are followed (a JDK links its docs elsewhere), but only so deep: a
// link back up the tree would go on for ever.
constexpr int deepestLinkNesting = 16;

struct TreeCopy
{
    QString madeFolder;   // the canonical path of the copy's top: no link may lead to it, or above it
    int fileCount = 0;
};

// Why the directory a link leads to cannot be copied, or an empty text when it can: a link
// to a directory that holds the link, or the copy being made, would copy itself for ever.
QString whyNotFollowed(const QFileInfo &link, const TreeCopy &copy)
{
    const QString linked = link.canonicalFilePath();
    if (isWithin(QFileInfo(link.absolutePath()).canonicalFilePath(), linked))
        return QStringLiteral("cannot copy %1: it links to %2, which holds it").arg(link.filePath(), linked);
    if (isWithin(copy.madeFolder, linked))
        return QStringLiteral("cannot copy %1: it links to %2, which holds the folder being made").arg(link.filePath(), linked);
    return QString();
}

bool copyTree(const QString &source, const QString &target, int linkNesting, TreeCopy *copy, QString *error)
{
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("cannot make the directory %1").arg(target);
        return false;
    }
    const QDir sourceDirectory(QFileInfo(source).absoluteFilePath());
    QDirIterator entries(sourceDirectory.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString copyPath = QDir(target).filePath(sourceDirectory.relativeFilePath(entry.filePath()));
        if (entry.isSymLink() && entry.isDir()) {
            *error = whyNotFollowed(entry, *copy);
            if (error->isEmpty() && linkNesting == deepestLinkNesting)
                *error = QStringLiteral("cannot copy %1: links to directories nest deeper than %2 levels")
                                 .arg(entry.filePath()).arg(deepestLinkNesting);
            if (!error->isEmpty())
                return false;
            if (!copyTree(entry.canonicalFilePath(), copyPath, linkNesting + 1, copy, error))
                return false;
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkpath(copyPath)) {
                *error = QStringLiteral("cannot make the directory %1").arg(copyPath);
                return false;
            }
            continue;
        }
        if (wasInterrupted()) {
            *error = QStringLiteral("interrupted while copying %1").arg(source);
            return false;
        }
        QFile file(entry.filePath());
        if (!file.copy(copyPath)) {
            *error = QStringLiteral("cannot copy %1 to %2: %3").arg(entry.filePath(), copyPath, file.errorString());
            return false;
        }
        ++copy->fileCount;
    }
    return true;
}

} // namespace

bool isWithin(const QString &path, const QString &directory)
{
    for (QString ancestor = QDir::cleanPath(path);;) {
        if (isSameFile(ancestor, directory))
            return true;
        const QString parent = QFileInfo(ancestor).absolutePath();
        if (parent == ancestor)
            return false;
        ancestor = parent;
    }
}

QString canonicalPathOf(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        missing.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

bool copyDirectoryTree(const QString &source, const QString &target, int *fileCount, QString *error)
{
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("cannot make the directory %1").arg(target);
        return false;
    }
    TreeCopy copy;
    copy.madeFolder = QFileInfo(target).canonicalFilePath();
    const bool copied = copyTree(source, target, 0, &copy, error);
    *fileCount = copy.fileCount;
    return copied;
}

QStringList folderClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar)
{
    const QDir base(folder);
    const QString mainEntry = QDir::cleanPath(appDirectory + QLatin1Char('/') + mainJar);
    QStringList others;
    QDirIterator jars(base.filePath(appDirectory), {QStringLiteral("*.jar")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (jars.hasNext()) {
        const QString entry = base.relativeFilePath(jars.next());
        if (entry != mainEntry)
            others.append(entry);
    }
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
    if (replace || (!QFileInfo::exists(final) && !QFileInfo(final).isSymLink()))
        return true;
    *error = QStringLiteral("%1 exists already; package replaces it only with --replace").arg(final);
    return false;
}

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
    QDir().rename(final, staging);
    if (!previous.isEmpty())
        QDir().rename(previous, final);
}
