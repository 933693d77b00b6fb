/*
 * Checks how the launcher's parameter block becomes a RuntimeParameters value, in two stages.
 * decodeRuntimeParameters takes the raw block and reports a loaded map, no map, or a decoding
 * error; readRuntimeParameters takes a CBOR map and falls back to a default for a missing key or a
 * value of the wrong type. The blocks come from filledBlock, which pads an encoding with zeros to
 * the fixed size. One test goes through both stages with every parameter set; the other tests of
 * values call the second stage directly.
 */
#include "runtimeparameters.h"

#include <QCborArray>
#include <QCborValue>
#include <QTest>

using namespace ParameterBlock;
using namespace Qt::StringLiterals;

// Overwrites the first bytes of a zeroed block. The length stays ParameterBlock::Size only while
// `start` fits into it, as a longer one would make the block grow. The padding matters: a zero
// byte is itself a complete CBOR item, the integer 0, so the decoder has to stop after the first
// item.
static QByteArray filledBlock(const QByteArray &start)
{
    QByteArray block(ParameterBlock::Size, '\0');
    block.replace(0, start.size(), start);
    return block;
}

class RuntimeParametersTest : public QObject
{
    Q_OBJECT

private slots:
    void decodingOutcome_data();
    void decodingOutcome();
    void defaultsOfAnEmptyMap();
    void valuesOfTheirOwnType();
    void valuesOfAnotherTypeReadAsDefaults_data();
    void valuesOfAnotherTypeReadAsDefaults();
    void arrayElementsOfAnotherTypeReadAsEmpty();
};

void RuntimeParametersTest::decodingOutcome_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");

    // Read as CBOR, the marker is a well-formed item and no error: its first byte, "K", is 0x4b,
    // the head of a byte string of 0x4b - 0x40 = 11 bytes, all present. Hence NoMap with NoError.
    const QByteArray marker = QByteArray("KORVANE_") + "LAUNCHER!";
    QTest::newRow("block as built") << filledBlock(marker) << int(RuntimeParametersOutcome::NoMap)
                                    << int(QCborError::NoError);
    QTest::newRow("zero bytes only") << filledBlock({}) << int(RuntimeParametersOutcome::NoMap)
                                     << int(QCborError::NoError);
    // a0 is a map without entries, and it lies over the marker's first byte. What remains of the
    // marker behind it must not be looked at.
    QTest::newRow("empty map before the marker's remains")
            << filledBlock(QByteArray::fromHex("a0") + marker.mid(1))
            << int(RuntimeParametersOutcome::Loaded) << int(QCborError::NoError);
    QTest::newRow("map before the remains of a longer encoding")
            << filledBlock(QByteArray::fromHex("a10001") + QByteArray::fromHex("a3010203")
                           + "garbage")
            << int(RuntimeParametersOutcome::Loaded) << int(QCborError::NoError);
    // bf opens a map without a stated length and ff closes it, with the pair 0: 1 between them. A
    // decoder that went by the count in the head alone would not accept it.
    QTest::newRow("indefinite-length map") << filledBlock(QByteArray::fromHex("bf0001ff"))
                                           << int(RuntimeParametersOutcome::Loaded)
                                           << int(QCborError::NoError);
    // The tag in front makes the item a tagged value, and the map inside is not unwrapped.
    QTest::newRow("tagged map") << filledBlock(QByteArray::fromHex("d9d9f7a0"))
                                << int(RuntimeParametersOutcome::NoMap) << int(QCborError::NoError);
    QTest::newRow("array") << filledBlock(QByteArray::fromHex("80"))
                           << int(RuntimeParametersOutcome::NoMap) << int(QCborError::NoError);
    // A text string whose head claims more bytes than the block holds: the case in which
    // converting the half-decoded value is not safe.
    QTest::newRow("text cut off by the block's end")
            << filledBlock(QByteArray::fromHex("7a00010000") + "abc")
            << int(RuntimeParametersOutcome::DecodingError) << int(QCborError::EndOfFile);
    // Key 3 is followed by a text that claims 0x4100 = 16640 bytes. That has to stay more than the
    // block has left: in a larger block the zeros would fill the text and the row would load.
    QTest::newRow("map cut off by the block's end")
            << filledBlock(QByteArray::fromHex("a1037a00004100"))
            << int(RuntimeParametersOutcome::DecodingError) << int(QCborError::EndOfFile);
    QTest::newRow("break byte outside an indefinite item")
            << filledBlock(QByteArray::fromHex("ff")) << int(RuntimeParametersOutcome::DecodingError)
            << int(QCborError::UnexpectedBreak);
    // 1c carries the additional information 28, which CBOR keeps reserved, so no value can be read
    // from it.
    QTest::newRow("reserved additional information")
            << filledBlock(QByteArray::fromHex("1c")) << int(RuntimeParametersOutcome::DecodingError)
            << int(QCborError::IllegalNumber);
}

