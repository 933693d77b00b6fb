#include "jvmfixture.h"
#include "jvmlibrary.h"
#include "libraryimage.h"
#include "platform.h"
#include "runtimeparameters.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

using namespace ParameterBlock;

// Lays out a tree below `root`: "a/b" makes an empty file, "a/b/" a directory, and
// "a/b -> target" a symbolic link to target.
static bool makeTree(const QString &root, const QStringList &entries)
{
    const QDir base(root);
    for (const QString &entry : entries) {
        const qsizetype arrow = entry.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            if (!makeLink(entry.mid(arrow + 4), base.filePath(entry.left(arrow))))
                return false;
        } else if (entry.endsWith(QLatin1Char('/'))) {
            if (!base.mkpath(entry))
                return false;
        } else {
            QFile file(base.filePath(entry));
            if (!base.mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

// The rows write a Java home's layout in Unix's names; on Windows the library is jvm.dll
// below bin, beside java.exe.
static QString inThisOsNames(QString entry)
{
#ifdef Q_OS_WIN
    if (entry.startsWith(QLatin1String("lib/")))
        entry.replace(0, 3, javaLibraryDirectoryName());
    entry.replace(QLatin1String("/lib/"), QLatin1Char('/') + javaLibraryDirectoryName() + QLatin1Char('/'));
    entry.replace(QLatin1String("libjvm.so"), jvmLibraryFilePattern().arg(QLatin1String("jvm")));
    if (entry == QLatin1String("bin/java"))
        entry = QLatin1String("bin/") + javaLauncherFileName();
#endif
    return entry;
}

static QStringList inThisOsNames(const QStringList &entries)
{
    QStringList renamed;
    for (const QString &entry : entries)
        renamed.append(inThisOsNames(entry));
    return renamed;
}

// What QLibrary itself reports for a path, with the launcher's hints: the failure message
// carries Qt's text, which names the file variants that the loader tried on this machine.
static QByteArray qtLoadError(const QString &path)
{
    QLibrary library(path);
    library.setLoadHints(jvmLibraryLoadHints());
    library.load();
    return library.errorString().toLocal8Bit();
}

class JvmLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void locatesTheLibrary_data();
    void locatesTheLibrary();
    void runsTheJvmAsServerOrClient_data();
    void runsTheJvmAsServerOrClient();
    void runsTheRealJvmFromEachPlace_data();
    void runsTheRealJvmFromEachPlace();
    void reportsALibraryThatDoesNotLoad_data();
    void reportsALibraryThatDoesNotLoad();
    void reportsADamagedOrForeignLibrary_data();
    void reportsADamagedOrForeignLibrary();
    void neverCallsALibraryLackingAnEntryPoint();
    void loadsWhatTheLibraryImportsFromTheHome();
};

void JvmLibraryTest::locatesTheLibrary_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("server before client")
            << texts({ "lib/server/libjvm.so", "lib/client/libjvm.so" }) << "" << "lib/server/libjvm.so";
    QTest::newRow("client without server")
            << texts({ "lib/client/libjvm.so" }) << "" << "lib/client/libjvm.so";
    QTest::newRow("in the lib directory itself")
            << texts({ "lib/libjvm.so", "lib/client/" }) << "" << "lib/libjvm.so";
    QTest::newRow("empty server directory, library beside it")
            << texts({ "lib/server/", "lib/libjvm.so" }) << "" << "lib/libjvm.so";
    QTest::newRow("java home named by its bin directory")
            << texts({ "bin/java", "lib/server/libjvm.so" }) << "bin" << "lib/server/libjvm.so";
    QTest::newRow("java home without a lib directory")
            << texts({ "server/libjvm.so" }) << "" << "server/libjvm.so";
    QTest::newRow("older layout reached by the fallback search")
            << texts({ "jre/lib/amd64/server/libjvm.so" }) << "jre" << "jre/lib/amd64/server/libjvm.so";
    QTest::newRow("depth first, by name ignoring case")
            << texts({ "lib/B/libjvm.so", "lib/a/deep/libjvm.so", "lib/C/libjvm.so" }) << ""
            << "lib/a/deep/libjvm.so";
#ifdef Q_OS_WIN
    QTest::newRow("name compared case-sensitively, nothing found")
            << texts({ "bin/x/JVM.dll", "bin/y/jvm.DLL" }) << "" << "bin/jvm.dll";
#else
    QTest::newRow("name compared case-sensitively, nothing found")
            << texts({ "lib/x/LIBJVM.so", "lib/y/libjvm.SO" }) << "" << "lib/libjvm.so";
#endif
    QTest::newRow("nothing found names the client candidate")
            << texts({ "lib/server/", "lib/client/" }) << "" << "lib/client/libjvm.so";
    // Qt makes Windows shortcut files for links, which the search does not follow.
#ifndef Q_OS_WIN
    QTest::newRow("link loop passed, library after it")
            << texts({ "lib/a/loop -> ..", "lib/z/libjvm.so" }) << "" << "lib/z/libjvm.so";
    QTest::newRow("link loop ends a search that finds nothing")
            << texts({ "lib/client/", "lib/a/loop -> ../..", "lib/b/self -> ." }) << ""
            << "lib/client/libjvm.so";
    QTest::newRow("link out of the tree followed")
            << texts({ "lib/linked -> ../elsewhere", "elsewhere/libjvm.so" }) << ""
            << "lib/linked/libjvm.so";
#endif
}

void JvmLibraryTest::locatesTheLibrary()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, javaHome);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root.path(), inThisOsNames(tree)));

    const QFileInfo found = locateJvmLibrary(QDir(root.path()).filePath(javaHome));

    QCOMPARE(found.absoluteFilePath(), QDir(root.path()).filePath(inThisOsNames(expected)));
}

