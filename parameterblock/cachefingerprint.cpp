#include "cachefingerprint.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr quint64 prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 prime3 = 0x165667B19E3779F9ULL;
constexpr quint64 prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 prime5 = 0x27D4EB2F165667C5ULL;

quint64 rotateLeft(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

quint64 hashRound(quint64 accumulator, quint64 input)
{
    return rotateLeft(accumulator + input * prime2, 31) * prime1;
}

quint64 mergeRound(quint64 hash, quint64 accumulator)
{
    return (hash ^ hashRound(0, accumulator)) * prime1 + prime4;
}

// The zip format's records, little-endian (APPNOTE 4.3.12 to 4.3.16).
constexpr quint32 centralHeaderSignature = 0x02014b50;
constexpr quint32 endRecordSignature = 0x06054b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
constexpr quint32 zip64EndRecordSignature = 0x06064b50;
constexpr qint64 endRecordSize = 22;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndRecordSize = 56;
constexpr qint64 largestComment = 0xFFFF;
// Most jars carry no comment: their end record is in the last few bytes.
constexpr qint64 firstTailSize = 4096;
// A central directory beyond this is taken for a damaged one: the largest jars known hold a
// few MiB of it.
constexpr qint64 largestDirectory = qint64(64) << 20;

constexpr qint64 cacheEndsSize = qint64(64) << 10;
constexpr qint64 cacheSampleSize = qint64(4) << 10;
constexpr qint64 cacheSampleStep = qint64(1) << 20;

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint64 u64At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

// Exactly `length` bytes at `offset`, or an empty array.
QByteArray readAt(QIODevice &file, qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0 || !file.seek(offset))
        return QByteArray();
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// The last bytes of a file, where its end records are; most reads are served from them.
struct FileTail
{
    qint64 offset = 0;
    QByteArray bytes;
};

FileTail tailOf(QIODevice &file, qint64 size, qint64 length)
{
    length = qMin(size, length);
    return FileTail{size - length, readAt(file, size - length, length)};
}

// The `length` bytes at `offset`, from the tail as far as it holds them; empty when the file
// holds fewer.
QByteArray rangeAt(QIODevice &file, const FileTail &tail, qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0)
        return QByteArray();
    if (offset >= tail.offset) {
        const QByteArray bytes = tail.bytes.mid(offset - tail.offset, length);
        return bytes.size() == length ? bytes : QByteArray();
    }
    const qint64 before = qMin(length, tail.offset - offset);
    const QByteArray bytes = readAt(file, offset, before);
    if (bytes.isEmpty() || before == length)
        return bytes;
    const QByteArray rest = rangeAt(file, tail, tail.offset, length - before);
    return rest.isEmpty() ? QByteArray() : bytes + rest;
}

// Where the end record begins in the file, found backwards from the tail: the last signature
// whose record, with the comment length it gives, ends exactly at the end of the file. -1: none.
qint64 endRecordIn(const FileTail &tail)
{
    for (qsizetype at = tail.bytes.size() - endRecordSize; at >= 0; --at) {
        if (u32At(tail.bytes, at) != endRecordSignature)
            continue;
        const qint64 commentSize = qFromLittleEndian<quint16>(tail.bytes.constData() + at + 20);
        if (at + endRecordSize + commentSize == tail.bytes.size())
            return tail.offset + at;
    }
    return -1;
}

