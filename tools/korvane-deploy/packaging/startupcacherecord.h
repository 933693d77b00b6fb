#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The record of a start-up cache, under the key StartupCache: what the launcher checks at
// every start before it uses the cache (cachefingerprint.h holds its items and how each is
// fingerprinted). It holds only texts, integers, arrays and maps, so that its JSON form, as
// show prints it, is the same data and can be stamped again.

// [size, fingerprint] of each class path file, the entries relative to the folder. False, with
// *error, for a file that is no zip the launcher could check, such as a directory.
bool fingerprintClassPath(const QString &folder, const QStringList &classPath, QCborArray *entries,
                          QString *error);

// The record of the cache file `file` in the folder, of the kind given (AotCacheKind or
// DynamicArchiveKind), made on the runtime in runtimeDirectory for the class path whose
// fingerprintClassPath entries are given.
QCborMap startupCacheRecord(QLatin1String kind, const QString &folder, const QString &file,
                            const QString &runtimeDirectory, const QCborArray &classPathEntries);

// A record of the largest size one for that many class path files can have, for checking
// early that the program's parameters will hold it.
QCborMap largestStartupCacheRecord(qsizetype classPathFiles);

// The record from its JSON form, an object; none, with *error, for one of any other shape.
std::optional<QCborMap> startupCacheRecordFromJson(const QJsonValue &value, QString *error);
