#include "programresources.h"

#include "deployfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <windows.h>

namespace {

QString systemError(const char *call)
{
    return QStringLiteral("%1 failed: %2")
            .arg(QLatin1String(call), qt_error_string(int(GetLastError())));
}

bool updateResources(const QString &path, const QList<ProgramResource> &resources, QString *error)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    HANDLE update = BeginUpdateResourceW(reinterpret_cast<const wchar_t *>(nativePath.utf16()), FALSE);
    if (!update) {
        *error = systemError("BeginUpdateResourceW");
        return false;
    }
    for (const ProgramResource &resource : resources) {
        QByteArray data = resource.data;
        if (!UpdateResourceW(update, MAKEINTRESOURCEW(resource.type), MAKEINTRESOURCEW(resource.id),
                             ResourceLanguage, data.data(), DWORD(data.size()))) {
            *error = systemError("UpdateResourceW");
            EndUpdateResourceW(update, TRUE);
            return false;
        }
    }
    if (!EndUpdateResourceW(update, FALSE)) {
        *error = systemError("EndUpdateResourceW");
        return false;
    }
    return true;
}

} // namespace

// The system's updater works on a file that no one else has open: a copy of the image in a
// temporary directory, read back once it is written, so that the caller still writes the
// program whole or not at all.
bool writeProgramResources(QByteArray *image, const QList<ProgramResource> &resources,
                           QString *error)
{
    const QTemporaryDir directory;
    QFile copy(directory.filePath(QStringLiteral("program.exe")));
    if (!directory.isValid() || !copy.open(QIODevice::WriteOnly)
        || copy.write(*image) != image->size() || !copy.flush()) {
        *error = QStringLiteral("cannot write a temporary copy of the program: %1").arg(copy.errorString());
        return false;
    }
    copy.close();
    QString updateError;
    if (!updateResources(copy.fileName(), resources, &updateError)) {
        *error = QStringLiteral("cannot write the icon and version information: %1").arg(updateError);
        return false;
    }
    return readWholeFile(copy.fileName(), image, error);
}
