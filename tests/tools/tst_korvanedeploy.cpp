/*
 * Runs the korvane-deploy program as a child process and checks its exit status, its output and
 * the files it leaves behind. The expected results are built here independently: the helpers
 * compose a parameter block from a CBOR map, zero padding, a length and a trailer, and splice it
 * into the bytes of the built launcher for comparison or as crafted input. Test data comes in rows
 * whose placeholders are expanded when the row runs, since the work directory is made anew for
 * each row by init. The stamp tests compare whole files or the block with these composed bytes,
 * and the show tests compare parsed JSON, so formatting does not matter there. Failure tests also
 * check that inputs, earlier outputs and directory contents stay as they were.
 */
#include "deployfixture.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace {

// The trailer korvane-deploy writes at the end of the block, after the map's length.
const QByteArray trailerText = QByteArrayLiteral("KORVANE-DEPLOY-PARAMETERS");
// Four bytes hold the map's length and 25 the trailer text, 29 in all. The 25 must stay equal to
// the length of trailerText, or writtenBlock returns a block of another size than
// parameterBlockSize.
constexpr qsizetype trailerSize = 4 + 25;
constexpr qsizetype largestEncodingSize = parameterBlockSize - trailerSize;

// A file that cannot be opened gives a null array, the same to a comparison as an empty file.
// Tests that depend on the file being there compare its size or contents with something that is
// not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The launcher is read once and kept for the whole run, as nearly every test compares against it.
// The returned array shares the data, and a caller that changes its copy detaches from it, so the
// cached image stays intact.
QByteArray builtLauncher()
{
    static const QByteArray image = readFile(builtLauncherPath());
    return image;
}

// The block begins with the marker, so the first occurrence of the marker is the block's offset.
// It is -1 when the launcher could not be read or holds no marker, which init rules out before a
// test uses it.
qsizetype blockOffset()
{
    return builtLauncher().indexOf(parameterBlockMarker());
}

// The block written over the one in the built launcher, as stamp composes it.
QByteArray writtenBlock(const QByteArray &encoding)
{
    // The zeros fill the space between the map and the length, so the encoding may be at most
    // largestEncodingSize bytes. An empty map encodes to one byte, which leaves
    // largestEncodingSize - 1 zeros behind it.
    QByteArray block = encoding + QByteArray(largestEncodingSize - encoding.size(), '\0');
    char length[4];
    // The length is stored with its most significant byte first: an encoding of 6 bytes gives 00
    // 00 00 06. One test changes only the last of these four bytes to make the length wrong.
    qToBigEndian(quint32(encoding.size()), length);
    return block + QByteArray(length, 4) + trailerText;
}

// A main class name that makes the map {MainClass: name} encode to exactly `size` bytes.
QString mainClassEncodingTo(qsizetype size)
{
    // The overhead is measured on a sample instead of being computed: one byte for the map, one
    // for the key 3 and three for the text's header, so 5. It holds only for names of 256 to 65535
    // characters, whose header has that same size. For a size of 16372 the name gets 16367
    // characters.
    const qsizetype overhead = QCborMap{{3, QString(1000, QLatin1Char('a'))}}.toCborValue().toCbor().size() - 1000;
    return QString(size - overhead, QLatin1Char('a'));
}

// The marker's text as a parameter may hold it. Within a written block it marks no block.
QString markerText()
{
    return QString::fromLatin1(parameterBlockMarker());
}

// The marker's text as the last value behind a long map, so that zeros follow it as they
// follow the marker in a block still to be written.
QCborMap markerTextBehindALongMap()
{
    // The 16000 characters bring the marker's text close to the end of the map while the whole
    // still fits in a block. Key 9 has to stay last, since any value after it would stand between
    // the text and the zeros.
    return QCborMap{{4, QCborArray{QString(16000, QLatin1Char('a'))}}, {9, QCborArray{markerText()}}};
}

QCborMap markerTextTwice()
{
    // One copy lies in a text string and the other in a byte string, because JVM options are
    // stored as bytes. A search for the marker in a launcher stamped with this map finds two
    // copies, neither of which starts a block.
    return QCborMap{{4, QCborArray{QStringLiteral("lib/%1.jar").arg(markerText())}},
                    {7, QCborArray{QStringLiteral("-Dtag=%1").arg(markerText()).toUtf8()}}};
}

// Another name of the same file.
bool makeHardLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    // The converted paths are kept in named variables because utf16() returns a pointer into the
    // string, which must live until the call is done.
    const QString nativeTarget = QDir::toNativeSeparators(target);
    const QString nativeLink = QDir::toNativeSeparators(link);
    // The new name comes first and the existing file second, the reverse of the order that link()
    // takes below.
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(nativeLink.utf16()),
                           reinterpret_cast<const wchar_t *>(nativeTarget.utf16()), nullptr);
#else
    // link() takes the existing file first and returns 0 on success. The encoded names are
    // temporaries that live until the end of the full expression, so the pointers stay valid
    // during the call.
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

#ifdef Q_OS_WIN
// The 8.3 name the file system gave a long name; empty when it gave none.
QString shortPathOf(const QString &path)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    wchar_t buffer[MAX_PATH];
    // On success the result is the length without the closing zero. When the buffer is too small
    // it is the size needed instead, so a value of MAX_PATH or more means that the buffer holds no
    // usable path.
    const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t *>(nativePath.utf16()), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return QString();
    const QString shortPath = QString::fromWCharArray(buffer, int(length));
    // For a file without a short name the system hands back the long path. A result that differs
    // from the input at most in letter case therefore counts as no short name.
    return shortPath.compare(nativePath, Qt::CaseInsensitive) == 0 ? QString() : shortPath;
}
#endif

// Parsing both sides before comparing makes the order of keys, the white space and the way
// characters are escaped irrelevant. Text that does not parse to an object gives an empty object.
QJsonObject jsonObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Replaces the placeholders {dir}, {in}, {out} and {params} in a row's arguments.
QStringList expandArguments(QStringList arguments, const QString &dir, const QString &in,
                            const QString &out)
{
    // The list was passed by value, so the row's own arguments are left alone and can be expanded
    // again for a second run. A placeholder may be only part of an argument, as in {dir}/nosuch.
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("{dir}"), dir);
        argument.replace(QLatin1String("{in}"), in);
        argument.replace(QLatin1String("{out}"), out);
        argument.replace(QLatin1String("{params}"), dir + QLatin1String("/params.json"));
    }
    return arguments;
}

const QByteArray everyKeyJson = QByteArray(R"({
    "JvmLocationMode": "LocalJava",
    "LocalJavaHome": "jre dir",
    "MinimumJavaVersion": 17,
    "MainClass": "com.example.Main",
    "ClassPath": ["app.jar", "lib/\u00fc.jar"],
    "ModulePath": ["mods"],
    "LibraryPath": ["native"],
    "JvmOptions": ["-Xmx64m", "-Dname=\u00fc"],
    "MinimumJNIVersion": 1376256,
    "JvmArgumentPrefixes": ["-D", "--add-opens"],
    "UserOptions": false
})");