void JvmLibraryTest::runsTheJvmAsServerOrClient_data()
{
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QString>("library");

    QTest::newRow("server") << fakeJavaHome() << jvmLibraryBelowHome(QStringLiteral("server"));
    QTest::newRow("client") << fakeClientJavaHome() << jvmLibraryBelowHome(QStringLiteral("client"));
}

void JvmLibraryTest::runsTheJvmAsServerOrClient()
{
    // The test double, so that this runs where no real JVM of the build's target is (and no
    // JDK ships a client VM any longer).
    QFETCH(QString, javaHome);
    QFETCH(QString, library);
    QVERIFY(QFileInfo(QDir(javaHome).filePath(library)).isFile());
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString log = QDir(root.path()).filePath(QStringLiteral("jvm.log"));
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log);

    const LauncherRun run = runStampedLauncher(
            root.path(), fixtureParameters(javaHome, QStringLiteral("a.b.Main")), start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readFile(log).contains("main main class main method, 0 arguments:"));
}

void JvmLibraryTest::runsTheRealJvmFromEachPlace_data()
{
    const QString realLibrary = realJavaHome() + QStringLiteral("/lib/server/libjvm.so");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("javaHome");

    // An empty tree runs on the real Java home itself; the others link its libjvm.so into a
    // home of their own (the JVM finds its runtime files from the link's target).
    QTest::newRow("server in the real java home") << QStringList() << realJavaHome();
    QTest::newRow("the real java home's bin directory")
            << QStringList() << realJavaHome() + QStringLiteral("/bin");
    QTest::newRow("client") << QStringList{ QStringLiteral("lib/client/libjvm.so -> ") + realLibrary } << "";
    QTest::newRow("fallback search")
            << QStringList{ QStringLiteral("lib/amd64/server/libjvm.so -> ") + realLibrary } << "";
}

void JvmLibraryTest::runsTheRealJvmFromEachPlace()
{
    REQUIRE_REAL_JVM();
    QFETCH(QStringList, tree);
    QFETCH(QString, javaHome);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root.path(), tree));
    const QString home = tree.isEmpty() ? javaHome : root.path();

    LauncherStart start;
    start.arguments = QStringList{ QStringLiteral("x") };
    const LauncherRun run = runStampedLauncher(
            root.path(), fixtureParameters(home, QStringLiteral("fixture.PrintArguments")), start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.standardOutput, QByteArray("arguments: 1\n[ 78 ]\n"));
    QCOMPARE(run.exitCode, 0);
}

void JvmLibraryTest::reportsALibraryThatDoesNotLoad_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("candidate");

    QTest::newRow("no library anywhere")
            << texts({ "lib/client/", "lib/other/libjvm.dll" }) << "lib/client/libjvm.so";
    QTest::newRow("a file that is no library") << texts({ "lib/server/libjvm.so" })
                                               << "lib/server/libjvm.so";
}

