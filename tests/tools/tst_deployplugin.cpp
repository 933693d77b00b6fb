// korvane-deploy plugin run as a process on the built KorvanePlugin; its copies are read back
// by Qt's own plug-in loader.

#include "deployfixture.h"
#include "pluginfixture.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A metadata block is a 16-byte header, the 12-byte magic "QTMETADATA !" and four more bytes,
// followed by 1024 bytes for the CBOR map. The whole block is therefore 1040 bytes, and the 1028
// that Qt reports after loading are the block without its magic.
constexpr qsizetype placeholderOffsetInBlock = 16;
constexpr qsizetype placeholderSize = 1024;

QByteArray builtPlugin()
{
    // Read from disk once and then shared. Callers that want to alter the bytes take their own
    // QByteArray, which detaches on the first write, so this image stays as built for the later
    // comparisons.
    static const QByteArray image = readBuiltFile(builtKorvanePluginPath());
    return image;
}

// File offset of the first placeholder byte, or -1 unless the built plug-in has exactly one
// metadata section. Only initTestCase() checks for -1; the other callers use the result directly
// as an index.
qsizetype placeholderOffset()
{
    const QList<ImageSection> sections =
            sectionsNamed(readImageSections(builtPlugin()), metaDataSectionName(builtPlugin()));
    return sections.size() == 1 ? qsizetype(sections.first().offset) + placeholderOffsetInBlock : -1;
}

QByteArray encodeMetaData(const QString &iid, const QString &className, const QJsonObject &metaData)
{
    // The integer keys are the ones Qt looks up in plug-in metadata: 2 for the IID, 3 for the
    // class name, 4 for the JSON object. QCborMap encodes in insertion order, and the tests
    // compare raw bytes, so the order here has to match what the tool writes.
    QCborMap map{{2, iid}, {3, className}};
    // Without JSON metadata key 4 is left out altogether rather than written as an empty map,
    // matching a run without --metadata.
    if (!metaData.isEmpty())
        map.insert(4, QCborMap::fromJsonObject(metaData));
    return map.toCborValue().toCbor();
}

// JSON metadata whose map, with this IID and class name, encodes to exactly `size` bytes.
QJsonObject metaDataEncodingTo(qsizetype size, const QString &iid, const QString &className)
{
    // Tries padding lengths upwards until the encoding fits. With the 25-character IID and
    // "ExamplePlugin" everything but the padding text takes 57 bytes, so 1024 is reached at length
    // 967.
    for (qsizetype length = 0; length <= size; ++length) {
        const QJsonObject metaData{{QStringLiteral("padding"), QString(length, QLatin1Char('x'))}};
        if (encodeMetaData(iid, className, metaData).size() == size)
            return metaData;
    }
    // Some sizes have no solution: where the padding reaches 24 or 256 characters its CBOR length
    // prefix also grows by a byte, so the total jumps by two. The empty object returned then does
    // not encode to the requested size.
    return {};
}

// Hand-made images of the kinds that cannot be built here, each with one metadata section
// holding `block` and with `decoy` outside any section, where only a search of the whole file
// would find it. The block starts at blockOffsetInImage.
constexpr qsizetype decoyOffsetInImage = 0x100;
// Leaves room for the decoy: a 1040-byte block placed at 0x100 ends at 0x510, so it overlaps
// neither the headers before it nor the real block.
constexpr qsizetype blockOffsetInImage = 0x600;

