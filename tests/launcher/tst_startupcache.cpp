// The start-up cache's check: the fingerprints of jars and cache files, the record in the
// block, and whether a folder still matches it. The packaged program on the real JVM is
// tests/tools/tst_deploypackage's.

#include "cachefingerprint.h"
#include "startupcache.h"

#include <QBuffer>
#include <QCborArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace ParameterBlock;

namespace {

// The three append helpers write a number in the byte order zip uses, whatever the host's own.
// qToLittleEndian writes as many bytes as the value's type has, so each buffer's length must
// follow the parameter's type. The length passed to append keeps zero bytes, which a plain C
// string would end at.
void appendU16(QByteArray &bytes, quint16 value)
{
    char data[2];
    qToLittleEndian(value, data);
    bytes.append(data, 2);
}

void appendU32(QByteArray &bytes, quint32 value)
{
    char data[4];
    qToLittleEndian(value, data);
    bytes.append(data, 4);
}

void appendU64(QByteArray &bytes, quint64 value)
{
    char data[8];
    qToLittleEndian(value, data);
    bytes.append(data, 8);
}

// One file of a test zip. The CRC is set freely, so two zips can differ in their directory alone,
// or in an entry's bytes alone.
struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    quint32 crc = 0;    // as recorded; nothing here checks it against the data
};

// How zipOf departs from a plain zip; the default is no prefix, no comment and no zip64 records.
// The tests fill it by position, so the order of the members matters.
struct ZipForm
{
    QByteArray prefix;      // bytes before the first entry
    QByteArray comment;
    bool zip64 = false;     // the end record's fields saturated, the zip64 records before it
};

// A zip of stored entries, with the records the format fixes.
QByteArray zipOf(const QList<ZipEntry> &entries, const ZipForm &form = {})
{
    QByteArray zip = form.prefix;
    QByteArray directory;
    for (const ZipEntry &entry : entries) {
        // Taken before the entry is appended, and counted from the start of the file, so a prefix
        // is included in the recorded offsets.
        const quint32 offset = quint32(zip.size());
        // The 26 bytes that a local header and a central header have in common. With its signature
        // the local one is 30 bytes; the central one adds the signature, the version made by and
        // 14 bytes of further fields, which makes 46 before the name.
        const auto header = [&entry](QByteArray &bytes) {
            appendU16(bytes, 20);   // version needed
            appendU16(bytes, 0);    // flags
            appendU16(bytes, 0);    // stored
            appendU32(bytes, 0);    // time and date
            appendU32(bytes, entry.crc);
            // Compressed and uncompressed size, equal because the entries are stored.
            appendU32(bytes, quint32(entry.data.size()));
            appendU32(bytes, quint32(entry.data.size()));
            appendU16(bytes, quint16(entry.name.size()));
            appendU16(bytes, 0);    // extra field
        };
        appendU32(zip, 0x04034b50);
        header(zip);
        zip += entry.name + entry.data;
        appendU32(directory, 0x02014b50);
        appendU16(directory, 20);   // version made by
        header(directory);
        appendU16(directory, 0);    // comment
        appendU16(directory, 0);    // disk
        appendU16(directory, 0);    // internal attributes
        appendU32(directory, 0);    // external attributes
        appendU32(directory, offset);
        directory += entry.name;
    }
    // Must be read before the directory is appended: both kinds of end record point to the
    // directory's start.
    const quint64 directoryOffset = quint64(zip.size());
    zip += directory;
    if (form.zip64) {
        // The locator written after this record has to point back to it, so its place is kept
        // before anything is appended.
        const quint64 recordOffset = quint64(zip.size());
        appendU32(zip, 0x06064b50);
        // The record's size without its signature and this field: 56 - 12 = 44.
        appendU64(zip, 44);
        appendU16(zip, 45);
        appendU16(zip, 45);
        appendU32(zip, 0);
        appendU32(zip, 0);
        // The entries on this disk and in total, the same for a zip in one piece.
        appendU64(zip, quint64(entries.size()));
        appendU64(zip, quint64(entries.size()));
        appendU64(zip, quint64(directory.size()));
        appendU64(zip, directoryOffset);
        // The locator, 20 bytes, directly before the end record. A reader finds it by stepping
        // back from there and follows its offset to the zip64 record.
        appendU32(zip, 0x07064b50);
        appendU32(zip, 0);
        appendU64(zip, recordOffset);
        appendU32(zip, 1);
    }
    appendU32(zip, 0x06054b50);
    appendU16(zip, 0);
    appendU16(zip, 0);
    // The saturated values send a reader to the zip64 records for the real numbers. Without zip64
    // these fields hold the numbers themselves.
    appendU16(zip, form.zip64 ? 0xFFFF : quint16(entries.size()));
    appendU16(zip, form.zip64 ? 0xFFFF : quint16(entries.size()));
    appendU32(zip, form.zip64 ? 0xFFFFFFFF : quint32(directory.size()));
    appendU32(zip, form.zip64 ? 0xFFFFFFFF : quint32(directoryOffset));
    // The length field has 16 bits, so a comment may have at most 65535 bytes. The comment is the
    // last thing in the file, which is why a reader has to search backwards for the end record.
    appendU16(zip, quint16(form.comment.size()));
    return zip + form.comment;
}

