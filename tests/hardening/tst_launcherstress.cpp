// The launcher as a process on the real JVM, under load and on awkward input: ten thousand
// arguments, a parameter block filled to its last byte, and a Java home and class path whose
// names hold spaces and characters beyond ASCII.

#include "deployfixture.h"
#include "jvmfixture.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString printArguments = QStringLiteral("fixture.PrintArguments");

// Parameters for a run of PrintArguments on the real JVM.
QCborMap printArgumentsParameters(const QString &javaHome, const QString &classes)
{
    return QCborMap{{0, 1}, {1, javaHome}, {3, printArguments}, {4, QCborArray{classes}}};
}

// What PrintArguments prints for one argument: its code points in hexadecimal.
QByteArray printedArgument(const QString &argument)
{
    QByteArray line = "[";
    for (const char32_t codePoint : argument.toUcs4())
        line += ' ' + QByteArray::number(quint32(codePoint), 16);
    return line + " ]\n";
}

// A map whose encoding is exactly `size` bytes: a padding JVM option grown to fit, whose
// value PrintArguments prints, so that the run shows the block was read to its last byte.
QCborMap parametersEncodingTo(qsizetype size)
{
    const auto withPadding = [](qsizetype padding) {
        QCborMap parameters = printArgumentsParameters(realJavaHome(), fixtureClassesDirectory());
        parameters.insert(7, QCborArray{QByteArrayLiteral("-Dfixture.show=hardening.padding"),
                                        "-Dhardening.padding=" + QByteArray(padding, 'p')});
        return parameters;
    };
    // Between 256 and 65535 bytes a byte string's head has one size, so the length of the
    // encoding grows with the padding byte for byte.
    const qsizetype base = encodeParameters(withPadding(1000)).size() - 1000;
    return withPadding(size - base);
}

// The same parameters in the JSON form that korvane-deploy stamp reads.
QByteArray parametersAsJson(const QCborMap &parameters)
{
    QJsonArray options;
    for (const QCborValue option : parameters.value(7).toArray())
        options.append(QString::fromUtf8(option.toByteArray()));
    const QJsonObject object{
        {QStringLiteral("JvmLocationMode"), QStringLiteral("LocalJava")},
        {QStringLiteral("LocalJavaHome"), parameters.value(1).toString()},
        {QStringLiteral("MainClass"), parameters.value(3).toString()},
        {QStringLiteral("ClassPath"), QJsonArray{parameters.value(4).toArray().at(0).toString()}},
        {QStringLiteral("JvmOptions"), options}};
    return QJsonDocument(object).toJson();
}

struct ToolRun
{
    int exitCode = -1;
    QByteArray standardError;
};

ToolRun stampWithTool(const QString &paramsFile, const QString &output)
{
    QProcess tool;
    tool.start(deployPath(), {QStringLiteral("stamp"), QStringLiteral("--launcher"), builtLauncherPath(),
                            QStringLiteral("--output"), output, QStringLiteral("--params"), paramsFile});
    if (!tool.waitForFinished(60000))
        return {};
    return {tool.exitCode(), tool.readAllStandardError()};
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace

class TestLauncherStress : public QObject
{
    Q_OBJECT

private slots:
    void tenThousandArgumentsArriveInOrder();
    void blockFilledByTheTool();
    void blockFilledToItsLastByte_data();
    void blockFilledToItsLastByte();
    void javaHomeWithSpacesAndNonAscii();
};

void TestLauncherStress::tenThousandArgumentsArriveInOrder()
{
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString launcher = directory.filePath(QStringLiteral("Stress"));
    QCborMap parameters = printArgumentsParameters(realJavaHome(), fixtureClassesDirectory());
    parameters.insert(7, QCborArray{QByteArrayLiteral("-Dfixture.show=hardening.a0,hardening.a9990")});
    parameters.insert(9, QCborArray{QStringLiteral("-Dhardening.")});
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    // Every tenth argument goes to the JVM as a property; the rest, empty ones among them,
    // reach main in their order.
    QStringList arguments;
    QByteArray expected;
    for (int i = 0; i < 10000; ++i) {
        const QString number = QString::number(i);
        if (i % 10 == 0) {
            arguments.append(QStringLiteral("-Dhardening.a%1=%1").arg(number));
            continue;
        }
        arguments.append(i % 10 == 5 ? QString() : QStringLiteral("argument %1").arg(number));
        expected += printedArgument(arguments.last());
    }
    expected = "arguments: 9000\n" + expected + "hardening.a0=0\nhardening.a9990=9990\n";

    LauncherStart start;
    start.arguments = arguments;
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, expected);
}