void JvmLibraryTest::reportsALibraryThatDoesNotLoad()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, candidate);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root.path(), inThisOsNames(tree)));
    const QString candidatePath = QDir(root.path()).filePath(inThisOsNames(candidate));

    const LauncherRun run = runStampedLauncher(
            root.path(), fixtureParameters(root.path(), QStringLiteral("fixture.PrintArguments")));

    QVERIFY2(run.standardError.contains("Cannot load library "
                                        + QDir::toNativeSeparators(candidatePath).toLocal8Bit()),
             run.standardError.constData());
    QCOMPARE(run.standardError, childLines("Unable to load JVM: " + qtLoadError(candidatePath) + '\n'));
    QCOMPARE(run.exitCode, failureExitCode());
}

void JvmLibraryTest::reportsADamagedOrForeignLibrary_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("reason");

    const QByteArray built = readFile(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(QStringLiteral("server"))));
    // An interrupted copy: the loader would map data the file no longer has.
    QTest::newRow("the test double cut short at 5 KB") << built.left(5000) << QByteArray("is damaged (cut short)");
    if (!realJavaHome().isEmpty()) {
        const QByteArray real = readFile(QDir(realJavaHome()).filePath(jvmLibraryBelowHome(QStringLiteral("server"))));
        QTest::newRow("the JDK's library cut short at 15 MB")
                << real.left(15'000'000) << QByteArray("is damaged (cut short)");
    }
    // As an x64 Java home is on a Windows on ARM64 machine, and the other way round.
    const LibraryImage foreign = inspectLibraryImage(withImageMachine(built, foreignImageMachine(built)));
    QTest::newRow("built for another processor")
            << withImageMachine(built, foreignImageMachine(built))
            << QStringLiteral("is built for %1; this program runs on %2")
                       .arg(machineName(foreign), machineName(ownLibraryImage())).toLatin1();
}

void JvmLibraryTest::reportsADamagedOrForeignLibrary()
{
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, reason);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = QDir(root.path()).filePath(jvmLibraryBelowHome(QStringLiteral("server")));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(library) == library.size());
    file.close();

    const LauncherRun run = runStampedLauncher(
            root.path(), fixtureParameters(root.path(), QStringLiteral("fixture.PrintArguments")));

    QVERIFY(!run.crashed);
    QCOMPARE(run.standardError, childLines("Unable to load JVM: " + QFile::encodeName(path) + ' ' + reason + '\n'));
    QCOMPARE(run.exitCode, failureExitCode());
}

void JvmLibraryTest::neverCallsALibraryLackingAnEntryPoint()
{
    // No real JVM lacks an entry point: a test double that exports JNI_CreateJavaVM only,
    // and logs a call to it and its own unloading.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString log = QDir(root.path()).filePath(QStringLiteral("jvm.log"));
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log);

    const LauncherRun run = runStampedLauncher(
            root.path(),
            fixtureParameters(incompleteJavaHome(), QStringLiteral("fixture.PrintArguments")), start);

    QCOMPARE(run.standardError,
             childLines("Unable to load JVM: " + incompleteJavaHome().toLocal8Bit() + '/'
                        + jvmLibraryBelowHome(QStringLiteral("server")).toLocal8Bit()
                        + " does not export JNI_GetDefaultJavaVMInitArgs\n"));
    QCOMPARE(run.exitCode, failureExitCode());
    QCOMPARE(readFile(log), QByteArray("unloaded\n"));
}

// A Windows JVM imports the C runtime DLLs that its Java home ships in bin, a directory that no
// search for a library's imports takes in, and a bundled runtime on a machine without that C
// runtime installed has them nowhere else. The test double stands in for jvm.dll: there is no
// JDK for Windows here.
void JvmLibraryTest::loadsWhatTheLibraryImportsFromTheHome()
{
#ifndef Q_OS_WIN
    QSKIP("only a Windows JVM library imports DLLs from its Java home's bin directory");
#else
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QCborMap parameters = fixtureParameters(runtimeDependentJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Dfixture.option=1") });

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    QCOMPARE(run.standardError,
             childLines("Unable to create Java Virtual Machine\nJVM options: -Dfixture.option=1\n"));
    QCOMPARE(run.exitCode, failureExitCode());
#endif
}

QTEST_APPLESS_MAIN(JvmLibraryTest)
#include "tst_jvmlibrary.moc"
