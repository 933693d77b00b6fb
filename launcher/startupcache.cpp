/*
 * Decides at each start whether the JVM is handed a recorded start-up cache, and with which
 * options. startupCacheOptions first turns the parameter block's CBOR map into a typed record,
 * then holds that record against the files on disk, then builds the options; a failure at either
 * of the first two steps gives an empty list. Nothing is kept between calls. Building the options
 * checks nothing itself, so it has to come after a successful match.
 */
#include "startupcache.h"

#include "cachefingerprint.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QFileInfo>

namespace {

// A release file is a few KiB; anything much larger is not one.
constexpr qint64 largestReleaseFile = qint64(1) << 20;

// A missing key reads as an undefined value, so it fails the same test as a value of another type.
// An empty string passes.
std::optional<QString> textField(const QCborMap &record, QLatin1String key)
{
    const QCborValue value = record.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Zero passes; a negative number, or a CBOR floating-point one such as 5.0, does not.
std::optional<qint64> sizeField(const QCborValue &value)
{
    return value.isInteger() && value.toInteger() >= 0 ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

bool runtimeMatches(const StartupCacheRecord &record, const QString &javaHome)
{
    QFile releaseFile(QDir(javaHome).filePath(QStringLiteral("release")));
    if (!releaseFile.open(QIODevice::ReadOnly))
        return false;
    // A larger file is judged by its first 1 MiB alone.
    const QByteArray release = releaseFile.read(largestReleaseFile);
    // Two builds can share a JAVA_VERSION and differ only in JAVA_RUNTIME_VERSION, so both must
    // agree.
    return releaseValue(release, QLatin1String("JAVA_VERSION")) == record.javaVersion
            && releaseValue(release, QLatin1String("JAVA_RUNTIME_VERSION")) == record.javaRuntimeVersion;
}

bool classPathMatches(const StartupCacheRecord &record, const QStringList &classPathFiles)
{
    // Equal counts let one index serve both lists below, and a jar added or removed is noticed
    // before any jar is fingerprinted.
    if (classPathFiles.size() != record.classPath.size())
        return false;
    for (qsizetype i = 0; i < classPathFiles.size(); ++i) {
        if (classPathFiles.at(i).isEmpty())
            return false;
        const FileFingerprint jar = jarFingerprint(classPathFiles.at(i));
        // The record may hold an empty fingerprint, so an empty one computed here is refused
        // rather than compared as equal.
        if (jar.size != record.classPath.at(i).size || jar.fingerprint.isEmpty()
            || jar.fingerprint != record.classPath.at(i).fingerprint)
            return false;
    }
    return true;
}

} // namespace

std::optional<StartupCacheRecord> startupCacheRecord(const RuntimeParameters &parameters)
{
    const QCborValue &value = parameters.startupCache;
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    StartupCacheRecord record;
    const std::optional<QString> kind = textField(map, StartupCacheField::Kind);
    // With other kinds turned away here, a false aotCache can only mean a dynamic archive.
    if (!kind || (*kind != AotCacheKind && *kind != DynamicArchiveKind))
        return std::nullopt;
    record.aotCache = *kind == AotCacheKind;
    const std::optional<QString> file = textField(map, StartupCacheField::File);
    const std::optional<qint64> size = sizeField(map.value(StartupCacheField::Size));
    const std::optional<QString> fingerprint = textField(map, StartupCacheField::Fingerprint);
    const std::optional<QString> javaVersion = textField(map, StartupCacheField::JavaVersion);
    const std::optional<QString> javaRuntimeVersion = textField(map, StartupCacheField::JavaRuntimeVersion);
    const QCborValue classPath = map.value(StartupCacheField::ClassPath);
    // An empty file name would resolve to the launcher directory itself.
    if (!file || file->isEmpty() || !size || !fingerprint || !javaVersion || !javaRuntimeVersion || !classPath.isArray())
        return std::nullopt;
    record.file = *file;
    record.size = *size;
    record.fingerprint = *fingerprint;
    record.javaVersion = *javaVersion;
    record.javaRuntimeVersion = *javaRuntimeVersion;
    for (const QCborValue &entry : classPath.toArray()) {
        // An entry that is no array becomes an empty one, whose elements read as undefined; the
        // test below then rejects it.
        const QCborArray pair = entry.toArray();
        const std::optional<qint64> jarSize = sizeField(pair.at(0));
        // One bad entry rejects the whole record, since skipping it would shift the later ones
        // against the class path: [5120, "ab"] is taken, [5120] is not.
        if (!entry.isArray() || pair.size() != 2 || !jarSize || !pair.at(1).isString())
            return std::nullopt;
        record.classPath.append({*jarSize, pair.at(1).toString()});
    }
    return record;
}

bool startupCacheMatches(const StartupCacheRecord &record, const QDir &launcherDirectory,
                         const QString &javaHome, const QStringList &classPathFiles)
{
    // The cheapest first: most starts match, and a start that does not should not pay for
    // the rest.
    if (!runtimeMatches(record, javaHome))
        return false;
    const QString cacheFile = launcherDirectory.filePath(record.file);
    // Comparing the size needs no read of the contents, so a cache of another size is dismissed
    // before it is fingerprinted.
    if (QFileInfo(cacheFile).size() != record.size)
        return false;
    const FileFingerprint cache = cacheFileFingerprint(cacheFile);
    if (cache.size != record.size || cache.fingerprint != record.fingerprint)
        return false;
    return classPathMatches(record, classPathFiles);
}

QByteArrayList startupCacheOptionsFor(const StartupCacheRecord &record, const QDir &launcherDirectory)
{
    // Absolute, so that the JVM does not look in the working directory: "../lib/app.jsa" from
    // /opt/app/bin becomes /opt/app/lib/app.jsa.
    const QByteArray path = QDir::toNativeSeparators(QDir::cleanPath(launcherDirectory.absoluteFilePath(record.file))).toUtf8();
    // The JVM says on standard output, by default, amid the application's own output, when it
    // cannot use a cache (a check of its own failed); its logging of these tags goes nowhere
    // instead. JDK 25 logs under the tag "aot", which earlier JDKs (17, say) refuse to start with.
    if (record.aotCache)
        return {QByteArrayLiteral("-XX:AOTCache=") + path, QByteArrayLiteral("-Xlog:aot*=off,cds*=off")};
    return {QByteArrayLiteral("-XX:SharedArchiveFile=") + path, QByteArrayLiteral("-Xlog:cds*=off")};
}

QByteArrayList startupCacheOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                                   const QString &javaHome, const QStringList &classPathFiles)
{
    const std::optional<StartupCacheRecord> record = startupCacheRecord(parameters);
    if (!record || !startupCacheMatches(*record, launcherDirectory, javaHome, classPathFiles))
        return QByteArrayList();
    return startupCacheOptionsFor(*record, launcherDirectory);
}