// Kind and error are compared apart, as NoMap comes with NoError: the bytes were sound CBOR, just
// not a map.
void RuntimeParametersTest::decodingOutcome()
{
    QFETCH(QByteArray, block);
    QFETCH(int, kind);
    QFETCH(int, error);

    const RuntimeParametersOutcome outcome = decodeRuntimeParameters(block);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(int(outcome.error.c), error);
}

// Fixes the value of each parameter for a launcher stamped without it. The last one is the
// exception among the flags and lists: userOptions is on when absent.
void RuntimeParametersTest::defaultsOfAnEmptyMap()
{
    const RuntimeParameters empty = readRuntimeParameters(QCborMap());
    QCOMPARE(empty.jvmLocationMode, qint64(InstalledJava));
    QCOMPARE(empty.localJavaHome, QString());
    QCOMPARE(empty.minimumJavaVersion, 0);
    QCOMPARE(empty.mainClass, QString());
    QCOMPARE(empty.classPath, QStringList());
    QCOMPARE(empty.modulePath, QStringList());
    QCOMPARE(empty.libraryPath, QStringList());
    QCOMPARE(empty.jvmOptions, QByteArrayList());
    QCOMPARE(empty.minimumJniVersion, 0x00010008);
    QCOMPARE(empty.jvmArgumentPrefixes, QStringList());
    QCOMPARE(empty.userOptions, true);
}

// Every value differs from its default above, so a parameter that was not read shows up as a
// failure.
void RuntimeParametersTest::valuesOfTheirOwnType()
{
    QCborMap parameters;
    parameters[JvmLocationMode] = LocalJava;
    parameters[LocalJavaHome] = u"jre"_s;
    parameters[MinimumJavaVersion] = 17;
    parameters[MainClass] = u"a.b.Main"_s;
    parameters[ClassPath] = QCborArray{ u"app.jar"_s, u"lib/x.jar"_s };
    parameters[ModulePath] = QCborArray{ u"mods"_s };
    parameters[LibraryPath] = QCborArray{ u"native"_s };
    // The byte ff cannot occur in UTF-8. It shows why these options are byte strings: as text it
    // would not survive.
    parameters[JvmOptions] = QCborArray{ QByteArray("-Xmx64m"), QByteArray("-Dk=\xff") };
    parameters[MinimumJNIVersion] = 0x00150000;
    parameters[JvmArgumentPrefixes] = QCborArray{ u"-D"_s, u"-X"_s };
    parameters[UserOptions] = false;
    // Through the encoding, as the launcher meets it.
    const RuntimeParametersOutcome outcome =
            decodeRuntimeParameters(filledBlock(parameters.toCborValue().toCbor()));
    QCOMPARE(int(outcome.kind), int(RuntimeParametersOutcome::Loaded));
    const RuntimeParameters &decoded = outcome.parameters;

    QCOMPARE(decoded.jvmLocationMode, qint64(LocalJava));
    QCOMPARE(decoded.localJavaHome, u"jre"_s);
    QCOMPARE(decoded.minimumJavaVersion, 17);
    QCOMPARE(decoded.mainClass, u"a.b.Main"_s);
    QCOMPARE(decoded.classPath, QStringList({ u"app.jar"_s, u"lib/x.jar"_s }));
    QCOMPARE(decoded.modulePath, QStringList({ u"mods"_s }));
    QCOMPARE(decoded.libraryPath, QStringList({ u"native"_s }));
    QCOMPARE(decoded.jvmOptions, QByteArrayList({ "-Xmx64m", "-Dk=\xff" }));
    QCOMPARE(decoded.minimumJniVersion, 0x00150000);
    QCOMPARE(decoded.jvmArgumentPrefixes, QStringList({ u"-D"_s, u"-X"_s }));
    QCOMPARE(decoded.userOptions, false);
}

