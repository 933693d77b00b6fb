/*
 * Reads and replaces whole files and searches byte arrays. The file functions return false with a
 * sentence naming the path in *error, and leave *error alone on success.
 */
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *contents = file.readAll();
    // readAll has no failure result of its own, so only the error state tells a broken read from
    // an empty file. *contents may then hold part of the file.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QList<qsizetype> findAllOccurrences(const QByteArray &haystack, const QByteArray &needle)
{
    QList<qsizetype> offsets;
    // An empty needle would match at every position.
    if (needle.isEmpty())
        return offsets;
    // The search resumes one byte further, not one needle further, so overlapping matches count:
    // "aa" in "aaa" is found at 0 and 1.
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        offsets.append(at);
    return offsets;
}

bool writeFileAtomically(const QString &path, const QByteArray &contents,
                         QFileDevice::Permissions permissions, QString *error)
{
    // QSaveFile would only fail at the rename; saying so up front gives the clearer reason.
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("cannot write %1: it is a directory").arg(path);
        return false;
    }
    // The contents go to a temporary file that takes the place of the old one at commit; until
    // then a failure leaves the existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Before the rename, so that the file never appears under its name without them.
    if (!file.setPermissions(permissions) || file.write(contents) != contents.size()
        || !file.commit()) {
        // The temporary file goes with the QSaveFile object.
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