// As a plain zip: the local parts take 30 + 20 + 25 = 75 and 30 + 14 + 300 = 344 bytes, so the
// directory starts at 419. It is 2 * 46 + 34 = 126 bytes long, and with the end record of 22 the
// file has 567 bytes.
const QList<ZipEntry> twoEntries{{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n", 0x1111},
                                 {"app/Main.class", QByteArray(300, 'c'), 0x2222}};

// Takes the zip by value because QBuffer works on a QByteArray it does not own, and the parameter
// outlives the buffer. The text for a failed open differs from the empty string that means no
// fingerprint.
QString fingerprintOf(QByteArray zip)
{
    QBuffer buffer(&zip);
    if (!buffer.open(QIODevice::ReadOnly))
        return QStringLiteral("not open");
    return zipDirectoryFingerprint(buffer).fingerprint;
}

// The written form of a hash in a fingerprint: 16 lower-case hex digits. QString::number drops
// leading zeros, so a hash of 0x1f has to be padded to 000000000000001f.
QString hashText(QByteArrayView bytes)
{
    return QString::number(fingerprintHash(bytes), 16).rightJustified(16, QLatin1Char('0'));
}

// The record's class path of one entry. (QCborArray{QCborArray{...}} is a copy of the inner
// array for some compilers, not an array that holds it.)
QCborArray classPathOf(const QCborArray &entry)
{
    QCborArray classPath;
    classPath.append(entry);
    return classPath;
}

// Opening with WriteOnly empties a file that exists, so the tests also use this to replace one. A
// short write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs first and gives
// the rows for the slot it is named after, which then runs once per row.
class StartupCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void hashIsTheFixedAlgorithm_data();
    void hashIsTheFixedAlgorithm();
    void fingerprintsTheZipDirectory_data();
    void fingerprintsTheZipDirectory();
    void fingerprintChangesWithTheDirectory();
    void readsTheRecordWholeOrNotAtAll_data();
    void readsTheRecordWholeOrNotAtAll();
    void matchesOnlyWhatItWasMadeFrom_data();
    void matchesOnlyWhatItWasMadeFrom();
    void optionsForEachKind();
};

void StartupCacheTest::hashIsTheFixedAlgorithm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("hash");

    // xxhsum -H1 gives these.
    QTest::newRow("nothing") << QByteArray() << quint64(0xef46db3751d8e999);
    // A result that fits these known values is the same on any machine. Changing an expected hash
    // here would mean that fingerprints already recorded in packages no longer match.
    QTest::newRow("three bytes") << QByteArray("abc") << quint64(0x44bc2cf5ad770999);
    QByteArray long_;
    for (int round = 0; round < 3; ++round) {
        // Each round appends all byte values from 0 to 255, so bytes above 127 are hashed too,
        // where a signed char would give another number. Three rounds and the last three letters
        // make 3 * 256 + 3 = 771 bytes.
        for (int i = 0; i < 256; ++i)
            long_.append(char(i));
    }
    QTest::newRow("771 bytes: stripes, words, a word of 4 and bytes") << long_ + "xyz" << quint64(0xe921a1b45bd779f8);
}

// The tool and the launcher may run on other machines and builds: the hash may not depend on
// either, as qHash does.
void StartupCacheTest::hashIsTheFixedAlgorithm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, hash);
    QCOMPARE(fingerprintHash(bytes), hash);
}

