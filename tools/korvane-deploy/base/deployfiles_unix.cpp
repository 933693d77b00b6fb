/*
 * Asks the system, through POSIX calls, what stands at a path, which device it is on and whether
 * two paths lead to one file, and removes or opens single entries. One mapping from mode bits to
 * EntryType serves both lookups by name and the check on an open descriptor. removeTree combines
 * the type, device and removal calls as it goes down a tree.
 */
#include "deployfiles.h"
#include "deployfilesystem.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static EntryType entryTypeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::File;
    if (S_ISDIR(mode))
        return EntryType::Directory;
    if (S_ISLNK(mode))
        return EntryType::Link;
    if (S_ISFIFO(mode))
        return EntryType::Fifo;
    if (S_ISSOCK(mode))
        return EntryType::Socket;
    if (S_ISCHR(mode))
        return EntryType::CharacterDevice;
    // No test is made here: a mode that matched none of the above is taken for a block device.
    return EntryType::BlockDevice;
}

bool isSameFile(const QString &first, const QString &second)
{
    struct stat firstStatus;
    struct stat secondStatus;
    // stat follows links, so a link and its target count as the same file. Inode numbers are
    // unique only within one device, hence both are compared; a path that cannot be examined makes
    // the answer false.
    return ::stat(QFile::encodeName(first).constData(), &firstStatus) == 0
            && ::stat(QFile::encodeName(second).constData(), &secondStatus) == 0
            && firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

EntryType entryTypeOf(const QString &path)
{
    struct stat status;
    // With stat instead, removeTree would take a link to a directory for a directory and empty
    // what it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return EntryType::Missing;
    return entryTypeOfMode(status.st_mode);
}

quint64 fileSystemOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return quint64(status.st_dev);
}

bool removeEntryItself(const QString &path, EntryType type)
{
    // rmdir takes only an empty directory, so removeEntry must have removed the contents first.
    const QByteArray name = QFile::encodeName(path);
    // unlink removes a link, never what it leads to.
    return (type == EntryType::Directory ? ::rmdir(name.constData()) : ::unlink(name.constData())) == 0;
}

bool openRegularFile(QFile *file, const QString &path, QString *error)
{
    // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(errno));
        ::close(descriptor);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = notAFileText(path, entryTypeOfMode(status.st_mode));
        ::close(descriptor);
        return false;
    }
    // Only the opening needed O_NONBLOCK; it is cleared with the other flags kept, so that reads
    // behave as on a plainly opened file. After a successful open the QFile owns the descriptor
    // and closes it.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1
        || !file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(errno));
        ::close(descriptor);
        return false;
    }
    return true;
}