// This is the map that everyKeyJson stands for, and the reference for which integer key belongs to
// which name. JVM options are byte strings in UTF-8 while paths, the class name and prefixes are
// text strings. Since the test compares encoded bytes, a value of the other string type would make
// it fail.
QCborMap everyKeyMap()
{
    return QCborMap{
        {0, 1},
        {1, QStringLiteral("jre dir")},
        {2, 17},
        {3, QStringLiteral("com.example.Main")},
        {4, QCborArray{QStringLiteral("app.jar"), QStringLiteral("lib/\u00fc.jar")}},
        {5, QCborArray{QStringLiteral("mods")}},
        {6, QCborArray{QStringLiteral("native")}},
        {7, QCborArray{QByteArrayLiteral("-Xmx64m"), QStringLiteral("-Dname=\u00fc").toUtf8()}},
        {8, 0x00150000},
        {9, QCborArray{QStringLiteral("-D"), QStringLiteral("--add-opens")}},
        {10, false},
    };
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot with the same name without that ending. The init slot runs before every row, so no
// row sees files of another.
class KorvaneDeployTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void stampThenShowGivesEveryKeyBack_data();
    void stampThenShowGivesEveryKeyBack();
    void largestEncodingFitsBesideTheTrailer();
    void stampedLauncherUsesItsParameters_data();
    void stampedLauncherUsesItsParameters();
    void stampReplacesAnExistingOutputWhole();

    void badStampInputWritesNothing_data();
    void badStampInputWritesNothing();
    void stampRefusesTheLauncherUnderAnotherName_data();
    void stampRefusesTheLauncherUnderAnotherName();
    void stampNeverWritesThroughALink();

    void writeFailureNamesTheSystemsReason();

    void showReportsBlocksItCannotPrint_data();
    void showReportsBlocksItCannotPrint();
    void showPrintsValuesAnotherWriterPutIn();

    void helpForTheToolAndEachCommand_data();
    void helpForTheToolAndEachCommand();

private:
    // It is empty until the first init. Rows are built by the _data slots before init runs for
    // them, so a _data slot must not use it and writes placeholders such as {dir} instead.
    std::unique_ptr<QTemporaryDir> workDir;
};

void KorvaneDeployTest::init()
{
    // Assigning the new directory destroys the previous object, which removes the previous row's
    // directory and its contents.
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    // Every offset computed later relies on this check. When it fails, Qt Test does not run the
    // test function, so no test cuts the image at -1.
    QVERIFY(blockOffset() >= 0);
}

void KorvaneDeployTest::stampThenShowGivesEveryKeyBack_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A null array means that no params.json is written for the row.
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QCborMap>("expectedMap");
    QTest::addColumn<QByteArray>("expectedJson");

    // The two JVM options are passed in different ways: -Xmx64m as a separate argument that itself
    // starts with a dash, and -Dname=ü joined with an equals sign, where a second equals sign
    // belongs to the value. Both have to arrive whole. The repeated flags show that list entries
    // keep their order.
    QTest::newRow("every key by flags")
            << QStringList{QStringLiteral("--mode"), QStringLiteral("local"),
                           QStringLiteral("--java-home"), QStringLiteral("jre dir"),
                           QStringLiteral("--min-java"), QStringLiteral("17"),
                           QStringLiteral("--main-class"), QStringLiteral("com.example.Main"),
                           QStringLiteral("--class-path"), QStringLiteral("app.jar"),
                           QStringLiteral("--class-path"), QStringLiteral("lib/\u00fc.jar"),
                           QStringLiteral("--module-path"), QStringLiteral("mods"),
                           QStringLiteral("--library-path"), QStringLiteral("native"),
                           QStringLiteral("--jvm-option"), QStringLiteral("-Xmx64m"),
                           QStringLiteral("--jvm-option=-Dname=\u00fc"),
                           QStringLiteral("--jni-version"), QStringLiteral("0x00150000"),
                           QStringLiteral("--jvm-arg-prefix"), QStringLiteral("-D"),
                           QStringLiteral("--jvm-arg-prefix"), QStringLiteral("--add-opens"),
                           QStringLiteral("--user-options"), QStringLiteral("off")}
            << QByteArray() << everyKeyMap() << everyKeyJson;
    // It expects the same map and the same JSON as the row before, so flags and a parameter file
    // are held to one encoding.
    QTest::newRow("every key by JSON")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}")}
            << everyKeyJson << everyKeyMap() << everyKeyJson;
    // The class path becomes first.jar and then second.jar, with the file's entries ahead of the
    // flag's. The mode goes from 0 to 1 and the main class to b.New, while the Java version 11,
    // which no flag mentions, is kept from the file.
    QTest::newRow("flags replace single values and extend lists of the JSON")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}"),
                           QStringLiteral("--main-class"), QStringLiteral("b.New"),
                           QStringLiteral("--class-path"), QStringLiteral("second.jar"),
                           QStringLiteral("--mode"), QStringLiteral("local")}
            << QByteArray(R"({"MainClass": "a.Old", "ClassPath": ["first.jar"],
                                     "JvmLocationMode": "InstalledJava", "MinimumJavaVersion": 11})")
            << QCborMap{{0, 1}, {2, 11}, {3, QStringLiteral("b.New")},
                        {4, QCborArray{QStringLiteral("first.jar"), QStringLiteral("second.jar")}}}
            << QByteArray(R"({"JvmLocationMode": "LocalJava", "MinimumJavaVersion": 11,
                                     "MainClass": "b.New", "ClassPath": ["first.jar", "second.jar"]})");
    // 65544 is 0x00010008, so the flag takes decimal as well as the hexadecimal form of the first
    // row. Mode 0 has to be written although it is zero, since a key left out would mean that no
    // mode was given.
    QTest::newRow("installed mode and a decimal JNI version")
            << QStringList{QStringLiteral("--mode"), QStringLiteral("installed"),
                           QStringLiteral("--jni-version"), QStringLiteral("65544")}
            << QByteArray() << QCborMap{{0, 0}, {8, 0x00010008}}
            << QByteArray(R"({"JvmLocationMode": "InstalledJava", "MinimumJNIVersion": 65544})");
    // The JSON starts from off, so a flag that was ignored would leave false in the block and the
    // row would fail.
    QTest::newRow("user options on by the flag, over the JSON's off")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}"),
                           QStringLiteral("--user-options"), QStringLiteral("on")}
            << QByteArray(R"({"UserOptions": false})") << QCborMap{{10, true}}
            << QByteArray(R"({"UserOptions": true})");
    // Both lenient forms are normalized: show prints the mode 1 by its name and the text
    // 0x00130000 as the number 1245184.
    QTest::newRow("JSON mode as an integer and JNI version as hexadecimal text")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}")}
            << QByteArray(R"({"JvmLocationMode": 1, "MinimumJNIVersion": "0x00130000"})")
            << QCborMap{{0, 1}, {8, 0x00130000}}
            << QByteArray(R"({"JvmLocationMode": "LocalJava", "MinimumJNIVersion": 1245184})");
    // An empty value is different from a missing key. The empty list, the list with one empty
    // option and the empty home each have to appear in the map and again in what show prints.
    QTest::newRow("empty lists and empty entries are written as given")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}")}
            << QByteArray(R"({"ClassPath": [], "JvmOptions": [""], "LocalJavaHome": ""})")
            << QCborMap{{1, QString()}, {4, QCborArray()}, {7, QCborArray{QByteArray()}}}
            << QByteArray(R"({"ClassPath": [], "JvmOptions": [""], "LocalJavaHome": ""})");
    // The record's own keys are text, unlike the integer keys around it, and each class path entry
    // is a pair of a size and a fingerprint. The test compares bytes, so the order of the record's
    // keys in the expected map counts too.
    const QByteArray record(R"({"Kind": "AOTCache", "File": "app.aot", "Size": 9150464,
            "Fingerprint": "cb97c7aef4b00042", "JavaVersion": "25.0.3", "JavaRuntimeVersion": "",
            "ClassPath": [[1053, "8fbc07aaf6fd76ec"], [20, "0123456789abcdef"]]})");
    QTest::newRow("a start-up cache's record, as package writes it")
            << QStringList{QStringLiteral("--params"), QStringLiteral("{params}")}
            << QByteArray(R"({"StartupCache": )" + record + "}")
            << QCborMap{{11, QCborMap{{QStringLiteral("Kind"), QStringLiteral("AOTCache")},
                                      {QStringLiteral("File"), QStringLiteral("app.aot")},
                                      {QStringLiteral("Size"), 9150464},
                                      {QStringLiteral("Fingerprint"), QStringLiteral("cb97c7aef4b00042")},
                                      {QStringLiteral("JavaVersion"), QStringLiteral("25.0.3")},
                                      {QStringLiteral("JavaRuntimeVersion"), QString()},
                                      {QStringLiteral("ClassPath"), QCborArray{QCborArray{1053, QStringLiteral("8fbc07aaf6fd76ec")},
                                                                               QCborArray{20, QStringLiteral("0123456789abcdef")}}}}}}
            << QByteArray(R"({"StartupCache": )" + record + "}");
    // With nothing given the map is still written, as the single byte of an empty map with length
    // 1 in the trailer. That is what tells a launcher stamped without parameters from one that was
    // not stamped.
    QTest::newRow("no parameters at all: an empty map")
            << QStringList() << QByteArray() << QCborMap() << QByteArrayLiteral("{}");

    // The entry has to have the same length as the one in markerTextBehindALongMap, which is the
    // map this row expects.
    const QString longEntry(16000, QLatin1Char('a'));
    QTest::newRow("the marker's text as the last value, behind a long map")
            << QStringList{QStringLiteral("--class-path"), longEntry,
                           QStringLiteral("--jvm-arg-prefix"), markerText()}
            << QByteArray() << markerTextBehindALongMap()
            << QJsonDocument(QJsonObject{{QStringLiteral("ClassPath"), QJsonArray{longEntry}},
                                         {QStringLiteral("JvmArgumentPrefixes"), QJsonArray{markerText()}}})
                       .toJson();
    // These two strings must match those in markerTextTwice, which builds the expected map from
    // the same patterns.
    const QString markedEntry = QStringLiteral("lib/%1.jar").arg(markerText());
    const QString markedOption = QStringLiteral("-Dtag=%1").arg(markerText());
    QTest::newRow("the marker's text in a path and in an option")
            << QStringList{QStringLiteral("--class-path"), markedEntry, QStringLiteral("--jvm-option"), markedOption}
            << QByteArray() << markerTextTwice()
            << QJsonDocument(QJsonObject{{QStringLiteral("ClassPath"), QJsonArray{markedEntry}},
                                         {QStringLiteral("JvmOptions"), QJsonArray{markedOption}}})
                       .toJson();
}