void TestLauncherStress::blockFilledByTheTool()
{
    // korvane-deploy keeps the block's last 29 bytes for its trailer, so its largest map is
    // 16372 bytes; the launcher reads that map whole, and the tool refuses one byte more.
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString params = directory.filePath(QStringLiteral("params.json"));
    const QString launcher = directory.filePath(QStringLiteral("Full"));

    const QCborMap largest = parametersEncodingTo(16372);
    QCOMPARE(encodeParameters(largest).size(), 16372);
    QVERIFY(writeFile(params, parametersAsJson(largest)));
    const ToolRun accepted = stampWithTool(params, launcher);
    QCOMPARE(accepted.standardError, QByteArray());
    QCOMPARE(accepted.exitCode, 0);
    const LauncherRun run = runLauncher(launcher);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArray padding = largest.value(7).toArray().at(1).toByteArray().mid(int(qstrlen("-Dhardening.padding=")));
    QCOMPARE(run.standardOutput, "arguments: 0\nhardening.padding=" + padding + '\n');

    const QString refusedLauncher = directory.filePath(QStringLiteral("TooFull"));
    QVERIFY(writeFile(params, parametersAsJson(parametersEncodingTo(16373))));
    const ToolRun refused = stampWithTool(params, refusedLauncher);
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.standardError,
             QByteArrayLiteral("korvane-deploy: the parameters encode to 16373 bytes, over the limit "
                               "of 16372 (the 16401-byte block less the 29-byte trailer)\n"));
    QVERIFY(!QFileInfo::exists(refusedLauncher));
}

void TestLauncherStress::blockFilledToItsLastByte_data()
{
    QTest::addColumn<qsizetype>("encodingSize");
    QTest::addColumn<QByteArray>("expectedError");
    QTest::newRow("a map of exactly 16401 bytes") << qsizetype(16401) << QByteArray();
    // The writer can put only the part that fits; its end is missing.
    QTest::newRow("a map one byte longer, cut off at the block's end") << qsizetype(16402)
            << "Error while loading runtime parameters: "
                       + QCborError{QCborError::EndOfFile}.toString().toLocal8Bit() + '\n';
}

void TestLauncherStress::blockFilledToItsLastByte()
{
    QFETCH(qsizetype, encodingSize);
    QFETCH(QByteArray, expectedError);
    // A writer without korvane-deploy's trailer may use the whole block.
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString launcher = directory.filePath(QStringLiteral("Full"));
    const QCborMap parameters = parametersEncodingTo(encodingSize);
    const QByteArray encoding = encodeParameters(parameters);
    QCOMPARE(encoding.size(), encodingSize);
    QVERIFY(writeStampedLauncher(launcher, encoding.left(parameterBlockSize)));

    const LauncherRun run = runLauncher(launcher);
    QCOMPARE(run.standardError, expectedError);
    if (!expectedError.isEmpty()) {
        QCOMPARE(run.exitCode, 255);
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const QByteArray padding = parameters.value(7).toArray().at(1).toByteArray().mid(int(qstrlen("-Dhardening.padding=")));
    QCOMPARE(run.standardOutput, "arguments: 0\nhardening.padding=" + padding + '\n');
}

void TestLauncherStress::javaHomeWithSpacesAndNonAscii()
{
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // The Java home is a directory of its own under that name; its entries lead to the real
    // JDK's, so that the JVM library is found and loaded through the awkward path.
    const QString javaHome = directory.filePath(QStringLiteral("Program Files/Jävä Hôme 17 日本"));
    QVERIFY(QDir().mkpath(javaHome));
    const QStringList entries = QDir(realJavaHome()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        QVERIFY(QFile::link(realJavaHome() + QLatin1Char('/') + entry, javaHome + QLatin1Char('/') + entry));
    const QString classes = directory.filePath(QStringLiteral("Klassen für alle/ünïcödé 日本"));
    QVERIFY(copyTree(fixtureClassesDirectory(), classes));

    const QString launcher = directory.filePath(QStringLiteral("Awkward"));
    QCborMap parameters = printArgumentsParameters(javaHome, classes);
    parameters.insert(7, QCborArray{QByteArrayLiteral("-Dfixture.show=java.class.path")});
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    const QString argument = QStringLiteral("Grüße aus 日本");
    // The JVM reads option strings in the locale's encoding: UTF-8 here, as the paths are.
    LauncherStart start;
    start.arguments = QStringList{argument};
    start.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, "arguments: 1\n" + printedArgument(argument) + "java.class.path="
                     + QFileInfo(classes).canonicalFilePath().toUtf8() + '\n');
}

QTEST_MAIN(TestLauncherStress)
#include "tst_launcherstress.moc"