// PE32+: one section ".qtmetad", its raw data padded to a 512-byte file alignment as linkers
// write it.
QByteArray peImage(const QByteArray &block, const QByteArray &decoy)
{
    QByteArray image(blockOffsetInImage, '\0');
    image.replace(0, 2, "MZ");
    // The DOS header keeps the offset of the PE signature at 0x3c. The 20-byte COFF header follows
    // that signature at 0x84, and with no optional header the section table starts right after it,
    // at 0x98.
    qToLittleEndian<quint32>(0x80, image.data() + 0x3c);
    image.replace(0x80, 4, QByteArray("PE\0\0", 4));
    qToLittleEndian<quint16>(0x8664, image.data() + 0x84);
    qToLittleEndian<quint16>(1, image.data() + 0x86);        // one section
    qToLittleEndian<quint16>(0, image.data() + 0x94);        // no optional header
    char *section = image.data() + 0x98;
    // The name fills the 8-byte field completely, so there is no terminating zero; a reader has to
    // stop after eight characters.
    memcpy(section, ".qtmetad", 8);
    // The virtual size is the block's true length, 1040 bytes, while the raw size below is the
    // padded 0x600. The two differ on purpose, as they do in linked files.
    qToLittleEndian<quint32>(quint32(block.size()), section + 8);
    qToLittleEndian<quint32>(0x1000, section + 12);
    qToLittleEndian<quint32>(0x600, section + 16);
    qToLittleEndian<quint32>(quint32(blockOffsetInImage), section + 20);
    qToLittleEndian<quint32>(0x50000040, section + 36);
    image.replace(decoyOffsetInImage, decoy.size(), decoy);
    // Pads the raw data to the declared 0x600 bytes, here with 496 zeros after 1040 bytes. The
    // block must not be longer than 0x600, or the file would no longer match its section header.
    return image + block + QByteArray(0x600 - block.size(), '\0');
}

// 32-bit big-endian ELF: a null section, the section names and ".qtmetadata", with the section
// headers behind the block.
QByteArray elf32BigEndianImage(const QByteArray &block, const QByteArray &decoy)
{
    // The explicit length is needed because the table starts with a zero byte, where a plain C
    // string would end. Of the 24 bytes the last is the literal's own terminator. ".shstrtab"
    // starts at index 1 and ".qtmetadata" at 11, the name offsets used in the headers below.
    const QByteArray names("\0.shstrtab\0.qtmetadata\0", 24);
    constexpr qsizetype namesOffset = 0x40;
    QByteArray image(blockOffsetInImage, '\0');
    // Identification bytes: the ELF magic, then 1 for 32-bit, 2 for big-endian and 1 for the
    // version. The literal is split because the E of "ELF" would otherwise be read as part of the
    // hex escape.
    image.replace(0, 7, "\x7f" "ELF\x01\x02\x01");
    const qsizetype headers = blockOffsetInImage + block.size();
    // ELF header fields for the section table: its file offset, 40 bytes per entry, three entries,
    // and entry 1 as the one holding the section names. For a 1040-byte block the table starts at
    // 0xa10.
    qToBigEndian<quint32>(quint32(headers), image.data() + 0x20);
    qToBigEndian<quint16>(40, image.data() + 0x2e);
    qToBigEndian<quint16>(3, image.data() + 0x30);
    qToBigEndian<quint16>(1, image.data() + 0x32);
    image.replace(namesOffset, names.size(), names);
    image.replace(decoyOffsetInImage, decoy.size(), decoy);
    image += block;
    // Writes one 40-byte section header at the end of the image. Fields not passed in, such as the
    // address at offset 12, stay zero. The calls must follow the order of the table, since the
    // name section is referred to by its index.
    const auto appendHeader = [&image](quint32 name, quint32 type, quint32 flags, quint32 offset, quint32 size) {
        char header[40] = {};
        qToBigEndian(name, header);
        qToBigEndian(type, header + 4);
        qToBigEndian(flags, header + 8);
        qToBigEndian(offset, header + 16);
        qToBigEndian(size, header + 20);
        image.append(header, sizeof(header));
    };
    appendHeader(0, 0, 0, 0, 0);
    appendHeader(1, 3, 0, namesOffset, quint32(names.size()));
    appendHeader(11, 1, 2, quint32(blockOffsetInImage), quint32(block.size()));
    return image;
}

} // namespace

// Qt Test runs initTestCase() first, then calls each _data slot once to build its rows before
// running the matching test for every row. One test covers successful copies that Qt can load, one
// covers refusals that must leave files untouched, and one covers hand-made PE and ELF images
// checked by bytes alone.
class TestDeployPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyLoadsWithTheWrittenMetaData_data();
    void copyLoadsWithTheWrittenMetaData();
    void refusesWhatItCannotWrite_data();
    void refusesWhatItCannotWrite();
    void findsTheBlockThroughTheSectionHeaders_data();
    void findsTheBlockThroughTheSectionHeaders();

