// LeakSanitizer on the launcher's failure runs: on each, nothing the launcher allocated may be
// left behind. The runs end before any JVM exists, or on the test-double JVM, whose failures
// the real one cannot be made to show and which, unlike the real one, LeakSanitizer can run
// beside. Only the AddressSanitizer build (the asan preset) can tell; the other builds skip
// these runs.

#include "jvmfixture.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
// This tells how the test itself is compiled, which stands for how the launcher was built. GCC
// defines the macro tested here.
constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature instead. The call has an #if of its own, because a
// preprocessor that lacks __has_feature cannot parse it, even after a defined() in the same
// condition.
constexpr bool builtWithAddressSanitizer = true;
#else
constexpr bool builtWithAddressSanitizer = false;
#endif
#else
constexpr bool builtWithAddressSanitizer = false;
#endif

namespace {

// EmptyBesideABadOptionsFile: an empty Java home, and an options file the launcher stops at
// before it looks into the home.
enum class JavaHome { None, Empty, NotALibrary, PathWithOldJava, EmptyBesideABadOptionsFile };

// A file written as writeFile writes it, with these permissions.
bool writeFile(const QString &path, const QByteArray &contents, QFileDevice::Permissions permissions)
{
    // The :: is needed: within this namespace the plain name finds only this three-argument
    // overload, which hides the fixture's. The permissions are set last, once the file exists.
    return ::writeFile(path, contents) && QFile::setPermissions(path, permissions);
}

} // namespace

// Lets the enum travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(JavaHome)

class TestFailureLeaks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failureRunLeavesNothing_data();
    void failureRunLeavesNothing();
    void failureOnTheJvmLeavesNothing_data();
    void failureOnTheJvmLeavesNothing();
};

void TestFailureLeaks::initTestCase()
{
    // A QSKIP in initTestCase skips all the test functions, so the rows need no check of their
    // own.
    if (!builtWithAddressSanitizer)
        QSKIP("the launcher is built without AddressSanitizer; the asan preset runs these");
}

void TestFailureLeaks::failureRunLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<JavaHome>("javaHome");
    QTest::addColumn<QByteArray>("expectedError");   // the start of it; @ for the test's directory
    // The number of newlines in the whole of standard error. As expectedError fixes only the
    // start, this is what catches output after it.
    QTest::addColumn<int>("lines");

    // In these maps key 0 is the way to locate Java, where 1 means the home given under key 1, and
    // key 2 is the lowest Java version accepted.
    const auto map = [](const QCborMap &parameters) { return encodeParameters(parameters); };
    QTest::newRow("block never written") << parameterBlockMarker() << JavaHome::None
            << QByteArrayLiteral("Launcher does not provide any runtime parameters.\n") << 1;
    // A byte string of 20000 bytes does not fit the block.
    QTest::newRow("block cut off") << QByteArrayLiteral("\xa1\x03\x59\x4e\x20") << JavaHome::None
            << "Error while loading runtime parameters: "
                       + QCborError{QCborError::EndOfFile}.toString().toLocal8Bit() + '\n' << 1;
    QTest::newRow("location mode without a Java") << map({{0, 2}}) << JavaHome::None
            << QByteArrayLiteral("Unable to find Java\n") << 1;
    // The minimum is 99 and the only java on PATH reports 17, so the probe's result is gathered
    // and then rejected. The message takes three lines, the last naming the rejected home.
    QTest::newRow("installed Java too old") << map({{0, 0}, {2, 99}}) << JavaHome::PathWithOldJava
            << QByteArrayLiteral("Unable to find Java\nThis application needs Java 99 or later.\n"
                                 "Found: @/old (Java 17)\n") << 3;
    QTest::newRow("Java home missing") << map({{0, 1}, {1, QStringLiteral("/nonexistent/jre")}})
            << JavaHome::None << QByteArrayLiteral("Java expected to be installed in /nonexistent/jre\n") << 1;
    // The load failures carry Qt's error text: only the start of the message is fixed.
    QTest::newRow("no JVM library below the Java home") << map({{0, 1}, {1, QStringLiteral("jre")}})
            << JavaHome::Empty << QByteArrayLiteral("Unable to load JVM: ") << 1;
    // Unlike the row before, the file is there under the right name, and it is the system's loader
    // that turns its contents down.
    QTest::newRow("JVM library not a library") << map({{0, 1}, {1, QStringLiteral("jre")}})
            << JavaHome::NotALibrary << QByteArrayLiteral("Unable to load JVM: ") << 1;
    QTest::newRow("an options file that cannot be used") << map({{0, 1}, {1, QStringLiteral("jre")}})
            << JavaHome::EmptyBesideABadOptionsFile
            << QByteArrayLiteral("Unable to use JVM options file @/Failing.vmoptions, line 2\n"
                                 "The environment variable KORVANE_TEST_UNSET is not set.\n") << 2;
}

