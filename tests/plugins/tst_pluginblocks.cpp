// The metadata blocks as the built files carry them, read through the section headers the way
// Qt's loader finds them, and as the libraries report them once loaded.

#include "pluginfixture.h"

#include <QCborMap>
#include <QCborValue>
#include <QLibrary>
#include <QTest>
#include <QtPlugin>

#include <algorithm>

namespace {

// The blocks written out byte by byte, independently of how the libraries compose them.
QByteArray expectedHeader()
{
    // Twelve bytes of magic and four of version data make 16. The tests below rely on both
    // numbers: the reported range starts at 12, the CBOR map at 16. The Qt version is the one this
    // test is compiled with.
    return QByteArrayLiteral("QTMETADATA !") + QByteArray(1, '\x01')
            + QByteArray(1, char(QT_VERSION_MAJOR)) + QByteArray(1, char(QT_VERSION_MINOR))
            + QByteArray(1, '\x00');
}

QByteArray expectedArcbridgeMap()
{
    // 0x2e is the length of the interface name, 46 bytes, and has to change with it. The map takes
    // 4 + 46 + 2 + 9 + 1 = 62 bytes, the whole block 78.
    return QByteArray::fromHex("bf02782e") + QByteArrayLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface")
            + QByteArray::fromHex("0369") + QByteArrayLiteral("Arcbridge") + QByteArray::fromHex("ff");
}

QByteArray expectedPlaceholderMap()
{
    // The length 0x03ee is the 1006 filler bytes. With 9 bytes before and 9 after them the map is
    // exactly 1024 bytes long, the size that the decoding test reads.
    return QByteArray::fromHex("a23a35014541" "5903ee") + QByteArray(1006, '\x0a')
            + QByteArray::fromHex("3a45413501" "63454e44");
}

// The failure is recorded here, but the calling test continues with a default section, offset and
// size 0, so its own comparisons may fail as well.
ImageSection onlyMetaDataSection(const QByteArray &image)
{
    const QList<ImageSection> found = sectionsNamed(readImageSections(image), metaDataSectionName(image));
    if (found.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 sections named %2")
                                        .arg(found.size()).arg(QLatin1String(metaDataSectionName(image)))),
                     __FILE__, __LINE__);
        return {};
    }
    return found.first();
}

} // namespace

// Three of the tests run once for each library, with the path and the expected map from shared
// rows. Decoding the placeholder has no rows, because only one library is expected to carry it.
class TestPluginBlocks : public QObject
{
    Q_OBJECT

private slots:
    void blockFillsItsSection_data();
    void blockFillsItsSection();
    void reportedRangeStartsBehindTheMagic_data();
    void reportedRangeStartsBehindTheMagic();
    void placeholderDecodesWithoutIid();
    void exportsOnlyTheTwoEntryPoints_data();
    void exportsOnlyTheTwoEntryPoints();
};

static void addLibraryRows()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("map");
    QTest::newRow("arcbridge") << builtArcbridgePath() << expectedArcbridgeMap();
    QTest::newRow("korvaneplugin") << builtKorvanePluginPath() << expectedPlaceholderMap();
}

void TestPluginBlocks::blockFillsItsSection_data()
{
    addLibraryRows();
}

void TestPluginBlocks::blockFillsItsSection()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, map);
    const QByteArray image = readBuiltFile(path);
    const ImageSection section = onlyMetaDataSection(image);
    const QByteArray block = expectedHeader() + map;

    // Compares the block from the section's first byte, so nothing may come before the magic.
    QCOMPARE(image.mid(qsizetype(section.offset), block.size()), block);
    QVERIFY2(!section.writable, "Qt's loader refuses a writable section");
    QVERIFY(!section.executable);
    if (isPeImage(image)) {
        // The allowed size is the block's, rounded up to a multiple of four at most: 78 to 80
        // bytes for arcbridge, exactly 1040 for korvaneplugin.
        QCOMPARE(section.flags, peMetaDataCharacteristics);
        // A PE linker may end the section on a four-byte boundary (GNU ld does), with zero bytes.
        QVERIFY(section.size >= quint64(block.size()) && section.size <= quint64((block.size() + 3) / 4 * 4));
        QCOMPARE(image.mid(qsizetype(section.offset) + block.size(), qsizetype(section.size) - block.size()),
                 QByteArray(qsizetype(section.size) - block.size(), '\0'));
    } else {
        // No padding is accepted in an ELF section: its size has to be the block's to the byte.
        QCOMPARE(section.elfType, elfSectionProgramBits);
        QVERIFY(section.flags & elfSectionAllocated);
        QCOMPARE(section.size, quint64(block.size()));
        QCOMPARE(section.alignment, quint64(1));
    }
    // A copy elsewhere (the debug information keeps one of a constant's value if it can)
    // would be a second place that a byte search could take for the block.
    QCOMPARE(image.count(block), 1);
}

