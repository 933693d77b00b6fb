#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QLatin1String>
#include <QString>

// What the record of a start-up cache holds, and how each item is fingerprinted: korvane-deploy
// writes the record when it makes the cache, and the launcher computes the same items at every
// start and uses the cache only when all of them still match. Both build this one file, so
// that the two cannot come to compute them differently.
//
// The record is the CBOR map under the key StartupCache, with these text keys:
namespace StartupCacheField {
inline constexpr QLatin1String Kind("Kind");                             // one of the kinds below
inline constexpr QLatin1String File("File");                             // relative to the launcher's directory
inline constexpr QLatin1String Size("Size");                             // the cache file's size
inline constexpr QLatin1String Fingerprint("Fingerprint");               // cacheFileFingerprint
inline constexpr QLatin1String JavaVersion("JavaVersion");               // the runtime's release file's
inline constexpr QLatin1String JavaRuntimeVersion("JavaRuntimeVersion"); // JAVA_VERSION, JAVA_RUNTIME_VERSION
inline constexpr QLatin1String ClassPath("ClassPath");                   // [size, jarFingerprint] per file
} // namespace StartupCacheField

// JDK 25's ahead-of-time cache (-XX:AOTCache), and the dynamic class data sharing archive of
// JDK 13 on (-XX:SharedArchiveFile).
inline constexpr QLatin1String AotCacheKind("AOTCache");
inline constexpr QLatin1String DynamicArchiveKind("DynamicArchive");

struct FileFingerprint
{
    qint64 size = -1;       // -1: no file that could be read
    QString fingerprint;    // 16 hexadecimal digits; empty when there is none
};

// The bytes' 64-bit hash (the xxHash64 algorithm with seed 0). Fast enough that the hashing is
// a small part of a check's cost, and the same on every machine and build, unlike qHash.
quint64 fingerprintHash(QByteArrayView bytes);

// A zip file's fingerprint: the hash of its central directory and everything after it, the
// end records and the comment. The central directory holds every entry's name, CRC-32 and
// sizes, so a change to any class of a jar changes it, and it is a small part of the file,
// found from the end record at the file's tail. A file that is no zip, or a damaged one, has no
// fingerprint. The device must be open for reading and allow seeking.
FileFingerprint zipDirectoryFingerprint(QIODevice &file);
FileFingerprint jarFingerprint(const QString &path);

// A cache file's fingerprint: the hash of its first and last 64 KiB, where its header and the
// end of its data lie, and of 4 KiB at every MiB between. Reading the whole file at every
// start would cost more than the cache saves: bytes changed between the samples are not seen.
FileFingerprint cacheFileFingerprint(const QString &path);

// The value of KEY="value" in a Java runtime's release file; empty when it has none.
QString releaseValue(const QByteArray &release, QLatin1String key);
