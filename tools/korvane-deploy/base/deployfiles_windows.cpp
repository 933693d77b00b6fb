#include "deployfiles.h"

#include <QDir>

#include <windows.h>

// The volume's serial number and the file's index on it, read through a handle that asks for
// no access to the contents; false when the file cannot be opened.
static bool fileIdentity(const QString &path, BY_HANDLE_FILE_INFORMATION *information)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(nativePath.utf16()), 0,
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
