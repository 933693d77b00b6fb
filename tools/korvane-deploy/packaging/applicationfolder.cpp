#include "applicationfolder.h"

#include "deployfiles.h"
#include "deployoutput.h"
#include "interruption.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Read and written a piece at a time, so that an interruption stops even the copy of a large
// file soon.
constexpr qint64 copyChunkSize = qint64(1) << 20;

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
        return QStringLiteral("cannot copy %1: it links to %2, which holds it").arg(shownPath(link.filePath()), shownPath(linked));
    if (isWithin(copy.madeFolder, linked))
        return QStringLiteral("cannot copy %1: it links to %2, which holds the folder being made").arg(shownPath(link.filePath()), shownPath(linked));
    return QString();
}

// Copies a regular file, with its permissions, checking for an interruption between pieces.
bool copyFile(const QString &source, const QString &target, QString *error)
{
    QFile in;
    if (!openRegularFile(&in, source, error))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(shownPath(source), shownPath(target), out.errorString());
        return false;
    }
    QByteArray piece(copyChunkSize, Qt::Uninitialized);
    for (;;) {
        if (wasInterrupted()) {
            *error = QStringLiteral("interrupted while copying %1").arg(shownPath(source));
            return false;
        }
        const qint64 read = in.read(piece.data(), piece.size());
        if (read < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(shownPath(source), in.errorString());
            return false;
        }
        if (read == 0)
            break;
        if (out.write(piece.constData(), read) != read) {
            *error = QStringLiteral("cannot copy %1 to %2: %3").arg(shownPath(source), shownPath(target), out.errorString());
            return false;
        }
    }
    if (!out.setPermissions(QFileInfo(source).permissions())) {
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(shownPath(source), shownPath(target), out.errorString());
        return false;
    }
    return true;
}

bool copyTree(const QString &source, const QString &target, int linkNesting, TreeCopy *copy, QString *error)
{
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("cannot make the directory %1").arg(shownPath(target));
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
                                 .arg(shownPath(entry.filePath())).arg(deepestLinkNesting);
            if (!error->isEmpty())
                return false;
            if (!copyTree(entry.canonicalFilePath(), copyPath, linkNesting + 1, copy, error))
                return false;
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkpath(copyPath)) {
                *error = QStringLiteral("cannot make the directory %1").arg(shownPath(copyPath));
                return false;
            }
            continue;
        }
        // A link counts as what it leads to; what is neither a file nor a directory (a FIFO,
        // a device) has no contents to copy, and opening it may wait for ever.
        const EntryType type = entryTypeOf(entry.filePath());
        const EntryType copied = type == EntryType::Link ? entryTypeOf(entry.canonicalFilePath()) : type;
        if (copied != EntryType::File && copied != EntryType::Missing) {
            *error = notAFileText(shownPath(entry.filePath()), copied);
            return false;
        }
        if (!copyFile(entry.filePath(), copyPath, error))
            return false;
        ++copy->fileCount;
    }
    return true;
}

} // namespace

bool isJarName(const QString &name)
{
    return name.endsWith(QLatin1String(".jar")) || name.endsWith(QLatin1String(".JAR"));
}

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
        *error = QStringLiteral("cannot make the directory %1").arg(shownPath(target));
        return false;
    }
    TreeCopy copy;
    copy.madeFolder = QFileInfo(target).canonicalFilePath();
    const bool copied = copyTree(source, target, 0, &copy, error);
    *fileCount = copy.fileCount;
    return copied;
}

// The jars of `directory` (relative to base) and of every directory below it, each
// directory's after those of the one that holds it, as the launcher expands "dir/*": the
// names in the order of their characters, compared case-sensitively.
static void collectJarDirectories(const QDir &base, const QString &directory, QList<JarDirectory> *found)
{
    const QDir here(base.filePath(directory));
    QStringList names = here.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    JarDirectory jars{directory, {}};
    QStringList below;
    for (const QString &name : std::as_const(names)) {
        const EntryType type = entryTypeOf(here.filePath(name));
        if (type == EntryType::File && isJarName(name))
            jars.jars.append(name);
        else if (type == EntryType::Directory)
            below.append(name);
    }
    if (!jars.jars.isEmpty())
        found->append(jars);
    for (const QString &name : std::as_const(below))
        collectJarDirectories(base, directory + QLatin1Char('/') + name, found);
}

QList<JarDirectory> jarDirectories(const QString &folder, const QString &appDirectory)
{
    QList<JarDirectory> found;
    collectJarDirectories(QDir(folder), appDirectory, &found);
    return found;
}

QStringList folderClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar)
{
    const QString mainEntry = QDir::cleanPath(appDirectory + QLatin1Char('/') + mainJar);
    QStringList classPath{mainEntry};
    for (const JarDirectory &directory : jarDirectories(folder, appDirectory)) {
        for (const QString &jar : directory.jars) {
            const QString entry = directory.path + QLatin1Char('/') + jar;
            if (entry != mainEntry)
                classPath.append(entry);
        }
    }
    return classPath;
}

QStringList wildcardClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar)
{
    const QString mainEntry = QDir::cleanPath(appDirectory + QLatin1Char('/') + mainJar);
    QStringList classPath{mainEntry};
    for (const JarDirectory &directory : jarDirectories(folder, appDirectory)) {
        // The main jar's own directory needs no wildcard for the main jar alone.
        if (directory.jars.size() > 1 || directory.path + QLatin1Char('/') + directory.jars.first() != mainEntry)
            classPath.append(directory.path + QStringLiteral("/*"));
    }
    return classPath;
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
    // Moving a link aside is not safe everywhere (wine renames what a link of the host leads
    // to), and whatever it leads to is the user's: it is refused.
    if (replace && entryTypeOf(final) == EntryType::Link) {
        *error = QStringLiteral("%1 is a link, which package does not replace, so that nothing it leads to is touched; "
                                "remove the link first").arg(shownPath(final));
        return false;
    }
    if (replace || (!QFileInfo::exists(final) && !QFileInfo(final).isSymLink()))
        return true;
    *error = QStringLiteral("%1 exists already; package replaces it only with --replace").arg(shownPath(final));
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
            *error = QStringLiteral("cannot move the earlier %1 aside (is the program running?)").arg(shownPath(final));
            previous->clear();
            return false;
        }
    }
    if (!QDir().rename(staging, final)) {
        *error = QStringLiteral("cannot rename %1 to %2").arg(shownPath(staging), shownPath(final));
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
