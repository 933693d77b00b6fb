#include "jarfiles.h"

#include "deployfiles.h"

#include <QtEndian>

namespace {

constexpr qsizetype zipEndRecordSize = 22;
const QByteArray zipEndSignature("PK\x05\x06", 4);

bool isZip(const QString &path)
{
    QFile file;
    QString error;
    if (!openRegularFile(&file, path, &error))
        return false;
    const qint64 tailSize = qMin<qint64>(file.size(), largestZipEndRecord);
    return file.seek(file.size() - tailSize) && zipEndRecordOffset(file.read(tailSize)) >= 0;
}

} // namespace

qsizetype zipEndRecordOffset(const QByteArray &tail)
{
    // The comment may hold the signature too: the record is the one whose length ends the file.
    for (qsizetype at = tail.lastIndexOf(zipEndSignature); at >= 0; at = at == 0 ? -1 : tail.lastIndexOf(zipEndSignature, at - 1)) {
        if (tail.size() - at < zipEndRecordSize)
            continue;
        const quint16 commentSize = qFromLittleEndian<quint16>(tail.constData() + at + 20);
        if (at + zipEndRecordSize + commentSize == tail.size())
            return at;
    }
    return -1;
}

QString firstJarThatIsNoZip(const QStringList &jars)
{
    for (const QString &jar : jars) {
        if (!isZip(jar))
            return jar;
    }
    return QString();
}
