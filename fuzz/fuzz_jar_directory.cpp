// The launcher's reading of a jar's zip directory, for the start-up cache's check: any bytes
// a class path file may hold.

#include "cachefingerprint.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

FileFingerprint fingerprintOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return zipDirectoryFingerprint(buffer);
}

bool isFingerprintText(const QString &text)
{
    if (text.size() != 16)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// The fingerprint is the hash of what follows the central directory's start, which begins
// with a central header, or with the end record when the directory is empty.
bool isHashOfADirectory(const QByteArray &bytes, const QString &fingerprint)
{
    for (const char *signature : {"PK\x01\x02", "PK\x05\x06"}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 1)) {
            const QString hash = QString::number(fingerprintHash(QByteArrayView(bytes).sliced(at)), 16).rightJustified(16, QLatin1Char('0'));
            if (hash == fingerprint)
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const FileFingerprint jar = fingerprintOf(bytes);
    if (jar.size != bytes.size())
        std::abort();
    if (jar.fingerprint.isEmpty())
        return 0;
    if (!isFingerprintText(jar.fingerprint) || !isHashOfADirectory(bytes, jar.fingerprint))
        std::abort();
    // Bytes before the first entry, as a self-running jar has them, change nothing: the
    // directory is found back from the end. (A zip64 record is found by its absolute offset.)
    if (!bytes.contains("PK\x06\x07") && fingerprintOf(QByteArray(100, '\0') + bytes).fingerprint != jar.fingerprint)
        std::abort();
    return 0;
}