// Where the central directory begins: its size back from the record that follows it (the
// zip64 end record, when there is one), which holds also for a jar with bytes before its
// first entry. -1 for a file whose records do not fit together.
qint64 findCentralDirectory(QIODevice &file, const FileTail &tail, qint64 endRecord)
{
    const QByteArray end = rangeAt(file, tail, endRecord, endRecordSize);
    if (end.isEmpty())
        return -1;
    qint64 directoryEnd = endRecord;
    qint64 directorySize = u32At(end, 12);
    const QByteArray locator = rangeAt(file, tail, endRecord - zip64LocatorSize, zip64LocatorSize);
    if (!locator.isEmpty() && u32At(locator, 0) == zip64LocatorSignature) {
        const quint64 recordOffset = u64At(locator, 8);
        if (endRecord < zip64LocatorSize + zip64EndRecordSize
            || recordOffset > quint64(endRecord - zip64LocatorSize - zip64EndRecordSize))
            return -1;
        const QByteArray record = rangeAt(file, tail, qint64(recordOffset), zip64EndRecordSize);
        if (record.isEmpty() || u32At(record, 0) != zip64EndRecordSignature)
            return -1;
        directoryEnd = qint64(recordOffset);
        const quint64 size64 = u64At(record, 40);
        if (size64 > quint64(largestDirectory))
            return -1;
        directorySize = qint64(size64);
    } else if (directorySize == 0xFFFFFFFF || u32At(end, 16) == 0xFFFFFFFF) {
        return -1;
    }
    if (directorySize > largestDirectory || directorySize > directoryEnd)
        return -1;
    return directoryEnd - directorySize;
}

QString hashText(quint64 hash)
{
    return QString::number(hash, 16).rightJustified(16, QLatin1Char('0'));
}

// A pipe would block the open until something writes to it, at every start.
bool openRegularFile(QFile &file)
{
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

} // namespace

quint64 fingerprintHash(QByteArrayView bytes)
{
    const uchar *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype length = bytes.size();
    qsizetype at = 0;
    quint64 hash;
    if (length >= 32) {
        quint64 lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
        for (; at + 32 <= length; at += 32) {
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = hashRound(lanes[lane], qFromLittleEndian<quint64>(data + at + 8 * lane));
        }
        hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) + rotateLeft(lanes[3], 18);
        for (const quint64 lane : lanes)
            hash = mergeRound(hash, lane);
    } else {
        hash = prime5;
    }
    hash += quint64(length);
    for (; at + 8 <= length; at += 8)
        hash = rotateLeft(hash ^ hashRound(0, qFromLittleEndian<quint64>(data + at)), 27) * prime1 + prime4;
    if (at + 4 <= length) {
        hash = rotateLeft(hash ^ (quint64(qFromLittleEndian<quint32>(data + at)) * prime1), 23) * prime2 + prime3;
        at += 4;
    }
    for (; at < length; ++at)
        hash = rotateLeft(hash ^ (data[at] * prime5), 11) * prime1;
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}

FileFingerprint zipDirectoryFingerprint(QIODevice &file)
{
    FileFingerprint result;
    result.size = file.size();
    FileTail tail = tailOf(file, result.size, firstTailSize);
    qint64 endRecord = endRecordIn(tail);
    if (endRecord < 0 && result.size > tail.bytes.size()) {
        tail = tailOf(file, result.size, endRecordSize + largestComment);
        endRecord = endRecordIn(tail);
    }
    const qint64 directory = endRecord < 0 ? -1 : findCentralDirectory(file, tail, endRecord);
    if (directory < 0)
        return result;
    const QByteArray bytes = rangeAt(file, tail, directory, result.size - directory);
    // An empty zip has no central directory at all: its end record comes first.
    const bool startsRight = !bytes.isEmpty()
            && (directory == endRecord || u32At(bytes, 0) == centralHeaderSignature);
    if (startsRight)
        result.fingerprint = hashText(fingerprintHash(bytes));
    return result;
}

FileFingerprint jarFingerprint(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return FileFingerprint();
    return zipDirectoryFingerprint(file);
}

FileFingerprint cacheFileFingerprint(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return FileFingerprint();
    FileFingerprint result;
    result.size = file.size();
    QByteArray sampled = readAt(file, 0, qMin(result.size, cacheEndsSize));
    const qint64 lastStart = qMax(result.size - cacheEndsSize, qint64(0));
    for (qint64 at = cacheSampleStep; at + cacheSampleSize <= lastStart; at += cacheSampleStep)
        sampled += readAt(file, at, cacheSampleSize);
    if (lastStart > 0)
        sampled += readAt(file, lastStart, result.size - lastStart);
    result.fingerprint = hashText(fingerprintHash(sampled));
    return result;
}

QString releaseValue(const QByteArray &release, QLatin1String key)
{
    const QByteArray prefix = QByteArray(key.data(), key.size()) + '=';
    for (const QByteArray &line : release.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size()).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value);
    }
    return QString();
}