private:
    // Shared by all rows, so file names must differ wherever a leftover from an earlier row would
    // matter. The directory and its contents go away with the test object.
    QTemporaryDir directory;
};

void TestDeployPlugin::initTestCase()
{
    QVERIFY(directory.isValid());
    // Rules out the -1 of placeholderOffset(). If this fails, Qt Test does not run the test
    // functions, which would otherwise cut and replace bytes at a wrong offset.
    QVERIFY(placeholderOffset() > 0);
}

void TestDeployPlugin::copyLoadsWithTheWrittenMetaData_data()
{
    QTest::addColumn<QString>("iid");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QJsonObject>("metaData");
    QTest::addColumn<int>("encodingSize");      // 0: whatever it comes to

    const QString iid = QStringLiteral("org.example.Interface/1.0");
    const QString className = QStringLiteral("ExamplePlugin");
    QTest::newRow("IID and class name only") << iid << className << QJsonObject() << 0;
    QTest::newRow("with a JSON metadata object")
            << iid << className
            << QJsonObject{{QStringLiteral("Keys"), QJsonArray{QStringLiteral("alpha"), QStringLiteral("beta")}},
                           {QStringLiteral("Priority"), 3},
                           {QStringLiteral("Nested"), QJsonObject{{QStringLiteral("on"), true}}}}
            << 0;
    QTest::newRow("non-ASCII text") << QStringLiteral("org.exämple.Schnittstelle") << QStringLiteral("Größe")
                                    << QJsonObject{{QStringLiteral("Name"), QStringLiteral("日本語")}} << 0;
    // Boundary case: the encoding fills the placeholder to its last byte and leaves no zero
    // padding. The size is given as a column so that the test notices if no padding length
    // produced it.
    QTest::newRow("an encoding of exactly 1024 bytes")
            << iid << className << metaDataEncodingTo(placeholderSize, iid, className) << int(placeholderSize);
}

void TestDeployPlugin::copyLoadsWithTheWrittenMetaData()
{
    QFETCH(QString, iid);
    QFETCH(QString, className);
    QFETCH(QJsonObject, metaData);
    QFETCH(int, encodingSize);
    const QByteArray encoding = encodeMetaData(iid, className, metaData);
    if (encodingSize)
        QCOMPARE(encoding.size(), encodingSize);
    // A new file per row: Qt reads a file's section only while no library of that path is loaded.
    const QString output = directory.filePath(QString::fromLatin1(QTest::currentDataTag()) + pluginFileSuffix());
    QStringList arguments{QStringLiteral("plugin"), QStringLiteral("--plugin"), builtKorvanePluginPath(),
                          QStringLiteral("--output"), output, QStringLiteral("--iid"), iid,
                          QStringLiteral("--class-name"), className};
    if (!metaData.isEmpty()) {
        const QString metaDataPath = directory.filePath(QStringLiteral("metadata.json"));
        QVERIFY(writeFile(metaDataPath, QJsonDocument(metaData).toJson()));
        arguments << QStringLiteral("--metadata") << metaDataPath;
    }

    const LauncherRun run = runDeploy(arguments);
    // The error text is compared before the exit code, so that a failing run shows the tool's own
    // message in the test report.
    QCOMPARE(errorText(run), QByteArray());
    QCOMPARE(run.exitCode, 0);

    QPluginLoader loader(output);
    // Confirms that the metadata below is found by scanning the file, not by asking a loaded
    // library.
    QVERIFY(!loader.isLoaded());
    const QJsonObject read = loader.metaData();
    QCOMPARE(read.value(QLatin1String("IID")).toString(), iid);
    QCOMPARE(read.value(QLatin1String("className")).toString(), className);
    // For the row without JSON metadata the "MetaData" entry is missing, and toObject() on the
    // missing value gives an empty object, which equals the empty one expected.
    QCOMPARE(read.value(QLatin1String("MetaData")).toObject(), metaData);
    // Loaded, Qt asks the library's own function, which reports all 1028 bytes.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    QCOMPARE(loader.metaData(), read);

    // The map and zero bytes after it; everything else in the file as it was.
    QByteArray expected = builtPlugin();
    // Exactly 1024 bytes are exchanged for 1024, so the file keeps its length and nothing behind
    // the placeholder moves.
    expected.replace(placeholderOffset(), placeholderSize,
                     encoding + QByteArray(placeholderSize - encoding.size(), '\0'));
    QCOMPARE(readBuiltFile(output), expected);
    QCOMPARE(QFileInfo(output).permissions(), QFileInfo(builtKorvanePluginPath()).permissions());
}