void StartupCacheTest::fingerprintsTheZipDirectory_data()
{
    QTest::addColumn<QByteArray>("zip");
    // Counted from the end because the hashed bytes run from the directory's start to the last
    // byte of the file, with any zip64 records, the end record and the comment.
    QTest::addColumn<qsizetype>("directoryFromEnd");   // where the hashed bytes start; -1: no fingerprint

    const QByteArray plain = zipOf(twoEntries);
    // A central header has 46 bytes before its name, so this is 92 + 20 + 14 = 126. It must follow
    // the names in twoEntries.
    const qsizetype directorySize = 2 * 46 + QByteArray("META-INF/MANIFEST.MF").size() + QByteArray("app/Main.class").size();
    QTest::newRow("a jar") << plain << directorySize + 22;
    QTest::newRow("a comment") << zipOf(twoEntries, {{}, QByteArray(300, '#'), false}) << directorySize + 22 + 300;
    QTest::newRow("a comment longer than the first tail read")
            << zipOf(twoEntries, {{}, QByteArray(10000, '#'), false}) << directorySize + 22 + 10000;
    // Searching backwards meets this false signature first. It stands 16 bytes before the end of
    // the file, too few for an end record of 22, so the search has to go on to the real one.
    const QByteArray signatureComment("PK\x05\x06 not the end");
    QTest::newRow("a comment that holds an end record's signature")
            << zipOf(twoEntries, {{}, signatureComment, false}) << directorySize + 22 + signatureComment.size();
    // The zip64 record of 56 bytes and its locator of 20 lie between the directory and the end
    // record, and are hashed with them: 126 + 56 + 20 + 22 = 224 bytes.
    QTest::newRow("zip64 records") << zipOf(twoEntries, {{}, {}, true}) << directorySize + 56 + 20 + 22;
    QTest::newRow("bytes before the first entry") << zipOf(twoEntries, {"#!/bin/sh\nexec java -jar \"$0\"\n", {}, false})
                                                  << directorySize + 22;
    // Without entries the directory is empty and the end record alone is hashed. An empty zip has
    // a fingerprint, unlike an empty file.
    QTest::newRow("an empty zip") << zipOf({}) << qsizetype(22);
    QTest::newRow("no zip") << QByteArray("Manifest-Version: 1.0\n") << qsizetype(-1);
    QTest::newRow("an empty file") << QByteArray() << qsizetype(-1);
    QTest::newRow("the last byte cut off") << plain.chopped(1) << qsizetype(-1);
    // Keeps the last 126 bytes: the end record and only 104 bytes of the directory, while the
    // record still says 126.
    QTest::newRow("the first entries cut off") << plain.right(directorySize) << qsizetype(-1);
    QByteArray beyond = plain;
    // The directory's size is at byte 12 of the end record. It now says 567, the size of the whole
    // file, though only 545 bytes come before the end record.
    qToLittleEndian(quint32(plain.size()), beyond.data() + plain.size() - 22 + 12);
    QTest::newRow("a directory larger than the file") << beyond << qsizetype(-1);
    QByteArray noHeader = plain;
    // Byte 567 - 22 - 126 = 419 is the first of the directory's first signature. The end record
    // stays valid, so only a look at the directory itself can tell.
    noHeader[plain.size() - 22 - directorySize] = 'X';
    QTest::newRow("a directory that starts with no central header") << noHeader << qsizetype(-1);
    QByteArray lostRecord = zipOf(twoEntries, {{}, {}, true});
    // The locator's offset field follows its signature and a disk number, 4 bytes each. Offset 5
    // is inside the first local header, where no zip64 record starts.
    qToLittleEndian(quint64(5), lostRecord.data() + lostRecord.size() - 22 - 20 + 8);
    QTest::newRow("a zip64 locator that points at no zip64 record") << lostRecord << qsizetype(-1);
    QByteArray saturated = plain;
    // The directory's offset is at byte 16 of the end record. Saturated, it refers to zip64
    // records, and this zip has none.
    qToLittleEndian(quint32(0xFFFFFFFF), saturated.data() + plain.size() - 22 + 16);
    QTest::newRow("a saturated offset without zip64 records") << saturated << qsizetype(-1);
}

void StartupCacheTest::fingerprintsTheZipDirectory()
{
    QFETCH(QByteArray, zip);
    QFETCH(qsizetype, directoryFromEnd);
    QBuffer buffer(&zip);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const FileFingerprint fingerprint = zipDirectoryFingerprint(buffer);
    // The size is reported even where there is no fingerprint, as for a file that is no zip.
    QCOMPARE(fingerprint.size, zip.size());
    QCOMPARE(fingerprint.fingerprint, directoryFromEnd < 0 ? QString() : hashText(QByteArrayView(zip).last(directoryFromEnd)));
}

