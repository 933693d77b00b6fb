#include "deployfiles.h"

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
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
    // QSaveFile would only fail at the rename; saying so up front gives the clearer reason.
    if (QFileInfo(path).isDir()) {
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