void TestDeployPlugin::refusesWhatItCannotWrite_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");        // empty: a file of its own, holding "as it was"
    // The expected text without the "korvane-deploy: " prefix, which the test adds.
    QTest::addColumn<QByteArray>("message");

    const QString iid = QStringLiteral("org.example.Interface");
    const QString className = QStringLiteral("ExamplePlugin");
    const QStringList names{QStringLiteral("--iid"), iid, QStringLiteral("--class-name"), className};
    const QString built = builtKorvanePluginPath();

    const QString tooLarge = directory.filePath(QStringLiteral("toolarge.json"));
    // One byte over the limit. With this shorter, 21-character IID the encoding reaches 1025 bytes
    // at 973 characters of padding.
    writeFile(tooLarge, QJsonDocument(metaDataEncodingTo(placeholderSize + 1, iid, className)).toJson());
    QTest::newRow("an encoding of 1025 bytes")
            << built << names + QStringList{QStringLiteral("--metadata"), tooLarge} << QString()
            << QByteArray("the metadata encodes to 1025 bytes, over the 1024 that the placeholder holds\n");

    const QString written = directory.filePath(QStringLiteral("written") + pluginFileSuffix());
    // Makes a real written copy while the rows are being built. Its placeholder now holds a map,
    // so using it as the input of a second run has to be refused.
    runDeploy(QStringList{QStringLiteral("plugin"), QStringLiteral("--plugin"), built,
                          QStringLiteral("--output"), written} + names);
    QTest::newRow("a copy written already")
            << written << names << QString()
            << (written.toLocal8Bit() + " holds no intact metadata placeholder; write into a copy of KorvanePlugin as built\n");

    QByteArray image = builtPlugin();
    // Any index below 1024 lies within the placeholder; 500 is well inside it, so a check of only
    // its beginning or end would miss the change.
    image[placeholderOffset() + 500] = 'x';
    const QString damaged = directory.filePath(QStringLiteral("damaged") + pluginFileSuffix());
    writeFile(damaged, image);
    QTest::newRow("one byte of the placeholder changed")
            << damaged << names << QString()
            << (damaged.toLocal8Bit() + " holds no intact metadata placeholder; write into a copy of KorvanePlugin as built\n");

    QTest::newRow("Arcbridge, which has real metadata")
            << builtArcbridgePath() << names << QString()
            << (builtArcbridgePath().toLocal8Bit() + " holds no intact metadata placeholder; write into a copy of KorvanePlugin as built\n");

    QTest::newRow("a program without a metadata section")
            << deployPath() << names << QString()
            << (deployPath().toLocal8Bit() + " has no plug-in metadata section (\".qtmetadata\", in a PE file \".qtmetad\")\n");

    const QString text = directory.filePath(QStringLiteral("text.txt"));
    // At 2012 bytes the file is long enough for a whole 1040-byte block after the magic, so it is
    // refused for its format and not for being too short.
    writeFile(text, "QTMETADATA !" + QByteArray(2000, '\n'));
    QTest::newRow("the magic, but in no section")
            << text << names << QString() << (text.toLocal8Bit() + " is neither an ELF nor a PE file that can be read\n");

    // A copy the tool could write, given as the output under another name, so that only a test
    // of the file itself finds the two the same.
    const QString self = directory.filePath(QStringLiteral("self") + pluginFileSuffix());
    writeFile(self, builtPlugin());
    const QString selfAgain = directory.path() + QStringLiteral("/./self") + pluginFileSuffix();
    QTest::newRow("the output is the plug-in itself")
            << self << names << selfAgain
            << ("the output " + selfAgain.toLocal8Bit() + " is the plug-in itself, which plugin never changes\n");

    QTest::newRow("no class name")
            << built << QStringList{QStringLiteral("--iid"), iid} << QString()
            << QByteArray("plugin needs --plugin IN, --output OUT, --iid IID and --class-name NAME; "
                          "see \"korvane-deploy plugin --help\"\n");

    const QString notAnObject = directory.filePath(QStringLiteral("array.json"));
    writeFile(notAnObject, "[1, 2]");
    QTest::newRow("metadata that is not a JSON object")
            << built << names + QStringList{QStringLiteral("--metadata"), notAnObject} << QString()
            << (notAnObject.toLocal8Bit() + " holds no JSON object\n");
}