// Each change is made to a fresh copy of twoEntries, so each comparison with the plain zip is
// about that one change.
void StartupCacheTest::fingerprintChangesWithTheDirectory()
{
    const QString plain = fingerprintOf(zipOf(twoEntries));
    QList<ZipEntry> otherCrc = twoEntries;
    otherCrc[1].crc = 0x2223;
    QVERIFY(fingerprintOf(zipOf(otherCrc)) != plain);
    QList<ZipEntry> otherName = twoEntries;
    // As long as the old name, so all sizes and offsets stay the same and only the name's bytes
    // differ.
    otherName[1].name = "app/Mein.class";
    QVERIFY(fingerprintOf(zipOf(otherName)) != plain);
    QList<ZipEntry> otherSize = twoEntries;
    // One byte less changes the entry's two recorded sizes, and also the directory's offset in the
    // end record.
    otherSize[1].data.chop(1);
    QVERIFY(fingerprintOf(zipOf(otherSize)) != plain);
    QVERIFY(fingerprintOf(zipOf(twoEntries, {{}, "another comment", false})) != plain);
    // What it does not see: an entry's bytes changed in place, its recorded CRC-32 kept,
    // which no build does and the JVM does not check either.
    QList<ZipEntry> sameDirectory = twoEntries;
    // The length stays 300 and the CRC 0x2222, so the directory and the end record come out byte
    // for byte the same.
    sameDirectory[1].data[0] = 'd';
    QCOMPARE(fingerprintOf(zipOf(sameDirectory)), plain);
}

void StartupCacheTest::readsTheRecordWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("field");     // the field changed
    QTest::addColumn<QCborValue>("value");  // undefined: removed
    QTest::addColumn<bool>("read");

    // A default QCborValue is undefined, so this row goes the way of a removal, but with an empty
    // field name, which the record does not have. The record stays whole.
    QTest::newRow("as package writes it") << QString() << QCborValue() << true;
    QTest::newRow("a dynamic archive") << QStringLiteral("Kind") << QCborValue(QStringLiteral("DynamicArchive")) << true;
    QTest::newRow("a kind this launcher does not know") << QStringLiteral("Kind") << QCborValue(QStringLiteral("CRaC")) << false;
    QTest::newRow("no file") << QStringLiteral("File") << QCborValue(QCborValue::Undefined) << false;
    QTest::newRow("an empty file name") << QStringLiteral("File") << QCborValue(QString()) << false;
    QTest::newRow("a size as text") << QStringLiteral("Size") << QCborValue(QStringLiteral("100")) << false;
    QTest::newRow("a negative size") << QStringLiteral("Size") << QCborValue(-1) << false;
    QTest::newRow("no fingerprint") << QStringLiteral("Fingerprint") << QCborValue(QCborValue::Undefined) << false;
    QTest::newRow("no Java version") << QStringLiteral("JavaVersion") << QCborValue(QCborValue::Undefined) << false;
    QTest::newRow("a class path entry that is no pair")
            << QStringLiteral("ClassPath") << QCborValue(classPathOf({10})) << false;
    QTest::newRow("a class path entry's size as text")
            << QStringLiteral("ClassPath") << QCborValue(classPathOf({QStringLiteral("10"), QStringLiteral("ab")})) << false;
    // An empty list is a valid record, unlike a list with a malformed entry.
    QTest::newRow("no class path files") << QStringLiteral("ClassPath") << QCborValue(QCborArray()) << true;
}

