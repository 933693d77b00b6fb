#include "deployfiles.h"
#include "deployfilesystem.h"

#include <QDir>

#include <windows.h>

static std::wstring nativePathOf(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The volume's serial number and the file's index on it, read through a handle that asks for
// no access to the contents; false when the file cannot be opened.
static bool fileIdentity(const QString &path, BY_HANDLE_FILE_INFORMATION *information)
{
    const HANDLE file = CreateFileW(nativePathOf(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = GetFileInformationByHandle(file, information) != 0;
    CloseHandle(file);
    return read;
}

bool isSameFile(const QString &first, const QString &second)
{
    BY_HANDLE_FILE_INFORMATION firstInformation;
    BY_HANDLE_FILE_INFORMATION secondInformation;
    return fileIdentity(first, &firstInformation) && fileIdentity(second, &secondInformation)
            && firstInformation.dwVolumeSerialNumber == secondInformation.dwVolumeSerialNumber
            && firstInformation.nFileIndexHigh == secondInformation.nFileIndexHigh
            && firstInformation.nFileIndexLow == secondInformation.nFileIndexLow;
}

EntryType entryTypeOf(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(nativePathOf(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryType::Missing;
    // A symbolic link, a junction, a mounted volume: each leads elsewhere.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryType::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryType::Directory : EntryType::File;
}

quint64 fileSystemOf(const QString &)
{
    return 0;
}

bool removeEntryItself(const QString &path, EntryType type)
{
    const std::wstring name = nativePathOf(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // A link to a directory, or a junction, is removed as a directory, which removes the link
    // alone: RemoveDirectoryW never enters it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(name.c_str()) != 0;
    if (DeleteFileW(name.c_str()))
        return true;
    // A read-only file is removed only once it is not.
    return type == EntryType::File && (attributes & FILE_ATTRIBUTE_READONLY)
            && SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
            && DeleteFileW(name.c_str());
}

bool openRegularFile(QFile *file, const QString &path, QString *error)
{
    // Opening a file by its name never waits on Windows; a device or a pipe is no entry of a
    // directory there, and reads as sequential.
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file->errorString());
        return false;
    }
    if (file->isSequential()) {
        file->close();
        *error = notAFileText(path, EntryType::CharacterDevice);
        return false;
    }
    return true;
}