void TestPluginBlocks::reportedRangeStartsBehindTheMagic_data()
{
    addLibraryRows();
}

void TestPluginBlocks::reportedRangeStartsBehindTheMagic()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, map);
    const QByteArray image = readBuiltFile(path);
    const ImageSection section = onlyMetaDataSection(image);
    const QList<ImageSymbol> symbols = readExportedSymbols(image);
    const auto exported = std::find_if(symbols.cbegin(), symbols.cend(), [](const ImageSymbol &symbol) {
        return symbol.name == "qt_plugin_query_metadata_v2";
    });
    // Has to come before the address is used further down, as the end iterator must not be
    // dereferenced.
    QVERIFY(exported != symbols.cend());

    QLibrary library(path);
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const auto queryMetaData = reinterpret_cast<QtPluginMetaDataFunction>(
            library.resolve("qt_plugin_query_metadata_v2"));
    QVERIFY(queryMetaData);
    const QPluginMetaData reported = queryMetaData();

    // Where the image was mapped follows from the function's address and its symbol's.
    const quintptr loadBase = reinterpret_cast<quintptr>(queryMetaData) - quintptr(exported->address);
    // Section and symbol addresses count from the same origin, so one base serves both. A function
    // at 0x7f0000001100 with symbol address 0x1100 gives base 0x7f0000000000; a section at 0x2000
    // then has its data expected at 0x7f000000200c.
    QCOMPARE(reinterpret_cast<quintptr>(reported.data), loadBase + quintptr(section.address) + 12);
    // The four version bytes count towards the range and the magic does not: 4 + 62 = 66 bytes for
    // arcbridge, 4 + 1024 = 1028 for the placeholder.
    QCOMPARE(reported.size, size_t(4 + map.size()));
    QCOMPARE(QByteArray(static_cast<const char *>(reported.data), qsizetype(reported.size)),
             image.mid(qsizetype(section.offset) + 12, qsizetype(reported.size)));
}

void TestPluginBlocks::placeholderDecodesWithoutIid()
{
    const QByteArray image = readBuiltFile(builtKorvanePluginPath());
    const ImageSection section = onlyMetaDataSection(image);
    QCborParserError error;
    const QCborValue placeholder =
            QCborValue::fromCbor(image.mid(qsizetype(section.offset) + 16, 1024), &error);

    QCOMPARE(error.error, QCborError::NoError);
    // The parser stops after one complete value, so an offset of 1024 shows that the map takes up
    // the whole range with no bytes left over.
    QCOMPARE(error.offset, 1024);
    QVERIFY(placeholder.isMap());
    const QCborMap map = placeholder.toMap();
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value(-889275714), QCborValue(QByteArray(1006, '\x0a')));
    QCOMPARE(map.value(-1161901314), QCborValue(QStringLiteral("END")));
    // In arcbridge's map, key 2 holds the interface name and key 3 the class name. The placeholder
    // must have neither.
    QVERIFY(!map.contains(2));
    QVERIFY(!map.contains(3));
}

void TestPluginBlocks::exportsOnlyTheTwoEntryPoints_data()
{
    addLibraryRows();
}

void TestPluginBlocks::exportsOnlyTheTwoEntryPoints()
{
    QFETCH(QString, path);
    QByteArrayList names;
    for (const ImageSymbol &symbol : readExportedSymbols(readBuiltFile(path)))
        names.append(symbol.name);
    // The order of the export table is up to the linker, so the names are sorted to match the
    // alphabetical list. An unreadable image gives an empty list and fails here too.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, QByteArrayList({ "qt_plugin_instance", "qt_plugin_query_metadata_v2" }));
}

QTEST_GUILESS_MAIN(TestPluginBlocks)
#include "tst_pluginblocks.moc"