void StartupCacheTest::readsTheRecordWholeOrNotAtAll()
{
    QFETCH(QString, field);
    QFETCH(QCborValue, value);
    QFETCH(bool, read);
    // The valid record that each row changes in at most one field. Its JavaRuntimeVersion is empty
    // and it still has to be read, so an empty text is allowed there.
    QCborMap record{{QStringLiteral("Kind"), QStringLiteral("AOTCache")},
                    {QStringLiteral("File"), QStringLiteral("app.aot")},
                    {QStringLiteral("Size"), 4096},
                    {QStringLiteral("Fingerprint"), QStringLiteral("0123456789abcdef")},
                    {QStringLiteral("JavaVersion"), QStringLiteral("25.0.3")},
                    {QStringLiteral("JavaRuntimeVersion"), QString()},
                    {QStringLiteral("ClassPath"), classPathOf({1473, QStringLiteral("fedcba9876543210")})}};
    if (value.isUndefined())
        record.remove(field);
    else if (!field.isEmpty())
        record.insert(field, value);
    // The record goes through readRuntimeParameters inside a block, so the test covers the way
    // from the block to the decoded record and not the decoding alone.
    const std::optional<StartupCacheRecord> decoded = startupCacheRecord(readRuntimeParameters(QCborMap{{StartupCache, record}}));
    QCOMPARE(decoded.has_value(), read);
    // Only the unchanged record has its values compared. The rows that change a field and are
    // still read check no more than that a record comes back.
    if (read && field.isEmpty()) {
        QVERIFY(decoded->aotCache);
        QCOMPARE(decoded->file, QStringLiteral("app.aot"));
        QCOMPARE(decoded->size, 4096);
        QCOMPARE(decoded->classPath.size(), 1);
        QCOMPARE(decoded->classPath.first().size, 1473);
        QCOMPARE(decoded->classPath.first().fingerprint, QStringLiteral("fedcba9876543210"));
    }
    // A block of an older tool has no record: no cache.
    QVERIFY(!startupCacheRecord(readRuntimeParameters(QCborMap{{ClassPath, QCborArray{QStringLiteral("app.jar")}}})));
}

void StartupCacheTest::matchesOnlyWhatItWasMadeFrom_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("matches");

    QTest::newRow("nothing changed") << QString() << true;
    QTest::newRow("another runtime version") << QStringLiteral("release") << false;
    QTest::newRow("a runtime without a release file") << QStringLiteral("no release") << false;
    QTest::newRow("the cache file missing") << QStringLiteral("no cache") << false;
    QTest::newRow("the cache file of another size") << QStringLiteral("cache size") << false;
    QTest::newRow("the cache's first bytes changed") << QStringLiteral("cache header") << false;
    QTest::newRow("a jar of the class path missing") << QStringLiteral("no jar") << false;
    QTest::newRow("a jar with another directory") << QStringLiteral("jar") << false;
    QTest::newRow("a jar that is no zip any more, of the same size") << QStringLiteral("no zip") << false;
    QTest::newRow("one more class path file") << QStringLiteral("more files") << false;
#ifndef Q_OS_WIN
    // Opened, it would block the start until something wrote to it.
    QTest::newRow("a jar replaced by a pipe") << QStringLiteral("pipe") << false;
    QTest::newRow("the cache file replaced by a pipe") << QStringLiteral("cache pipe") << false;
#endif
    QTest::newRow("the class path files in another order") << QStringLiteral("order") << false;
}