void KorvaneDeployTest::stampThenShowGivesEveryKeyBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, params);
    QFETCH(QCborMap, expectedMap);
    QFETCH(QByteArray, expectedJson);

    const QString dir = workDir->path();
    const QString out = dir + QLatin1Char('/') + executableFileName(QStringLiteral("app"));
    if (!params.isNull())
        QVERIFY(writeFile(dir + QLatin1String("/params.json"), params));
    // The common arguments come first and the row's own are appended after expansion, so a row
    // lists only parameters.
    const LauncherRun stamped = runDeploy(
            QStringList{QStringLiteral("stamp"), QStringLiteral("--launcher"), builtLauncherPath(),
                        QStringLiteral("--output"), out}
            + expandArguments(arguments, dir, builtLauncherPath(), out));
    // The error text is compared ahead of the exit status, so when stamping fails the test report
    // shows the tool's message and not just a number.
    QCOMPARE(stamped.standardError, QByteArray());
    QCOMPARE(stamped.exitCode, 0);

    // Only the block differs from the built launcher, and it holds the map with the integer
    // keys in ascending order and the exact CBOR types, zeros, and the trailer.
    const QByteArray image = readFile(out);
    // The size is checked first because the cuts below assume that the block sits at the same
    // offset in both files and that nothing was inserted or lost.
    QCOMPARE(image.size(), builtLauncher().size());
    QCOMPARE(image.left(blockOffset()), builtLauncher().left(blockOffset()));
    QCOMPARE(image.mid(blockOffset() + parameterBlockSize),
             builtLauncher().mid(blockOffset() + parameterBlockSize));
    const QByteArray block = image.mid(blockOffset(), parameterBlockSize);
    // A stream reader decodes one item and stops there, so the zeros and the trailer behind the
    // map are not taken for part of it. The launcher's block is read here without knowing the
    // map's length.
    QCborStreamReader reader(block);
    const QCborValue decoded = QCborValue::fromCbor(reader);
    QCOMPARE(reader.lastError(), QCborError::NoError);
    QVERIFY(decoded.isMap());
    // The notation tells byte strings from text and shows a mismatch in readable form. The
    // comparison after it is the strict one: it also covers the encoding's bytes, the padding, the
    // length and the trailer.
    QCOMPARE(decoded.toDiagnosticNotation(), QCborValue(expectedMap).toDiagnosticNotation());
    QCOMPARE(block, writtenBlock(expectedMap.toCborValue().toCbor()));
    QVERIFY(QFileInfo(out).isExecutable());

    const LauncherRun shown = runDeploy({QStringLiteral("show"), out});
    QCOMPARE(shown.standardError, QByteArray());
    QCOMPARE(shown.exitCode, 0);
    // Comparing parsed objects leaves show free to format its output as it likes. Names, values
    // and the order within arrays still have to match.
    QCOMPARE(jsonObject(shown.standardOutput), jsonObject(expectedJson));

    // What show prints is what stamp reads: stamping it again gives the same block.
    QVERIFY(writeFile(dir + QLatin1String("/shown.json"), shown.standardOutput));
    // The second stamp starts from the built launcher again, since an output of the first would be
    // refused as stamped already.
    const QString again = dir + QLatin1String("/again");
    const LauncherRun restamped = runDeploy(
            {QStringLiteral("stamp"), QStringLiteral("--launcher"), builtLauncherPath(),
             QStringLiteral("--output"), again, QStringLiteral("--params"), dir + QLatin1String("/shown.json")});
    QCOMPARE(restamped.standardError, QByteArray());
    // This catches types that JSON cannot express: show prints JVM options as plain text, and
    // stamp has to turn them back into byte strings for the blocks to be equal.
    QCOMPARE(readFile(again).mid(blockOffset(), parameterBlockSize), block);
}

// This is the upper limit, with no zero byte between the map and the length. The row in
// badStampInputWritesNothing_data that asks for one byte more is its counterpart, so the two
// together fix the limit exactly.
void KorvaneDeployTest::largestEncodingFitsBesideTheTrailer()
{
    const QString name = mainClassEncodingTo(largestEncodingSize);
    const QByteArray encoding = QCborMap{{3, name}}.toCborValue().toCbor();
    // It checks the helper before the tool: with a name of the wrong length the test would pass or
    // fail for a reason that has nothing to do with the limit.
    QCOMPARE(encoding.size(), largestEncodingSize);

    const QString out = workDir->filePath(QStringLiteral("app"));
    const LauncherRun stamped = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"),
                                           builtLauncherPath(), QStringLiteral("--output"), out,
                                           QStringLiteral("--main-class"), name});
    QCOMPARE(stamped.standardError, QByteArray());
    QCOMPARE(readFile(out).mid(blockOffset(), parameterBlockSize), writtenBlock(encoding));

    const LauncherRun shown = runDeploy({QStringLiteral("show"), out});
    QCOMPARE(shown.exitCode, 0);
    // Reading the longest name back whole shows that show does not run on into the length bytes
    // that directly follow the map.
    QCOMPARE(jsonObject(shown.standardOutput).value(QLatin1String("MainClass")).toString(), name);
}