void TestFailureLeaks::failureRunLeavesNothing()
{
    QFETCH(QByteArray, block);
    QFETCH(JavaHome, javaHome);
    QFETCH(QByteArray, expectedError);
    QFETCH(int, lines);

    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // The name matters: the options file the launcher reads is named after it, hence
    // Failing.vmoptions below.
    const QString launcher = directory.filePath(QStringLiteral("Failing"));
    QVERIFY(writeStampedLauncher(launcher, block));

    LauncherStart start;
    // Asks for leak detection outright, replacing any ASAN_OPTIONS inherited from the caller that
    // might switch it off.
    start.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    // A Java named by the environment of the machine running the test could otherwise turn an
    // expected failure into a real start.
    for (const char *variable : {"JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME", "JAVA_DIR"})
        start.environment.remove(QString::fromLatin1(variable));
    switch (javaHome) {
    case JavaHome::None:
        break;
    case JavaHome::Empty:
        QVERIFY(QDir().mkpath(directory.filePath(QStringLiteral("jre"))));
        break;
    case JavaHome::EmptyBesideABadOptionsFile:
        QVERIFY(QDir().mkpath(directory.filePath(QStringLiteral("jre"))));
        QVERIFY(writeFile(directory.filePath(QStringLiteral("Failing.vmoptions")), "-Xmx1g\n-Dx=${KORVANE_TEST_UNSET}\n"));
        // The row expects the variable to be unset, so a value from the test's own environment
        // must not reach the launcher.
        start.environment.remove(QStringLiteral("KORVANE_TEST_UNSET"));
        break;
    case JavaHome::NotALibrary:
        QVERIFY(writeFile(directory.filePath(QStringLiteral("jre/lib/server/libjvm.so")), "no ELF here"));
        break;
    case JavaHome::PathWithOldJava:
        // A java below the minimum version is the one Java on PATH, so the probe runs and
        // is rejected, and the message names it.
        QVERIFY(QDir().mkpath(directory.filePath(QStringLiteral("old"))));
        // The script prints the two properties the probe looks for, and needs the execute
        // permission to be taken for a java at all.
        QVERIFY(writeFile(directory.filePath(QStringLiteral("bin/java")),
                          "#!/bin/sh\necho '    java.home = " + QFile::encodeName(directory.path())
                                  + "/old'\necho '    java.specification.version = 17'\n",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // PATH is replaced, not extended, so no other Java can be found. The script still runs:
        // /bin/sh is an absolute path and echo is built into the shell.
        start.environment.insert(QStringLiteral("PATH"), directory.filePath(QStringLiteral("bin")));
        break;
    }

    const LauncherRun run = runLauncher(launcher, start);
    // Checked first, so that a leak fails with its full report and not with a mere wrong line
    // count or exit code.
    QVERIFY2(!run.standardError.contains("LeakSanitizer"), run.standardError.constData());
    // The @ is filled in only now, as the temporary directory differs on each run: @/old becomes
    // that directory followed by /old.
    QVERIFY2(run.standardError.startsWith(expectedError.replace('@', QFile::encodeName(directory.path()))),
             run.standardError.constData());
    QCOMPARE(run.standardError.count('\n'), lines);
    QCOMPARE(run.exitCode, 255);
}

void TestFailureLeaks::failureOnTheJvmLeavesNothing_data()
{
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QByteArray>("expectedError");  // the first line

    // One library serves all rows but the first; the scenario, handed over in the environment,
    // picks the call that fails.
    const QString fake = fakeJavaHome();
    // This library exports JNI_CreateJavaVM but not JNI_GetDefaultJavaVMInitArgs, so it loads and
    // is then refused. It needs no scenario.
    QTest::newRow("library lacking an entry point") << incompleteJavaHome() << QByteArray()
            << QByteArrayLiteral("Unable to load JVM: ");
    QTest::newRow("default init args refused") << fake << QByteArray("default-args-refused")
            << QByteArrayLiteral("Unable to get default init args for Java Virtual Machine.\n");
    QTest::newRow("creation fails") << fake << QByteArray("create-fails")
            << QByteArrayLiteral("Unable to create Java Virtual Machine\n");
    QTest::newRow("main class not found") << fake << QByteArray("main-class-null")
            << QByteArrayLiteral("Main class not found: a.b.Main\n");
    QTest::newRow("String class not found") << fake << QByteArray("string-class-null")
            << QByteArrayLiteral("Class not found: java.lang.String\n");
    // The failure comes at the second string, when the first has already been made, so a
    // half-finished argument list has to be cleaned up.
    QTest::newRow("second argument string throws") << fake << QByteArray("second-string-throws")
            << QByteArrayLiteral("Exception occurred while creating argument array:\n");
    QTest::newRow("main throws") << fake << QByteArray("main-throws")
            << QByteArrayLiteral("Exception occurred while executing main method:\n");
}

void TestFailureLeaks::failureOnTheJvmLeavesNothing()
{
    QFETCH(QString, javaHome);
    QFETCH(QByteArray, scenario);
    QFETCH(QByteArray, expectedError);

    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString log = directory.filePath(QStringLiteral("jvm.log"));
    LauncherStart start;
    // This assigns the whole environment, so ASAN_OPTIONS has to be inserted after it or would be
    // lost.
    start.environment = fakeJvmEnvironment(log, scenario);
    start.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    // Two arguments are the least that lets the second-string-throws row reach its failure.
    start.arguments = QStringList{ QStringLiteral("first"), QStringLiteral("second") };

    const LauncherRun run = runStampedLauncher(
            directory.path(), fixtureParameters(javaHome, QStringLiteral("a.b.Main")), start);
    QVERIFY2(!run.standardError.contains("LeakSanitizer"), run.standardError.constData());
    // No line count here, unlike in the runs without a JVM: the exception rows end their first
    // line with a colon, and more may follow.
    QVERIFY2(run.standardError.startsWith(expectedError), run.standardError.constData());
    QCOMPARE(run.exitCode, 255);
    // A library left loaded is no leak that LeakSanitizer reports, so the log has to show it. Its
    // last line would then be "loaded at process exit", which does not match. Both test-double
    // libraries write this line.
    QVERIFY2(readFile(log).endsWith("unloaded\n"), readFile(log).constData());
}

QTEST_MAIN(TestFailureLeaks)
#include "tst_failureleaks.moc"