// Builds a folder and a record that fit each other, makes the one change the row names, and asks
// whether they still match. The record has to be complete before the change, or it would describe
// the changed folder.
void StartupCacheTest::matchesOnlyWhatItWasMadeFrom()
{
    QFETCH(QString, change);
    QFETCH(bool, matches);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir directory(folder.path());
    QVERIFY(directory.mkpath(QStringLiteral("runtime")));
    QVERIFY(writeBytes(directory.filePath(QStringLiteral("runtime/release")),
                       "JAVA_VERSION=\"25.0.3\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\nMODULES=\"java.base\"\n"));
    // 3 MiB of a pattern that repeats every 253 bytes. As 253 shares no factor with a power of
    // two, blocks at different places do not hold the same bytes.
    QByteArray cache(3 << 20, '\0');
    for (qsizetype i = 0; i < cache.size(); ++i)
        cache[i] = char(i % 253);
    QVERIFY(writeBytes(directory.filePath(QStringLiteral("app.aot")), cache));
    QList<ZipEntry> second = twoEntries;
    // Makes the two jars differ in one recorded CRC while both have 567 bytes. Without it,
    // swapping them or copying one over the other would change nothing.
    second[1].crc = 0x3333;
    const QStringList jars{directory.filePath(QStringLiteral("a.jar")), directory.filePath(QStringLiteral("b.jar"))};
    QVERIFY(writeBytes(jars.at(0), zipOf(twoEntries)));
    QVERIFY(writeBytes(jars.at(1), zipOf(second)));

    StartupCacheRecord record;
    record.aotCache = true;
    record.file = QStringLiteral("app.aot");
    const FileFingerprint cacheFingerprint = cacheFileFingerprint(directory.filePath(QStringLiteral("app.aot")));
    record.size = cacheFingerprint.size;
    record.fingerprint = cacheFingerprint.fingerprint;
    record.javaVersion = QStringLiteral("25.0.3");
    record.javaRuntimeVersion = QStringLiteral("25.0.3+9-LTS");
    // The record keeps no paths, only a size and a fingerprint per jar, so the order here is what
    // ties an entry to its file.
    for (const QString &jar : jars) {
        const FileFingerprint fingerprint = jarFingerprint(jar);
        record.classPath.append({fingerprint.size, fingerprint.fingerprint});
    }
    // Makes sure that the cache file was really measured, at 3145728 bytes, before the rows rely
    // on the record.
    QCOMPARE(record.size, cache.size());

    QStringList classPathFiles = jars;
    if (change == QLatin1String("release")) {
        QVERIFY(writeBytes(directory.filePath(QStringLiteral("runtime/release")), "JAVA_VERSION=\"17.0.15\"\n"));
    } else if (change == QLatin1String("no release")) {
        QVERIFY(QFile::remove(directory.filePath(QStringLiteral("runtime/release"))));
    } else if (change == QLatin1String("no cache")) {
        QVERIFY(QFile::remove(directory.filePath(QStringLiteral("app.aot"))));
    } else if (change == QLatin1String("cache size")) {
        QVERIFY(QFile::resize(directory.filePath(QStringLiteral("app.aot")), cache.size() / 2));
    } else if (change == QLatin1String("cache header")) {
        // Byte 100 was 'd' and becomes 'x'. The size stays the same, so only the fingerprint can
        // show it.
        cache[100] = 'x';
        QVERIFY(writeBytes(directory.filePath(QStringLiteral("app.aot")), cache));
    } else if (change == QLatin1String("no jar")) {
        classPathFiles[1] = QString();   // as resolvePathList gives a file that is not there
    } else if (change == QLatin1String("jar")) {
        // The second jar becomes a copy of the first, again 567 bytes, so comparing sizes would
        // not notice.
        QVERIFY(writeBytes(jars.at(1), zipOf(twoEntries)));
    } else if (change == QLatin1String("no zip")) {
        // The old size is read while the argument is built, before writeBytes opens the file and
        // empties it.
        QVERIFY(writeBytes(jars.at(1), QByteArray(QFileInfo(jars.at(1)).size(), 'z')));
    } else if (change == QLatin1String("more files")) {
        // Both recorded jars still match; the third path has no entry in the record.
        classPathFiles.append(jars.at(0));
    } else if (change == QLatin1String("order")) {
        // Both files are unchanged and of equal size, and each is compared with the other's
        // fingerprint.
        std::swap(classPathFiles[0], classPathFiles[1]);
    } else if (change == QLatin1String("pipe") || change == QLatin1String("cache pipe")) {
#ifndef Q_OS_WIN
        const QString replaced = change == QLatin1String("pipe") ? jars.at(1) : directory.filePath(QStringLiteral("app.aot"));
        // mkfifo fails if the path exists, so the file has to go first.
        QVERIFY(QFile::remove(replaced));
        QCOMPARE(mkfifo(QFile::encodeName(replaced).constData(), 0600), 0);
#endif
    }
    QCOMPARE(startupCacheMatches(record, directory, directory.filePath(QStringLiteral("runtime")), classPathFiles), matches);
}

void StartupCacheTest::optionsForEachKind()
{
    // The folder is not created: the options are made from the record and the path alone. The
    // space in its name shows that the path goes into the argument without quotes.
    const QDir directory(QDir::temp().filePath(QStringLiteral("My App")));
    // The expected argument: the option's name directly followed by the absolute path with the
    // platform's separators, as UTF-8.
    const auto option = [&directory](const char *name, const char *file) {
        return QByteArray(name) + QDir::toNativeSeparators(directory.absoluteFilePath(QString::fromLatin1(file))).toUtf8();
    };
    // The kind is left at its default here, which has to give the option for a shared archive;
    // aotCache is set for the second half.
    StartupCacheRecord record;
    record.file = QStringLiteral("app.jsa");
    QCOMPARE(startupCacheOptionsFor(record, directory),
             QByteArrayList({option("-XX:SharedArchiveFile=", "app.jsa"), "-Xlog:cds*=off"}));
    record.aotCache = true;
    record.file = QStringLiteral("app.aot");
    QCOMPARE(startupCacheOptionsFor(record, directory),
             QByteArrayList({option("-XX:AOTCache=", "app.aot"), "-Xlog:aot*=off,cds*=off"}));
}

// Starts a QCoreApplication, so the test needs no display. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StartupCacheTest)
#include "tst_startupcache.moc"