// The rows share the mode and Java home that the test sets itself, and add only what should make
// no difference to the outcome.
void KorvaneDeployTest::stampedLauncherUsesItsParameters_data()
{
    QTest::addColumn<QStringList>("moreArguments");

    QTest::newRow("a local Java home") << QStringList();
    // The launcher decodes its block where it lies; the marker's text in it is just a value.
    QTest::newRow("and the marker's text behind a long map")
            << QStringList{QStringLiteral("--class-path"), QString(16000, QLatin1Char('a')),
                           QStringLiteral("--jvm-arg-prefix"), markerText()};
}

// It runs the stamped program instead of inspecting its bytes. A Java home that does not exist
// makes the launcher stop with a message that names it, so the test needs no installed Java and
// can still tell that the mode and the home were read from the block.
void KorvaneDeployTest::stampedLauncherUsesItsParameters()
{
    QFETCH(QStringList, moreArguments);

    const QString out = workDir->filePath(executableFileName(QStringLiteral("Demo")));
    const LauncherRun stamped = runDeploy(QStringList{QStringLiteral("stamp"), QStringLiteral("--launcher"),
                                                      builtLauncherPath(), QStringLiteral("--output"), out,
                                                      QStringLiteral("--mode"), QStringLiteral("local"),
                                                      QStringLiteral("--java-home"), QStringLiteral("nowhere")}
                                          + moreArguments);
    QCOMPARE(stamped.exitCode, 0);

    const LauncherRun run = runLauncher(out);
    // The relative home "nowhere" is expected below the directory that holds the stamped launcher.
    // The message thus proves both that the value was read and how it was resolved.
    QCOMPARE(run.standardError,
             childLines(QByteArray("Java expected to be installed in ")
                        + QFile::encodeName(workDir->path()) + QByteArray("/nowhere\n")));
    QCOMPARE(run.exitCode, failureExitCode());
}

void KorvaneDeployTest::stampReplacesAnExistingOutputWhole()
{
    // Longer than the launcher, so that a write in place would leave its tail behind.
    const QString out = workDir->filePath(executableFileName(QStringLiteral("app")));
    QVERIFY(writeFile(out, QByteArray(builtLauncher().size() + 4096, 'x')));
    const LauncherRun stamped = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"),
                                           builtLauncherPath(), QStringLiteral("--output"), out,
                                           QStringLiteral("--main-class"), QStringLiteral("a.B")});
    QCOMPARE(stamped.standardError, QByteArray());
    QCOMPARE(stamped.exitCode, 0);

    // The whole expected file is composed from the built launcher, and replace swaps a block for
    // one of equal length, so everything behind it keeps its offset. Any of the 4096 extra bytes
    // left over would make the comparison fail.
    QByteArray expected = builtLauncher();
    expected.replace(blockOffset(), parameterBlockSize,
                     writtenBlock(QCborMap{{3, QStringLiteral("a.B")}}.toCborValue().toCbor()));
    QVERIFY(readFile(out) == expected);
    QVERIFY(QFileInfo(out).isExecutable());
    // The output has to be the only entry, so a helper file that writing needed may not stay
    // behind.
    QCOMPARE(QDir(workDir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{executableFileName(QStringLiteral("app"))});
}