void TestDeployPlugin::refusesWhatItCannotWrite()
{
    QFETCH(QString, plugin);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(QByteArray, message);
    // The output file is written afresh for such a row, so that the comparison after the run
    // proves a refusal neither truncates, replaces nor removes an existing file.
    if (output.isEmpty()) {
        output = directory.filePath(QStringLiteral("refused") + pluginFileSuffix());
        QVERIFY(writeFile(output, "as it was"));
    }
    const QByteArray outputBefore = readBuiltFile(output);
    const QByteArray pluginBefore = readBuiltFile(plugin);

    const LauncherRun run = runDeploy(QStringList{QStringLiteral("plugin"), QStringLiteral("--plugin"), plugin,
                                                  QStringLiteral("--output"), output} + options);
    QCOMPARE(errorText(run), "korvane-deploy: " + message);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readBuiltFile(output), outputBefore);
    QVERIFY(readBuiltFile(plugin) == pluginBefore);
}

void TestDeployPlugin::findsTheBlockThroughTheSectionHeaders_data()
{
    QTest::addColumn<QByteArray>("image");
    // Cuts the header and the untouched placeholder, 1040 bytes, out of the built plug-in, so the
    // hand-made images carry a block the tool accepts. The decoy is an identical copy; only its
    // place outside the section tells the two apart.
    const QByteArray block = builtPlugin().mid(placeholderOffset() - placeholderOffsetInBlock,
                                               placeholderOffsetInBlock + placeholderSize);
    QTest::newRow("PE32+") << peImage(block, block);
    QTest::newRow("32-bit big-endian ELF") << elf32BigEndianImage(block, block);
}

void TestDeployPlugin::findsTheBlockThroughTheSectionHeaders()
{
    QFETCH(QByteArray, image);
    // Both rows can reuse these names because the images are never loaded, only compared as bytes.
    const QString input = directory.filePath(QStringLiteral("handmade"));
    const QString output = directory.filePath(QStringLiteral("handmade-written"));
    QVERIFY(writeFile(input, image));

    const QString iid = QStringLiteral("org.example.Interface");
    const QString className = QStringLiteral("ExamplePlugin");
    const LauncherRun run = runDeploy({QStringLiteral("plugin"), QStringLiteral("--plugin"), input,
                                       QStringLiteral("--output"), output, QStringLiteral("--iid"), iid,
                                       QStringLiteral("--class-name"), className});
    QCOMPARE(errorText(run), QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArray encoding = encodeMetaData(iid, className, QJsonObject());
    QByteArray expected = image;
    // Only the 1024 bytes from 0x610 may change. The encoding here takes 39 bytes, followed by 985
    // zeros. A tool that took the first match in the file would write into the decoy near 0x100
    // and fail the comparison.
    expected.replace(blockOffsetInImage + placeholderOffsetInBlock, placeholderSize,
                     encoding + QByteArray(placeholderSize - encoding.size(), '\0'));
    QCOMPARE(readBuiltFile(output), expected);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDeployPlugin)
#include "tst_deployplugin.moc"
