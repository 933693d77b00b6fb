/*
 * Makes the record of a start-up cache from the files on disk or from its JSON form, with the same
 * seven fields in the same order either way. For a new cache, the class path entries are
 * fingerprinted first and the resulting array is handed to the function that builds the record.
 * The JSON path accepts nothing but the exact shape and rebuilds the map at the end, since it
 * checks the fields in another order than they are written in. A third function fills the same
 * shape with oversized values, so that space can be checked without a cache.
 */
#include "startupcacherecord.h"

#include "cachefingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

// The order in which package writes the fields, and stamp writes them again.
const QLatin1String fieldOrder[] = {StartupCacheField::Kind, StartupCacheField::File, StartupCacheField::Size,
                                    StartupCacheField::Fingerprint, StartupCacheField::JavaVersion,
                                    StartupCacheField::JavaRuntimeVersion, StartupCacheField::ClassPath};

// A size of 0 or more, or none for another kind of value, a fraction or a negative number.
// toInteger returns its default when the number is no exact integer, so two different defaults
// expose that: 1.5 gives -1 and then -2, while 4096 gives 4096 both times. A real -1 gives -1
// twice and is turned down by the last test.
std::optional<qint64> sizeFromJson(const QJsonValue &value)
{
    if (!value.isDouble() || value.toInteger(-1) != value.toInteger(-2) || value.toInteger() < 0)
        return std::nullopt;
    return value.toInteger();
}

// A release file that cannot be opened gives the same empty bytes as an empty one; no error is
// reported.
QByteArray releaseOf(const QString &runtimeDirectory)
{
    QFile release(QDir(runtimeDirectory).filePath(QStringLiteral("release")));
    return release.open(QIODevice::ReadOnly) ? release.readAll() : QByteArray();
}

} // namespace

// Appends to *entries in class path order without clearing it first. After a failure it still
// holds the pairs of the files before the failing one, so use it only when the result is true.
bool fingerprintClassPath(const QString &folder, const QStringList &classPath, QCborArray *entries,
                          QString *error)
{
    for (const QString &entry : classPath) {
        const FileFingerprint jar = jarFingerprint(QDir(folder).filePath(entry));
        // An empty fingerprint is how jarFingerprint reports a file it could not take.
        if (jar.fingerprint.isEmpty()) {
            *error = QStringLiteral("%1 is no zip file that the launcher could check").arg(entry);
            return false;
        }
        entries->append(QCborArray{jar.size, jar.fingerprint});
    }
    return true;
}

// Has no error result and fingerprints the file as it is at the time of the call, so the cache
// must be completely written by then. The file name goes into the record as given, relative to the
// folder.
QCborMap startupCacheRecord(QLatin1String kind, const QString &folder, const QString &file,
                            const QString &runtimeDirectory, const QCborArray &classPathEntries)
{
    const FileFingerprint cache = cacheFileFingerprint(QDir(folder).filePath(file));
    const QByteArray release = releaseOf(runtimeDirectory);
    QCborMap record;
    record.insert(StartupCacheField::Kind, kind);
    record.insert(StartupCacheField::File, file);
    record.insert(StartupCacheField::Size, cache.size);
    record.insert(StartupCacheField::Fingerprint, cache.fingerprint);
    record.insert(StartupCacheField::JavaVersion, releaseValue(release, QLatin1String("JAVA_VERSION")));
    record.insert(StartupCacheField::JavaRuntimeVersion, releaseValue(release, QLatin1String("JAVA_RUNTIME_VERSION")));
    record.insert(StartupCacheField::ClassPath, classPathEntries);
    return record;
}