void KorvaneDeployTest::badStampInputWritesNothing_data()
{
    QTest::addColumn<QString>("launcher");   // "built", or a crafted launcher file
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("params");
    // Every one of these has to occur in the single line of the error message. They are fragments,
    // so the rest of the wording can change without touching the tests.
    QTest::addColumn<QStringList>("words");

    // The placeholders stand for paths in a work directory that does not exist yet when the rows
    // are built. The test expands them.
    const QStringList inOut{QStringLiteral("--launcher"), QStringLiteral("{in}"),
                            QStringLiteral("--output"), QStringLiteral("{out}")};
    const QStringList withParams = inOut + QStringList{QStringLiteral("--params"), QStringLiteral("{params}")};
    const QString built = QStringLiteral("built");

    QTest::newRow("launcher missing")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{dir}/nosuch"),
                                    QStringLiteral("--output"), QStringLiteral("{out}")}
            << QByteArray() << QStringList{QStringLiteral("cannot read"), QStringLiteral("nosuch"), QStringLiteral("no such file")};
    // A directory can exist and still not be readable as a file, so it needs its own reason in the
    // message and not the one for a missing file.
    QTest::newRow("launcher is a directory")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{dir}"),
                                    QStringLiteral("--output"), QStringLiteral("{out}")}
            << QByteArray() << QStringList{QStringLiteral("cannot read"), QStringLiteral("directory")};
    QTest::newRow("launcher without the marker")
            << QStringLiteral("no marker") << inOut << QByteArray()
            << QStringList{QStringLiteral("no parameter block marker")};
    // The launcher's bytes are composed in the test, which recognizes the name in the first
    // column. The count in the message shows that all markers are counted and the first is not
    // simply taken.
    QTest::newRow("launcher with the marker three times")
            << QStringLiteral("three markers") << inOut << QByteArray()
            << QStringList{QStringLiteral("marker 3 times")};
    QTest::newRow("launcher that was stamped already")
            << QStringLiteral("stamped") << inOut << QByteArray()
            << QStringList{QStringLiteral("stamped already")};
    // A plain search finds one marker here, with zeros behind it, which looks like a block that is
    // still to be written. The message has to say that the launcher was stamped, or a second stamp
    // would write into the middle of the first one's map.
    QTest::newRow("launcher stamped with the marker's text behind a long map")
            << QStringLiteral("stamped, the marker's text behind a long map") << inOut << QByteArray()
            << QStringList{QStringLiteral("stamped already")};
    // Here a plain search finds two markers. The launcher still has to be reported as stamped and
    // not as one with the marker 2 times.
    QTest::newRow("launcher stamped with the marker's text twice")
            << QStringLiteral("stamped, the marker's text twice") << inOut << QByteArray()
            << QStringList{QStringLiteral("stamped already")};
    // Only 100 bytes follow the marker, so a block written there would reach past the end of the
    // file.
    QTest::newRow("launcher file ends inside the block")
            << QStringLiteral("cut off") << inOut << QByteArray()
            << QStringList{QStringLiteral("ends inside its parameter block")};

    const QString longEntry(20000, QLatin1Char('a'));
    // The encoding has 20006 bytes: 20000 of text, three for the text's header and one each for
    // the map, the key and the array. The message has to name this size, the 16372 bytes that are
    // available and the 16401 of the block, which differ by the 29 of the trailer.
    const qsizetype longSize = QCborMap{{4, QCborArray{longEntry}}}.toCborValue().toCbor().size();
    QTest::newRow("encoding over the block's size")
            << built << inOut + QStringList{QStringLiteral("--class-path"), longEntry} << QByteArray()
            << QStringList{QString::number(longSize) + QLatin1String(" bytes"), QStringLiteral("16372"), QStringLiteral("16401")};
    // The map would fit in the block itself but leave only 28 bytes for a trailer of 29. Checking
    // against the block's size alone would let it through.
    QTest::newRow("encoding one byte over what fits beside the trailer")
            << built << inOut + QStringList{QStringLiteral("--main-class"), mainClassEncodingTo(largestEncodingSize + 1)}
            << QByteArray() << QStringList{QString::number(largestEncodingSize + 1) + QLatin1String(" bytes")};

    // The array opened on the third line is not closed, which shows only at the brace on the
    // fourth. The row fixes the line number and leaves the column after the colon open.
    QTest::newRow("malformed JSON")
            << built << withParams << QByteArrayLiteral("{\n  \"MainClass\": \"a.B\",\n  \"ClassPath\": [\"x\"\n}")
            << QStringList{QStringLiteral("params.json"), QStringLiteral("malformed JSON at 4:")};
    QTest::newRow("JSON that is not an object")
            << built << withParams << QByteArrayLiteral("[\"a.B\"]") << QStringList{QStringLiteral("JSON object")};
    // A misspelled key is an error and is not skipped, since the launcher would otherwise be
    // stamped without the main class that the user meant to set.
    QTest::newRow("unknown key")
            << built << withParams << QByteArray(R"({"MainKlass": "a.B"})")
            << QStringList{QStringLiteral("params.json"), QStringLiteral("unknown key \"MainKlass\"")};
    QTest::newRow("parameter file missing")
            << built << inOut + QStringList{QStringLiteral("--params"), QStringLiteral("{dir}/nosuch.json")}
            << QByteArray() << QStringList{QStringLiteral("cannot read"), QStringLiteral("nosuch.json")};

    // Each entry becomes a row that expects the file's name, the key and the type or range that
    // the key allows. A new parameter can be covered by adding one line here.
    const struct {
        const char *row;
        QByteArray json;
        const char *key;
        const char *expected;
    } wrongTypes[] = {
        {"main class a number", R"({"MainClass": 3})", "MainClass", "a string"},
        {"class path a string", R"({"ClassPath": "app.jar"})", "ClassPath", "an array of strings"},
        {"JVM option a number", R"({"JvmOptions": ["-Xmx1g", 5]})", "JvmOptions", "an array of strings"},
        {"Java version as text", R"({"MinimumJavaVersion": "17"})", "MinimumJavaVersion", "an integer"},
        {"Java version a fraction", R"({"MinimumJavaVersion": 17.5})", "MinimumJavaVersion", "an integer"},
        {"Java version negative", R"({"MinimumJavaVersion": -1})", "MinimumJavaVersion", "0 or more"},
        {"mode of an unknown name", R"({"JvmLocationMode": "Local"})", "JvmLocationMode", "\"LocalJava\""},
        {"JNI version over 32 bits", R"({"MinimumJNIVersion": 4294967296})", "MinimumJNIVersion", "0xFFFFFFFF"},
        {"JNI version text that is no number", R"({"MinimumJNIVersion": "1.8"})", "MinimumJNIVersion", "an integer"},
        {"mode 2, which finds no Java", R"({"JvmLocationMode": 2})", "JvmLocationMode", "\"LocalJava\" or \"InstalledJava\""},
        {"mode -1", R"({"JvmLocationMode": -1})", "JvmLocationMode", "(or 1 or 0)"},
        {"user options as a number", R"({"UserOptions": 0})", "UserOptions", "true or false"},
        {"user options as text", R"({"UserOptions": "off"})", "UserOptions", "true or false"},
        {"a start-up cache's record that is no object", R"({"StartupCache": ["app.aot"]})", "StartupCache", "an object as package writes it"},
    };
    // The quotes around the key are part of the expected text, so the message has to name exactly
    // this key as the one that "must be" something else.
    for (const auto &wrongType : wrongTypes) {
        QTest::newRow(wrongType.row)
                << built << withParams << wrongType.json
                << QStringList{QStringLiteral("params.json"),
                               QStringLiteral("\"%1\" must be").arg(QLatin1String(wrongType.key)),
                               QLatin1String(wrongType.expected)};
    }

    // A record the launcher would not read whole: it would start without the cache.
    const QByteArray goodRecord(R"("File": "app.aot", "Size": 1, "Fingerprint": "", "JavaVersion": "25", "JavaRuntimeVersion": "")");
    // The shared part of the record is complete and valid, so the kind is the only thing that can
    // be refused. The same holds for the rows after it that use goodRecord.
    QTest::newRow("a start-up cache of an unknown kind")
            << built << withParams << QByteArray(R"({"StartupCache": {"Kind": "CRaC", "ClassPath": [], )" + goodRecord + "}}")
            << QStringList{QStringLiteral("params.json"),
                           QStringLiteral("\"StartupCache\": its \"Kind\" must be \"AOTCache\" or \"DynamicArchive\"")};
    QTest::newRow("a start-up cache's record with a key of another writer")
            << built << withParams
            << QByteArray(R"({"StartupCache": {"Kind": "AOTCache", "ClassPath": [], "Extra": 1, )" + goodRecord + "}}")
            << QStringList{QStringLiteral("\"StartupCache\": it holds the unknown key \"Extra\"")};
    // The inner array has a size but no fingerprint, so a check that only asks for an array of
    // arrays would not be enough.
    QTest::newRow("a start-up cache's class path entry that is no pair")
            << built << withParams << QByteArray(R"({"StartupCache": {"Kind": "AOTCache", "ClassPath": [[1]], )" + goodRecord + "}}")
            << QStringList{QStringLiteral("\"StartupCache\": its \"ClassPath\" must be an array of [size, fingerprint] pairs")};
    // The record is written out in full because goodRecord already has a Size, and a second one in
    // the same object would be a duplicate key.
    QTest::newRow("a start-up cache's size that is no integer")
            << built << withParams
            << QByteArray(R"({"StartupCache": {"Kind": "AOTCache", "ClassPath": [], "Size": 1.5, "File": "app.aot", "Fingerprint": "", "JavaVersion": "25", "JavaRuntimeVersion": ""}})")
            << QStringList{QStringLiteral("\"StartupCache\": its \"Size\" must be an integer of 0 or more")};

    // The launcher would take each of these only up to the zero: another class, another home.
    const struct {
        const char *row;
        QByteArray json;
        const char *key;
    } zeroCharacters[] = {
        {"main class with a zero character", R"({"MainClass": "app.Main\u0000.Other"})", "MainClass"},
        {"Java home with a zero character", R"({"LocalJavaHome": "jre\u0000/x"})", "LocalJavaHome"},
        {"class path entry with a zero character", R"({"ClassPath": ["a.jar", "b\u0000.jar"]})", "ClassPath"},
        {"prefix with a zero character", R"({"JvmArgumentPrefixes": ["-D\u0000"]})", "JvmArgumentPrefixes"},
        {"JVM option with a zero character", R"({"JvmOptions": ["-Xmx1g\u0000-Xmx2g"]})", "JvmOptions"},
        {"start-up cache file with a zero character", R"({"StartupCache": {"File": "app.aot\u0000x"}})", "StartupCache"},
    };
    // The start-up cache entry is an incomplete record, holding only File. The expected message is
    // still the one about the zero character, so that check must not be hidden behind one for
    // missing keys.
    for (const auto &zeroCharacter : zeroCharacters) {
        QTest::newRow(zeroCharacter.row)
                << built << withParams << zeroCharacter.json
                << QStringList{QStringLiteral("params.json"),
                               QStringLiteral("\"%1\" must not hold a zero character").arg(QLatin1String(zeroCharacter.key))};
    }

    // Read to the end, these would never end, or end only after all the memory is used.
    QTest::newRow("launcher over 512 MiB")
            << QStringLiteral("huge") << QStringList{QStringLiteral("--launcher"), QStringLiteral("{dir}/huge"),
                                                     QStringLiteral("--output"), QStringLiteral("{out}")}
            << QByteArray() << QStringList{QStringLiteral("huge"), QStringLiteral("513 MiB"), QStringLiteral("512 MiB")};
