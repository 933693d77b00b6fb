#include "deployfiles.h"

#include "deployoutput.h"
#include "deployfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool readWholeFile(const QString &path, QByteArray *contents, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("cannot read %1: no such file").arg(path);
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("cannot read %1: it is a directory").arg(path);
        return false;
    }
    // A device or a pipe may never end (/dev/zero), and opening a pipe waits for a writer.
    if (!info.isFile()) {
        *error = QStringLiteral("cannot read %1: it is not a regular file").arg(path);
        return false;
    }
    if (info.size() > largestReadableFileSize) {
        *error = QStringLiteral("cannot read %1: it holds %2 MiB, over the limit of %3 MiB")
                         .arg(path).arg(info.size() >> 20).arg(largestReadableFileSize >> 20);
        return false;
    }
    QFile file;
    if (!openRegularFile(&file, path, error))
        return false;
    // Once more on the file opened, should another have been put in its place meanwhile.
    if (file.isSequential() || file.size() > largestReadableFileSize) {
        *error = QStringLiteral("cannot read %1: it is not a regular file of at most %2 MiB")
                         .arg(path).arg(largestReadableFileSize >> 20);
        return false;
    }
    *contents = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QList<qsizetype> findAllOccurrences(const QByteArray &haystack, const QByteArray &needle)
{
    QList<qsizetype> offsets;
    if (needle.isEmpty())
        return offsets;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        offsets.append(at);
    return offsets;
}

// A short write says nothing of why it stopped; the next one fails with the system's reason.
static bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &contents,
                         QFileDevice::Permissions permissions, QString *error)
{
    // QSaveFile writes to what a link leads to, which may be anything of the user's: the link
    // is refused, as package refuses one in its place.
    const QFileInfo existing(path);
    if (existing.isSymbolicLink() || existing.isJunction()) {
        *error = QStringLiteral("cannot write %1: it is a link, which is not written through; remove it first").arg(path);
        return false;
    }
    // QSaveFile would only fail at the rename; saying so up front gives the clearer reason.
    if (existing.isDir()) {
        *error = QStringLiteral("cannot write %1: it is a directory").arg(path);
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that a failing write reports itself with the system's reason rather than
    // surfacing later, in a flush, as an unknown error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Before the rename, so that the file never appears under its name without them.
    if (!file.setPermissions(permissions) || !writeAll(file, contents) || !file.commit()) {
        // The temporary file goes with the QSaveFile object.
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString notAFileText(const QString &path, EntryType type)
{
    QString what;
    switch (type) {
    case EntryType::Directory: what = QStringLiteral("a directory"); break;
    case EntryType::Fifo: what = QStringLiteral("a FIFO"); break;
    case EntryType::Socket: what = QStringLiteral("a socket"); break;
    case EntryType::CharacterDevice: what = QStringLiteral("a character device"); break;
    case EntryType::BlockDevice: what = QStringLiteral("a block device"); break;
    case EntryType::Missing:
    case EntryType::File:
    case EntryType::Link: what = QStringLiteral("no regular file"); break;
    }
    return QStringLiteral("%1 is %2, not a file").arg(path, what);
}

namespace {

struct TreeRemoval
{
    quint64 fileSystem = 0;
    QString firstLeft;   // the first entry that could not be removed
    int left = 0;
};

void noteLeft(const QString &path, TreeRemoval *removal)
{
    if (removal->left++ == 0)
        removal->firstLeft = path;
}

bool removeEntry(const QString &path, TreeRemoval *removal)
{
    const EntryType type = entryTypeOf(path);
    if (type == EntryType::Missing)
        return true;
    if (type == EntryType::Directory) {
        // What is mounted there belongs to another file system, and is not the tree's.
        if (fileSystemOf(path) != removal->fileSystem) {
            noteLeft(path, removal);
            return false;
        }
        const QDir directory(path);
        bool emptied = true;
        const QStringList names = directory.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &name : names)
            emptied = removeEntry(directory.filePath(name), removal) && emptied;
        // What was left inside is counted already.
        if (!emptied)
            return false;
    }
    if (removeEntryItself(path, type))
        return true;
    noteLeft(path, removal);
    return false;
}

} // namespace

bool removeTree(const QString &path, QString *error)
{
    TreeRemoval removal;
    removal.fileSystem = fileSystemOf(path);
    if (removeEntry(path, &removal))
        return true;
    *error = removal.left == 1
            ? QStringLiteral("%1 could not be removed").arg(shownPath(removal.firstLeft))
            : QStringLiteral("%1 and %2 more entries could not be removed")
                      .arg(shownPath(removal.firstLeft)).arg(removal.left - 1);
    return false;
}