// The tagged integer holds a number, yet must not pass as one. `true` is also the default of
// userOptions, so that row says nothing about this one parameter.
void RuntimeParametersTest::valuesOfAnotherTypeReadAsDefaults_data()
{
    QTest::addColumn<QCborValue>("value");
    QTest::newRow("text") << QCborValue(u"1"_s);
    QTest::newRow("byte string") << QCborValue(QByteArray("1"));
    QTest::newRow("map") << QCborValue(QCborMap{ { 1, 1 } });
    QTest::newRow("tagged integer") << QCborValue(QCborKnownTags::PositiveBignum, 1);
    QTest::newRow("null") << QCborValue(nullptr);
    QTest::newRow("true") << QCborValue(true);
}

void RuntimeParametersTest::valuesOfAnotherTypeReadAsDefaults()
{
    QFETCH(QCborValue, value);
    // Gives all keys the same value. The loop relies on the keys being consecutive, with
    // JvmLocationMode the first and UserOptions the last; a key added after UserOptions would be
    // left out.
    QCborMap map;
    for (qint64 key = JvmLocationMode; key <= UserOptions; ++key)
        map[key] = value;
    const RuntimeParameters parameters = readRuntimeParameters(map);

    QCOMPARE(parameters.jvmLocationMode, qint64(InstalledJava));
    QCOMPARE(parameters.minimumJavaVersion, 0);
    QCOMPARE(parameters.minimumJniVersion, 0x00010008);
    QCOMPARE(parameters.classPath, QStringList());
    QCOMPARE(parameters.jvmOptions, QByteArrayList());
    QCOMPARE(parameters.jvmArgumentPrefixes, QStringList());
    // Off only when written as false: a launcher reads the files unless told otherwise.
    QCOMPARE(parameters.userOptions, true);
    // In the "text" row the value has the right type for these two, which then read as "1".
    if (!value.isString()) {
        QCOMPARE(parameters.localJavaHome, QString());
        QCOMPARE(parameters.mainClass, QString());
    }
}

void RuntimeParametersTest::arrayElementsOfAnotherTypeReadAsEmpty()
{
    QCborMap map;
    // A wrong element keeps its place as an empty entry instead of being dropped: three elements
    // in, three out, with app.jar still the second.
    map[ClassPath] = QCborArray{ QByteArray("bytes.jar"), u"app.jar"_s, 7 };
    map[JvmOptions] = QCborArray{ u"-Xtext"_s, QByteArray("-Xbytes"), QByteArray() };
    // A floating-point number does count as a number here, and its fraction is cut off: 17.9 reads
    // as 17, not 18.
    map[MinimumJavaVersion] = 17.9;
    // Only false turns the options files off; 0 is no boolean.
    map[UserOptions] = 0;
    // Keys outside 0 to 10, and text keys, are not parameters.
    map[99] = 1;
    // The text "3" is a different key from the integer 3, so mainClass stays empty below.
    map[u"3"_s] = u"text.Key"_s;
    const RuntimeParameters parameters = readRuntimeParameters(map);

    QCOMPARE(parameters.classPath, QStringList({ QString(), u"app.jar"_s, QString() }));
    QCOMPARE(parameters.jvmOptions, QByteArrayList({ QByteArray(), "-Xbytes", QByteArray() }));
    QCOMPARE(parameters.minimumJavaVersion, 17);
    QCOMPARE(parameters.mainClass, QString());
    QCOMPARE(parameters.userOptions, true);
}

QTEST_APPLESS_MAIN(RuntimeParametersTest)
#include "tst_runtimeparameters.moc"