#ifdef Q_OS_UNIX
    // Nothing writes to this pipe, so merely opening it for reading would block. The tool has to
    // look at the kind of file before it opens it that way.
    QTest::newRow("launcher is a pipe")
            << QStringLiteral("pipe") << QStringList{QStringLiteral("--launcher"), QStringLiteral("{dir}/pipe"),
                                                     QStringLiteral("--output"), QStringLiteral("{out}")}
            << QByteArray() << QStringList{QStringLiteral("pipe"), QStringLiteral("not a regular file")};
    // The regular file check has to cover the parameter file as well as the launcher, and the
    // device is used where it is, without a file in the work directory.
    QTest::newRow("parameter file is a device that never ends")
            << built << inOut + QStringList{QStringLiteral("--params"), QStringLiteral("/dev/zero")}
            << QByteArray() << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")};
#endif

    // For flags the message quotes the flag with its value, where for JSON it names the file and
    // the key.
    QTest::newRow("mode flag of an unknown name")
            << built << inOut + QStringList{QStringLiteral("--mode"), QStringLiteral("sideways")}
            << QByteArray() << QStringList{QStringLiteral("--mode sideways"), QStringLiteral("local or installed")};
    // The value is echoed; the message stays one line.
    QTest::newRow("mode flag holding a line break")
            << built << inOut + QStringList{QStringLiteral("--mode"), QStringLiteral("local\ninstalled")}
            << QByteArray() << QStringList{QStringLiteral("--mode local\\ninstalled"), QStringLiteral("local or installed")};
    // The message has to hold both the flag as typed and the parameter's JSON name.
    QTest::newRow("Java version flag that is no number")
            << built << inOut + QStringList{QStringLiteral("--min-java"), QStringLiteral("seventeen")}
            << QByteArray() << QStringList{QStringLiteral("--min-java seventeen"), QStringLiteral("MinimumJavaVersion")};
    QTest::newRow("JNI version flag that is no number")
            << built << inOut + QStringList{QStringLiteral("--jni-version"), QStringLiteral("0xZZ")}
            << QByteArray() << QStringList{QStringLiteral("--jni-version 0xZZ"), QStringLiteral("MinimumJNIVersion")};
    // The flag takes on and off while the JSON takes true and false. The word false is refused
    // here so that the two notations do not mix.
    QTest::newRow("user options flag neither on nor off")
            << built << inOut + QStringList{QStringLiteral("--user-options"), QStringLiteral("false")}
            << QByteArray() << QStringList{QStringLiteral("--user-options false"), QStringLiteral("on or off")};
    // An error in usage also has to point to the command's own help.
    QTest::newRow("unknown flag")
            << built << inOut + QStringList{QStringLiteral("--frobnicate")} << QByteArray()
            << QStringList{QStringLiteral("frobnicate"), QStringLiteral("stamp --help")};
    QTest::newRow("no output given")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{in}")} << QByteArray()
            << QStringList{QStringLiteral("--output OUT")};
    // The test creates {dir}/out as a directory for the outputs, so this path exists and cannot be
    // replaced by a file.
    QTest::newRow("output is a directory")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{in}"),
                                    QStringLiteral("--output"), QStringLiteral("{dir}/out")}
            << QByteArray() << QStringList{QStringLiteral("cannot write"), QStringLiteral("directory")};
    // The missing directory must not be created on the way. The test checks at its end that
    // {dir}/nosuch still does not exist.
    QTest::newRow("output in a missing directory")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{in}"),
                                    QStringLiteral("--output"), QStringLiteral("{dir}/nosuch/app")}
            << QByteArray() << QStringList{QStringLiteral("cannot write"), QStringLiteral("nosuch/app")};
    // The path leads through the output directory and back to the launcher, so its text differs
    // from that of {in}. Comparing the two arguments as strings would miss that they are one file.
    QTest::newRow("output is the launcher itself")
            << built << QStringList{QStringLiteral("--launcher"), QStringLiteral("{in}"),
                                    QStringLiteral("--output"), QStringLiteral("{dir}/out/../in")}
            << QByteArray() << QStringList{QStringLiteral("launcher itself")};
}

void KorvaneDeployTest::badStampInputWritesNothing()
{
    QFETCH(QString, launcher);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, params);
    QFETCH(QStringList, words);

    const QString dir = workDir->path();
    const QString in = dir + QLatin1String("/in");
    const QString outDir = dir + QLatin1String("/out");
    const QString out = outDir + QLatin1String("/app");
    // Outputs get a directory of their own. Its listing then shows just what stamp left there,
    // without the launcher and the parameter file beside it.
    QVERIFY(QDir(dir).mkdir(QStringLiteral("out")));
    if (!params.isNull())
        QVERIFY(writeFile(dir + QLatin1String("/params.json"), params));

    QByteArray launcherBytes = builtLauncher();
    const QByteArray marker = parameterBlockMarker();
    // A name that none of these branches knows, such as "built", "huge" or "pipe", leaves the
    // built launcher in place. The stamped images are composed with writtenBlock and not made by
    // running the tool, so these rows do not depend on stamp working.
    if (launcher == QLatin1String("no marker"))
        launcherBytes = QByteArray(parameterBlockSize * 2, '\x7f');
    else if (launcher == QLatin1String("three markers"))
        launcherBytes = marker + QByteArray(parameterBlockSize, '\0') + marker + marker + QByteArray(parameterBlockSize, '\0');
    else if (launcher == QLatin1String("cut off"))
        launcherBytes = QByteArray(64, '\x7f') + marker + QByteArray(100, '\0');
    else if (launcher == QLatin1String("stamped"))
        launcherBytes.replace(blockOffset(), parameterBlockSize, writtenBlock(QCborMap().toCborValue().toCbor()));
    else if (launcher == QLatin1String("stamped, the marker's text behind a long map"))
        launcherBytes.replace(blockOffset(), parameterBlockSize,
                              writtenBlock(markerTextBehindALongMap().toCborValue().toCbor()));
    else if (launcher == QLatin1String("stamped, the marker's text twice"))
        launcherBytes.replace(blockOffset(), parameterBlockSize, writtenBlock(markerTextTwice().toCborValue().toCbor()));
    QVERIFY(writeFile(in, launcherBytes));
    if (launcher == QLatin1String("huge")) {
        // Sparse: its size is what counts, not its bytes.
        QFile huge(dir + QLatin1String("/huge"));
        // Resizing an empty file sets its length without writing 513 MiB. It is one MiB over the
        // limit, and the message has to name both numbers.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(513) << 20));
    } else if (launcher == QLatin1String("pipe")) {
        // The pipe is made by the system's mkfifo program. A status other than 0 ends the test
        // here, before the tool could complain about a missing file instead.
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {dir + QLatin1String("/pipe")}), 0);
    }

    // Once with no output yet, once with an output from an earlier stamp that must survive.
    const QByteArray earlierOutput = QByteArrayLiteral("an earlier output");
    for (const bool outputExisted : {false, true}) {
        if (outputExisted)
            QVERIFY(writeFile(out, earlierOutput));
        // The arguments are expanded anew in each pass. Both passes use the same input files,
        // which a failed stamp may not have changed.
        const LauncherRun run = runDeploy(QStringList{QStringLiteral("stamp")}
                                          + expandArguments(arguments, dir, in, out));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.standardOutput, QByteArray());
        const QString message = QString::fromUtf8(run.standardError);
        // The three conditions together mean exactly one line: the prefix at the start, a line
        // break at the end and no other in between. The row whose flag value holds a line break
        // depends on it being printed as \n.
        QVERIFY2(message.startsWith(QLatin1String("korvane-deploy: ")) && message.endsWith(QLatin1Char('\n'))
                         && message.count(QLatin1Char('\n')) == 1,
                 qPrintable(message));
        for (const QString &word : words)
            QVERIFY2(message.contains(word), qPrintable(QStringLiteral("\"%1\" not in: %2").arg(word, message)));

        // The launcher must come through unharmed, above all in the row where the output is a
        // second spelling of it.
        QVERIFY(readFile(in) == launcherBytes);
        const QStringList expectedEntries = outputExisted ? QStringList{QStringLiteral("app")} : QStringList();
        // Hidden entries are listed too, because a temporary file whose name starts with a dot
        // would otherwise go unnoticed. In the first pass nothing may be there, and in the second
        // only the earlier output.
        QCOMPARE(QDir(outDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), expectedEntries);
        if (outputExisted)
            QCOMPARE(readFile(out), earlierOutput);
        // Several rows use this name, as a missing launcher or as a missing directory for the
        // output. For the others the check holds trivially.
        QVERIFY(!QFileInfo::exists(dir + QLatin1String("/nosuch")));
    }
}