// In CBOR the largest qint64 takes nine bytes and a text of 16 characters takes 17, so with the
// byte that opens the pair each class path file adds 27 bytes.
QCborMap largestStartupCacheRecord(qsizetype classPathFiles)
{
    // Sizes as the largest integers, fingerprints of their fixed length, and versions longer
    // than any release file's.
    const qint64 largestSize = std::numeric_limits<qint64>::max();
    const QString fingerprint(16, QLatin1Char('0'));
    const QString version(64, QLatin1Char('9'));
    QCborArray classPath;
    for (qsizetype i = 0; i < classPathFiles; ++i)
        classPath.append(QCborArray{largestSize, fingerprint});
    QCborMap record;
    record.insert(StartupCacheField::Kind, DynamicArchiveKind);
    record.insert(StartupCacheField::File, QStringLiteral("app.jsa"));
    record.insert(StartupCacheField::Size, largestSize);
    record.insert(StartupCacheField::Fingerprint, fingerprint);
    record.insert(StartupCacheField::JavaVersion, version);
    record.insert(StartupCacheField::JavaRuntimeVersion, version);
    record.insert(StartupCacheField::ClassPath, classPath);
    return record;
}

std::optional<QCborMap> startupCacheRecordFromJson(const QJsonValue &value, QString *error)
{
    // A value that is no object becomes an empty one here, and so fails below at the first text
    // field.
    const QJsonObject object = value.toObject();
    const QLatin1String textFields[] = {StartupCacheField::Kind, StartupCacheField::File, StartupCacheField::Fingerprint,
                                        StartupCacheField::JavaVersion, StartupCacheField::JavaRuntimeVersion};
    QCborMap record;
    for (const QLatin1String field : textFields) {
        // A missing field reads as undefined, which is no string either, so both cases give this
        // message.
        if (!object.value(field).isString()) {
            *error = QStringLiteral("its \"%1\" must be a string").arg(field);
            return std::nullopt;
        }
        record.insert(field, object.value(field).toString());
    }
    const QString kind = object.value(StartupCacheField::Kind).toString();
    if (kind != AotCacheKind && kind != DynamicArchiveKind) {
        *error = QStringLiteral("its \"%1\" must be \"%2\" or \"%3\"").arg(StartupCacheField::Kind, AotCacheKind, DynamicArchiveKind);
        return std::nullopt;
    }
    const std::optional<qint64> size = sizeFromJson(object.value(StartupCacheField::Size));
    if (!size) {
        *error = QStringLiteral("its \"%1\" must be an integer of 0 or more").arg(StartupCacheField::Size);
        return std::nullopt;
    }
    record.insert(StartupCacheField::Size, *size);
    QCborArray classPath;
    const QJsonValue classPathValue = object.value(StartupCacheField::ClassPath);
    // Starts false for a value that is no array; the loop then has nothing to go through. An empty
    // array is accepted.
    bool classPathFits = classPathValue.isArray();
    for (const QJsonValue &entry : classPathValue.toArray()) {
        const QJsonArray pair = entry.toArray();
        const std::optional<qint64> jarSize = sizeFromJson(pair.at(0));
        // Stays false after the first bad entry, and checks jarSize before it is dereferenced
        // below. An empty or short pair does no harm, as QJsonArray::at gives undefined beyond the
        // end.
        classPathFits = classPathFits && pair.size() == 2 && jarSize && pair.at(1).isString();
        if (classPathFits)
            classPath.append(QCborArray{*jarSize, pair.at(1).toString()});
    }
    if (!classPathFits) {
        *error = QStringLiteral("its \"%1\" must be an array of [size, fingerprint] pairs").arg(StartupCacheField::ClassPath);
        return std::nullopt;
    }
    record.insert(StartupCacheField::ClassPath, classPath);
    // Must come after all seven known fields are in the record: whatever key it then lacks is
    // unknown. Such a key is an error and is not silently dropped.
    for (auto field = object.begin(); field != object.end(); ++field) {
        if (!record.contains(field.key())) {
            *error = QStringLiteral("it holds the unknown key \"%1\"").arg(field.key());
            return std::nullopt;
        }
    }
    // QCborMap keeps the order of insertion, and above Size went in after the texts. Copying by
    // fieldOrder puts it back in third place, as in a record made from files.
    QCborMap ordered;
    for (const QLatin1String field : fieldOrder)
        ordered.insert(field, record.value(field));
    return ordered;
}