// An output that is a link to a file of the user's: the file is not replaced by the program.
void KorvaneDeployTest::stampNeverWritesThroughALink()
{
#ifdef Q_OS_WIN
    // QSKIP returns from the function, so nothing after it runs on Windows.
    QSKIP("Qt makes a shortcut file of a link on Windows, not a link");
#endif
    const QString dir = workDir->path();
    const QString in = dir + QLatin1String("/in");
    const QString precious = dir + QLatin1String("/precious");
    const QString out = dir + QLatin1String("/app");
    QVERIFY(writeFile(in, builtLauncher()));
    QVERIFY(writeFile(precious, "the user's own"));
    // The first argument is the existing file and the second the link to create. The link is
    // valid, so writing through it would work and would change the user's file.
    QVERIFY(QFile::link(precious, out));

    const LauncherRun run = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"), in, QStringLiteral("--output"), out,
                                       QStringLiteral("--main-class"), QStringLiteral("a.Main")});

    // The main class is valid and the launcher is usable, so the link is the only reason to fail.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardError, "korvane-deploy: cannot write " + out.toLocal8Bit()
                                        + ": it is a link, which is not written through; remove it first\n");
    QCOMPARE(readFile(precious), QByteArray("the user's own"));
    // Replacing the link by a regular file would keep the user's file intact and still lose the
    // link, so its kind is checked as well.
    QVERIFY(QFileInfo(out).isSymbolicLink());
}

void KorvaneDeployTest::stampRefusesTheLauncherUnderAnotherName_data()
{
    // The value selects how the test builds the second name. The two spellings that exist only on
    // Windows are compiled only there, in the rows and in the test alike.
    QTest::addColumn<QString>("spelling");

    QTest::newRow("a hard link") << QStringLiteral("hard link");
#ifdef Q_OS_WIN
    QTest::newRow("other letter case") << QStringLiteral("letter case");
    QTest::newRow("the short name") << QStringLiteral("short name");
#endif
}

// Names cannot tell that the output is the launcher: written there, the stamped copy would
// replace the launcher that it was made from.
void KorvaneDeployTest::stampRefusesTheLauncherUnderAnotherName()
{
    QFETCH(QString, spelling);
    const QString dir = workDir->path();
    // The name suits all rows: it has capital and small letters to swap, and with its space and
    // more than eight characters it is no valid 8.3 name, so a short name has to differ from it.
    const QString launcher = dir + QLatin1Char('/') + executableFileName(QStringLiteral("Launcher Program"));
    QVERIFY(writeFile(launcher, builtLauncher()));
    QString output;
    if (spelling == QLatin1String("hard link")) {
        // A hard link has no target to resolve, and making the path canonical does not lead back
        // to the launcher. Only the identity of the file itself shows that both names are one.
        output = dir + QLatin1String("/linked");
        QVERIFY(makeHardLink(launcher, output));
#ifdef Q_OS_WIN
    } else if (spelling == QLatin1String("letter case")) {
        output = QDir::toNativeSeparators(dir + QLatin1Char('/') + executableFileName(QStringLiteral("LAUNCHER program")));
    } else if (spelling == QLatin1String("short name")) {
        output = shortPathOf(launcher);
        // Whether short names are made is a setting of the file system, so without one the row is
        // skipped and does not fail.
        if (output.isEmpty())
            QSKIP("the file system gave the launcher no short name");
#endif
    }
    const LauncherRun run = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"), launcher,
                                       QStringLiteral("--output"), output,
                                       QStringLiteral("--main-class"), QStringLiteral("a.B")});

    // The message quotes the output as the user spelled it and not the launcher's other name.
    QCOMPARE(run.standardError, childLines("korvane-deploy: the output " + output.toLocal8Bit()
                                           + " is the launcher itself, which stamp never changes\n"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(readFile(launcher) == builtLauncher());
}

void KorvaneDeployTest::writeFailureNamesTheSystemsReason()
{
#ifdef Q_OS_UNIX
    // A file size limit below the launcher's makes the write fail the way a full disk does,
    // part-way through, without filling a disk.
    const QString out = workDir->filePath(QStringLiteral("app"));
    QProcess deploy;
    // The function runs in the child process between the fork and the start of the program, so the
    // limit and the signal setting apply to the tool and not to the test itself. By default
    // SIGXFSZ ends a process that exceeds its file size limit. Ignored, which carries over to the
    // started program, it lets the write fail with an error that the tool can report.
    deploy.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are 65536 bytes. The test needs a launcher larger than
        // that, or the write would succeed.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    deploy.start(deployPath(), {QStringLiteral("stamp"), QStringLiteral("--launcher"), builtLauncherPath(),
                                QStringLiteral("--output"), out, QStringLiteral("--main-class"), QStringLiteral("a.B")});
    QVERIFY(deploy.waitForFinished());
    QCOMPARE(deploy.exitCode(), 1);
    // The expected reason comes from strerror for EFBIG, so the system's own wording is used and
    // none is fixed here.
    QCOMPARE(QString::fromLocal8Bit(deploy.readAllStandardError()),
             QStringLiteral("korvane-deploy: cannot write %1: %2\n").arg(out, QString::fromLocal8Bit(std::strerror(EFBIG))));
    // The 64 KiB that could still be written must be gone again, under the output's name and under
    // any temporary one, hidden or not.
    QCOMPARE(QDir(workDir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
#else
    QSKIP("no way to make a write fail part-way here without a full disk");
#endif
}

// Status 2 is kept for a launcher that is sound but was not stamped, so a script can tell it from
// the failures, which give 1.
void KorvaneDeployTest::showReportsBlocksItCannotPrint_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");

    QTest::newRow("launcher as built") << QStringLiteral("built") << 2 << QStringLiteral("the parameter block was never written");
    QTest::newRow("file missing") << QStringLiteral("missing") << 1 << QStringLiteral("no such file");
    QTest::newRow("block written by another writer, without the trailer")
            << QStringLiteral("other writer") << 1 << QStringLiteral("no parameter block written by korvane-deploy");
    // The trailer's text alone is not enough for show to accept a block: its length has to agree
    // with the map in front of it as well.
    QTest::newRow("trailer recording a wrong length")
            << QStringLiteral("wrong length") << 1 << QStringLiteral("no parameter block written by korvane-deploy");
    QTest::newRow("trailer behind a block that is no map")
            << QStringLiteral("no map") << 1 << QStringLiteral("no parameter block written by korvane-deploy");
    // This count includes a second marker at the very end of the file with no block behind it.
    QTest::newRow("marker twice") << QStringLiteral("two markers") << 1 << QStringLiteral("marker 2 times");
    QTest::newRow("a file over 512 MiB") << QStringLiteral("huge") << 1 << QStringLiteral("over the limit of 512 MiB");
#ifdef Q_OS_UNIX
    QTest::newRow("a device that never ends") << QStringLiteral("/dev/zero") << 1 << QStringLiteral("not a regular file");
    QTest::newRow("a pipe") << QStringLiteral("pipe") << 1 << QStringLiteral("not a regular file");
#endif
}

void KorvaneDeployTest::showReportsBlocksItCannotPrint()
{
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, words);

    // The map encodes to 6 bytes: one for the map, one for the key and four for the text a.B with
    // its header. The cases below build on this number.
    const QByteArray encoding = QCborMap{{3, QStringLiteral("a.B")}}.toCborValue().toCbor();
    QByteArray image = builtLauncher();
    if (file == QLatin1String("other writer")) {
        // Only the first 6 bytes of the block are replaced, which destroys the start of the
        // marker. The rest stays as built, so the result has neither a whole marker at that place
        // nor a trailer.
        image.replace(blockOffset(), encoding.size(), encoding);
    } else if (file == QLatin1String("wrong length")) {
        QByteArray block = writtenBlock(encoding);
        // This index is the last and least significant of the four length bytes. It changes from 6
        // to 7 while the map and the trailer's text stay correct, so only a comparison of the
        // length with the map can find it.
        block[largestEncodingSize + 3] = char(encoding.size() + 1);
        image.replace(blockOffset(), parameterBlockSize, block);
    } else if (file == QLatin1String("no map")) {
        // The block is correct in layout, and the length matches the 4 bytes of the encoded text.
        // What is wrong is that the item is a string and not a map.
        const QByteArray text = QCborValue(QStringLiteral("a.B")).toCbor();
        image.replace(blockOffset(), parameterBlockSize, writtenBlock(text));
    } else if (file == QLatin1String("two markers")) {
        image = parameterBlockMarker() + QByteArray(parameterBlockSize, '\0') + parameterBlockMarker();
    }
    QString path = workDir->filePath(QStringLiteral("app"));
    if (file == QLatin1String("huge")) {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(513) << 20));
    } else if (file == QLatin1String("pipe")) {
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    } else if (file.startsWith(QLatin1Char('/'))) {
        // An absolute name such as /dev/zero is used as it is and nothing is written to it. For
        // "missing" no file is created, and every other name ends with the image being written to
        // the path.
        path = file;
    } else if (file != QLatin1String("missing")) {
        QVERIFY(writeFile(path, image));
    }

    const LauncherRun run = runDeploy({QStringLiteral("show"), path});
    QCOMPARE(run.exitCode, exitCode);
    // Standard output has to stay empty on failure, so that a caller who saves it gets no partial
    // JSON.
    QCOMPARE(run.standardOutput, QByteArray());
    const QString message = QString::fromUtf8(run.standardError);
    QVERIFY2(message.startsWith(QLatin1String("korvane-deploy: ")) && message.contains(words)
                     && message.count(QLatin1Char('\n')) == 1,
             qPrintable(message));
}

void KorvaneDeployTest::showPrintsValuesAnotherWriterPutIn()
{
    // stamp never writes these; a block holding them is composed here in stamp's layout.
    const QCborMap foreign{
        {0, 7},
        {3, 42},
        {7, QCborArray{QByteArrayLiteral("-Xss1m"), QByteArrayLiteral("\xff\xfe"), QStringLiteral("-Dtext")}},
        {10, QStringLiteral("ten")},
        {99, QStringLiteral("ninety-nine")},
        {QStringLiteral("3"), QStringLiteral("text key")},
    };
    // The block gets the layout and the trailer of stamp, because show refuses a block without
    // them before it looks at any value.
    QByteArray image = builtLauncher();
    image.replace(blockOffset(), parameterBlockSize, writtenBlock(foreign.toCborValue().toCbor()));
    const QString path = workDir->filePath(QStringLiteral("app"));
    QVERIFY(writeFile(path, image));

    const LauncherRun run = runDeploy({QStringLiteral("show"), path});
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // Byte strings that are not UTF-8 come out as Qt writes them, in base64url.
    const QByteArray expected = R"({
        "JvmLocationMode": 7,
        "MainClass": 42,
        "JvmOptions": ["-Xss1m", "__4", "-Dtext"],
        "UserOptions": "ten",
        "99": "ninety-nine",
        "\"3\"": "text key"
    })";
    // Values of an unexpected type are printed as they are and do not cause an error. The bytes ff
    // fe are the 16 bits that base64url writes as __4, with no padding. An integer key without a
    // name becomes its number, here 99, while the text key 3 keeps its quotes, so it cannot be
    // confused with the integer key 3, which is MainClass.
    QCOMPARE(jsonObject(run.standardOutput), jsonObject(expected));
}

// The words are samples from each help text, such as a flag, a JSON key or a section title. They
// show that the right text was printed without fixing all of it.
void KorvaneDeployTest::helpForTheToolAndEachCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("tool") << QStringList{QStringLiteral("--help")}
                          << QStringList{QStringLiteral("Usage: korvane-deploy COMMAND"), QStringLiteral("stamp"), QStringLiteral("show"),
                                         QStringLiteral("package")};
    QTest::newRow("stamp") << QStringList{QStringLiteral("stamp"), QStringLiteral("--help")}
                           << QStringList{QStringLiteral("Usage: korvane-deploy stamp"), QStringLiteral("--jni-version"),
                                          QStringLiteral("\"JvmArgumentPrefixes\""), QStringLiteral("zero bytes")};
    QTest::newRow("package") << QStringList{QStringLiteral("package"), QStringLiteral("--help")}
                             << QStringList{QStringLiteral("Usage: korvane-deploy package"), QStringLiteral("--training-args"),
                                            QStringLiteral("--dll-path"), QStringLiteral("AOT cache")};
    // This row uses the short form -h, where the others use --help.
    QTest::newRow("show") << QStringList{QStringLiteral("show"), QStringLiteral("-h")}
                          << QStringList{QStringLiteral("Usage: korvane-deploy show FILE"), QStringLiteral("trailer"),
                                         QStringLiteral("Exit status")};
}

void KorvaneDeployTest::helpForTheToolAndEachCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);

    const LauncherRun run = runDeploy(arguments);
    // Help that was asked for is a normal result: it goes to standard output with status 0, while
    // usage errors go to standard error with 1.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    for (const QString &word : words)
        QVERIFY2(run.standardOutput.contains(word.toUtf8()), qPrintable(word));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// included after it holds the meta-object code of the test class, which has to be compiled
// together with the class because the class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(KorvaneDeployTest)
#include "tst_korvanedeploy.moc"
