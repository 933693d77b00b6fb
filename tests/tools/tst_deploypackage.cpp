// korvane-deploy package, run as a process: the folders it makes from jars, on the real JDK
// and its real JVM, and what it refuses. jlink takes seconds, so the tests share the two
// packages that initTestCase makes with it (one per JDK) and copy their runtimes into the
// folders they package themselves.

#include "deployfixture.h"
#include "jvmfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#include <memory>

namespace {

// The jars built for these tests: hello.jar (the demo's sample), first/greeting.jar and
// second/greeting.jar (two builds of one application), nomain.jar (the first build without
// its Main-Class), versioned.jar (the first build, and the second for Java 17 and later).
QString fixtureJar(const QString &name)
{
    return QStringLiteral(KORVANE_PACKAGE_JARS "/") + name;
}

QString jdk25Home()
{
    const QString home = QStringLiteral(KORVANE_JDK25_HOME);
    return QFileInfo(QDir(home).filePath(QStringLiteral("bin/jlink"))).isExecutable() ? home : QString();
}

const QString sampleMainClass = QStringLiteral("com.example.hello.HelloApp");

// The start-up cache that package makes on a runtime of this JDK: an AOT cache from JDK 25
// on, a dynamic CDS archive before.
QString cacheFileName(int jdk)
{
    return jdk >= 25 ? QStringLiteral("app.aot") : QStringLiteral("app.jsa");
}

bool copyFile(const QString &from, const QString &to)
{
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

// A copy of a directory tree whose files get new times, as a copy without -p makes.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (!copyFile(file, QDir(to).filePath(QDir(from).relativeFilePath(file))))
            return false;
    }
    return true;
}

QString javaVersionOf(const QString &runtime)
{
    QFile release(QDir(runtime).filePath(QStringLiteral("release")));
    if (!release.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression version(QStringLiteral("^JAVA_VERSION=\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    return version.match(QString::fromLatin1(release.readAll())).captured(1);
}

// What the sample prints, run from `folder` with the one argument "one".
QByteArray sampleOutput(const QString &folder)
{
    const QString canonical = QDir(folder).canonicalPath();
    return QStringLiteral("Hello from HelloApp, a Java application running as a native program.\n"
                          "Arguments (1):\n"
                          "  [0] \"one\"\n"
                          "java.version = %1\n"
                          "java.home    = %2/runtime\n"
                          "process      = %2/HelloApp\n")
            .arg(javaVersionOf(QDir(folder).filePath(QStringLiteral("runtime"))), canonical)
            .toUtf8();
}

// A start with the JVM's class loading logged into `log`, to tell from where each class came:
// "source: shared objects file" is the start-up cache. The option comes in through the
// environment, so that the program runs as it was packaged; the JVM says on standard error
// that it picked it up.
LauncherStart startLoggingClassLoads(const QString &log, const QString &workingDirectory)
{
    LauncherStart start;
    start.workingDirectory = workingDirectory;
    start.environment.insert(QStringLiteral("JAVA_TOOL_OPTIONS"),
                             QStringLiteral("-Xlog:class+load=info:file=") + log);
    return start;
}

QByteArray pickedUpLine(const LauncherStart &start)
{
    return "Picked up JAVA_TOOL_OPTIONS: " + start.environment.value(QStringLiteral("JAVA_TOOL_OPTIONS")).toUtf8() + '\n';
}

bool loadedFromCache(const QByteArray &log, const QString &className)
{
    return log.contains((className + QStringLiteral(" source: shared objects file")).toUtf8());
}

bool loadedFromJar(const QByteArray &log, const QString &className)
{
    return log.contains((className + QStringLiteral(" source: file:")).toUtf8());
}

void putU16(QByteArray &image, qsizetype at, quint16 value)
{
    qToLittleEndian(value, image.data() + at);
}

void putU32(QByteArray &image, qsizetype at, quint32 value)
{
    qToLittleEndian(value, image.data() + at);
}

// A 64-bit PE image whose one section holds an import directory that names `imports`,
// followed in the file by `tail`. With `directoryOutside`, the import directory's address lies
// in no section.
QByteArray windowsImage(const QStringList &imports, const QByteArray &tail = {}, bool directoryOutside = false)
{
    constexpr quint32 sectionAddress = 0x1000;
    constexpr qsizetype sectionOffset = 0x200;
    constexpr qsizetype descriptorSize = 20;
    QByteArray section((imports.size() + 1) * descriptorSize, '\0');
    for (qsizetype i = 0; i < imports.size(); ++i) {
        putU32(section, i * descriptorSize + 12, sectionAddress + quint32(section.size()));
        section += imports.at(i).toLatin1() + '\0';
    }
    QByteArray image(sectionOffset, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    putU32(image, 0x3c, 0x40);
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const qsizetype coff = 0x44;
    putU16(image, coff, 0x8664);
    putU16(image, coff + 2, 1);
    putU16(image, coff + 16, 240);
    const qsizetype optionalHeader = coff + 20;
    putU16(image, optionalHeader, 0x20b);
    putU32(image, optionalHeader + 108, 16);
    putU32(image, optionalHeader + 112 + 8, directoryOutside ? 0x100000 : sectionAddress);
    putU32(image, optionalHeader + 112 + 12, quint32(section.size()));
    const qsizetype sectionHeader = optionalHeader + 240;
    image.replace(sectionHeader, 6, ".idata");
    putU32(image, sectionHeader + 8, quint32(section.size()));
    putU32(image, sectionHeader + 12, sectionAddress);
    putU32(image, sectionHeader + 16, quint32(section.size()));
    putU32(image, sectionHeader + 20, sectionOffset);
    return image + section + tail;
}

// A Windows launcher as built, as far as package reads one: its imports and its block.
QByteArray windowsLauncherImage(const QStringList &imports)
{
    return windowsImage(imports, parameterBlockMarker() + QByteArray(parameterBlockSize, '\0'));
}

struct SharedPackage
{
    QString dest;
    LauncherRun run;
    QString folder() const { return QDir(dest).filePath(QStringLiteral("HelloApp")); }
    QString runtime() const { return QDir(folder()).filePath(QStringLiteral("runtime")); }
};

} // namespace

class DeployPackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void packagesTheSampleWithARuntimeOfItsOwn_data();
    void packagesTheSampleWithARuntimeOfItsOwn();
    void runsFromAnywhereWithItsCache_data();
    void runsFromAnywhereWithItsCache();
    void staleCacheIsLeftUnusedAndSaysNothing_data();
    void staleCacheIsLeftUnusedAndSaysNothing();
    void cacheIsUsedOnlyWhileEverythingMatches_data();
    void cacheIsUsedOnlyWhileEverythingMatches();
    void trainingOutputIsKeptOnlyInItsTail();
    void classPathHasTheMainJarFirstThenTheOthersByPath();
    void runtimeWithoutBaseArchiveIsPackagedWithoutCache();
    void runsAsJavaJarWithWhatItsManifestAsks_data();
    void runsAsJavaJarWithWhatItsManifestAsks();
    void trainingRunReadsNoOptionsFile_data();
    void trainingRunReadsNoOptionsFile();

    void badInputLeavesNoFolder_data();
    void badInputLeavesNoFolder();
    void replacesAFolderOnlyWhenAskedAndOnlyWhenDone();
    void refusesADestinationInsideTheInput_data();
    void refusesADestinationInsideTheInput();
    void linksInTheInputAreCopiedAsWhatTheyLeadTo_data();
    void linksInTheInputAreCopiedAsWhatTheyLeadTo();
    void interruptedPackageLeavesWhatWasThere_data();
    void interruptedPackageLeavesWhatWasThere();
    void replaceNeverRemovesThroughALink_data();
    void replaceNeverRemovesThroughALink();
    void failedReplaceBringsTheLinkBack();
    void specialFilesAreRefusedAtOnce_data();
    void specialFilesAreRefusedAtOnce();
    void childToolsDieWithThePackager_data();
    void childToolsDieWithThePackager();
    void earlierRunsFoldersAreTidiedOnlyWhenProvablyTheirs();
    void hundredsOfJarsPackageAndRun();
    void parametersTooLargeAreRefusedBeforeJdeps();
    void refusalsSayWhy_data();
    void refusalsSayWhy();
    void jarThatIsNoZipIsNamed();

    void followsTheImportsOfAWindowsLauncher_data();
    void followsTheImportsOfAWindowsLauncher();
    void windowsProgramRunsWithTheDllsBesideIt();

private:
    // The shared packages of the sample, by the JDK's feature version.
    const SharedPackage *sharedPackage(int jdk);
    QString freshInput(const QStringList &jars);
    LauncherRun packageWithRuntimeOf(int jdk, const QStringList &arguments);

    QTemporaryDir shared;
    SharedPackage jdk17;
    SharedPackage jdk25;
    std::unique_ptr<QTemporaryDir> workDir;
};

void DeployPackageTest::initTestCase()
{
    QVERIFY(shared.isValid());
    if (realJavaHome().isEmpty())
        return;
    const QString input = QDir(shared.path()).filePath(QStringLiteral("input"));
    QVERIFY(copyFile(fixtureJar(QStringLiteral("hello.jar")), QDir(input).filePath(QStringLiteral("hello.jar"))));
    // jdeps reads a multi-release jar only when told which release to read.
    QVERIFY(copyFile(fixtureJar(QStringLiteral("versioned.jar")), QDir(input).filePath(QStringLiteral("versioned.jar"))));
    // The JDK 17 package takes its JDK from PATH, as package does when none is named. (jlink
    // itself needs PATH too: it strips the debug symbols with objcopy.)
    QProcessEnvironment pathToTheJdk = QProcessEnvironment::systemEnvironment();
    pathToTheJdk.insert(QStringLiteral("PATH"), QDir(realJavaHome()).filePath(QStringLiteral("bin")) + QDir::listSeparator()
                                                        + pathToTheJdk.value(QStringLiteral("PATH")));
    pathToTheJdk.remove(QStringLiteral("JAVA_HOME"));

    jdk17.dest = QDir(shared.path()).filePath(QStringLiteral("jdk17"));
    jdk25.dest = QDir(shared.path()).filePath(QStringLiteral("jdk25"));
    const QStringList arguments{QStringLiteral("package"), QStringLiteral("--input"), input,
                                QStringLiteral("--main-jar"), QStringLiteral("hello.jar"), QStringLiteral("--dest")};
    // Both at once: each spends seconds in jlink.
    QProcess process25;
    if (!jdk25Home().isEmpty()) {
        process25.start(deployPath(), arguments + QStringList{jdk25.dest, QStringLiteral("--jdk"), jdk25Home()});
        QVERIFY(process25.waitForStarted());
    }
    jdk17.run = runDeploy(arguments + QStringList{jdk17.dest}, pathToTheJdk);
    if (!jdk25Home().isEmpty()) {
        QVERIFY(process25.waitForFinished(180000));
        jdk25.run.standardOutput = process25.readAllStandardOutput();
        jdk25.run.standardError = process25.readAllStandardError();
        jdk25.run.exitCode = process25.exitCode();
    }
}

void DeployPackageTest::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
}

const SharedPackage *DeployPackageTest::sharedPackage(int jdk)
{
    if (jdk == 25 && jdk25Home().isEmpty())
        return nullptr;
    return jdk == 25 ? &jdk25 : &jdk17;
}

// An input directory of its own, in the test's directory, holding the jars given.
QString DeployPackageTest::freshInput(const QStringList &jars)
{
    const QString input = workDir->filePath(QStringLiteral("input"));
    for (const QString &jar : jars) {
        if (!copyFile(fixtureJar(jar), QDir(input).filePath(QFileInfo(jar).fileName())))
            return QString();
    }
    return input;
}

LauncherRun DeployPackageTest::packageWithRuntimeOf(int jdk, const QStringList &arguments)
{
    return runDeploy(QStringList{QStringLiteral("package"), QStringLiteral("--runtime-image"),
                                 sharedPackage(jdk)->runtime()}
                     + arguments);
}

#define REQUIRE_JDK(jdk)                                                                      \
    do {                                                                                      \
        REQUIRE_REAL_JVM();                                                                   \
        if (!sharedPackage(jdk))                                                              \
            QSKIP("no JDK 25 at " KORVANE_JDK25_HOME ": its rows need one");                  \
    } while (false)

void DeployPackageTest::packagesTheSampleWithARuntimeOfItsOwn_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("training");

    QTest::newRow("JDK 17: a dynamic CDS archive")
            << 17 << QStringLiteral("DynamicArchive") << QStringLiteral("dynamic CDS archive app.jsa for JDK 17, ");
    QTest::newRow("JDK 25: an AOT cache")
            << 25 << QStringLiteral("AOTCache") << QStringLiteral("AOT cache app.aot for JDK 25, ");
}

void DeployPackageTest::packagesTheSampleWithARuntimeOfItsOwn()
{
    QFETCH(int, jdk);
    QFETCH(QString, kind);
    QFETCH(QString, training);
    REQUIRE_JDK(jdk);
    const SharedPackage &package = *sharedPackage(jdk);
    const QString cacheFile = cacheFileName(jdk);

    QCOMPARE(package.run.standardError, QByteArray());
    QCOMPARE(package.run.exitCode, 0);
    QCOMPARE(progressSteps(package.run.standardOutput),
             QStringList({QStringLiteral("copy"), QStringLiteral("jdeps"), QStringLiteral("jlink"),
                          QStringLiteral("stamp"), QStringLiteral("training"), QStringLiteral("packaged")}));
    QCOMPARE(progressDetail(package.run.standardOutput, QStringLiteral("jdeps")), QStringLiteral("java.base"));
    QVERIFY2(progressDetail(package.run.standardOutput, QStringLiteral("training")).startsWith(training),
             package.run.standardOutput.constData());

    QCOMPARE(entriesOf(package.dest), QStringList{QStringLiteral("HelloApp")});
    QCOMPARE(entriesOf(package.folder()),
             QStringList({QStringLiteral("HelloApp"), QStringLiteral("app"), cacheFile, QStringLiteral("runtime")}));
    QCOMPARE(entriesOf(QDir(package.folder()).filePath(QStringLiteral("app"))),
             QStringList({QStringLiteral("hello.jar"), QStringLiteral("versioned.jar")}));
    QVERIFY(javaVersionOf(package.runtime()).startsWith(QString::number(jdk) + QLatin1Char('.')));
    // The runtime as jlink made it with the flags package gives.
    QVERIFY(QFileInfo::exists(QDir(package.runtime()).filePath(QStringLiteral("lib/server/classes.jsa"))));
    QVERIFY(!QFileInfo::exists(QDir(package.runtime()).filePath(QStringLiteral("include"))));
    QVERIFY(!QFileInfo::exists(QDir(package.runtime()).filePath(QStringLiteral("man"))));

    // No cache options: the launcher adds them itself, after checking the cache's record.
    QJsonObject shown = shownParameters(QDir(package.folder()).filePath(QStringLiteral("HelloApp")));
    const QJsonObject record = shown.take(QLatin1String("StartupCache")).toObject();
    const QJsonObject expected{
        {QStringLiteral("JvmLocationMode"), QStringLiteral("LocalJava")},
        {QStringLiteral("LocalJavaHome"), QStringLiteral("runtime")},
        {QStringLiteral("ClassPath"), QJsonArray{QStringLiteral("app/hello.jar"), QStringLiteral("app/versioned.jar")}},
        {QStringLiteral("MainClass"), sampleMainClass},
        {QStringLiteral("UserOptions"), true},
    };
    QCOMPARE(shown, expected);
    const QDir folder(package.folder());
    QCOMPARE(record.value(QLatin1String("Kind")).toString(), kind);
    QCOMPARE(record.value(QLatin1String("File")).toString(), cacheFile);
    QCOMPARE(record.value(QLatin1String("Size")).toInteger(), QFileInfo(folder.filePath(cacheFile)).size());
    QCOMPARE(record.value(QLatin1String("JavaVersion")).toString(), javaVersionOf(package.runtime()));
    // jlink writes no JAVA_RUNTIME_VERSION into the runtime's release file.
    QCOMPARE(record.value(QLatin1String("JavaRuntimeVersion")).toString(), QString());
    static const QRegularExpression fingerprint(QStringLiteral("^[0-9a-f]{16}$"));
    QVERIFY(fingerprint.match(record.value(QLatin1String("Fingerprint")).toString()).hasMatch());
    const QJsonArray classPath = record.value(QLatin1String("ClassPath")).toArray();
    QCOMPARE(classPath.size(), 2);
    for (qsizetype i = 0; i < classPath.size(); ++i) {
        const QString jar = folder.filePath(expected.value(QLatin1String("ClassPath")).toArray().at(i).toString());
        QCOMPARE(classPath.at(i).toArray().at(0).toInteger(), QFileInfo(jar).size());
        QVERIFY(fingerprint.match(classPath.at(i).toArray().at(1).toString()).hasMatch());
    }
    QVERIFY(classPath.at(0) != classPath.at(1));
}

void DeployPackageTest::runsFromAnywhereWithItsCache_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("cacheUsed");

    QTest::newRow("JDK 17, from another working directory") << 17 << false << true;
    // The archive records the class path, which the launcher makes absolute; JDK 17 takes a
    // class path elsewhere for another one.
    QTest::newRow("JDK 17, the folder moved: runs without its archive") << 17 << true << false;
    QTest::newRow("JDK 25, from another working directory") << 25 << false << true;
    // From JDK 20 on, a class path that moved as a whole still matches.
    QTest::newRow("JDK 25, the folder moved: its cache still used") << 25 << true << true;
}

void DeployPackageTest::runsFromAnywhereWithItsCache()
{
    QFETCH(int, jdk);
    QFETCH(bool, moved);
    QFETCH(bool, cacheUsed);
    REQUIRE_JDK(jdk);

    // The shared package itself, moved back when done: moved twice, it is where its cache
    // was made again.
    const QString packaged = sharedPackage(jdk)->folder();
    QString folder = packaged;
    const auto moveBack = qScopeGuard([&] {
        if (folder != packaged)
            QDir().rename(folder, packaged);
    });
    if (moved) {
        const QString elsewhere = workDir->filePath(QStringLiteral("moved here/Hello App"));
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        QVERIFY(QDir().rename(packaged, elsewhere));
        folder = elsewhere;
    }

    const QString log = workDir->filePath(QStringLiteral("class-load.log"));
    const QString workingDirectory = workDir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(workingDirectory));
    LauncherStart start = startLoggingClassLoads(log, workingDirectory);
    start.arguments = QStringList{QStringLiteral("one")};
    const LauncherRun run = runLauncher(QDir(folder).filePath(QStringLiteral("HelloApp")), start);

    QCOMPARE(run.standardOutput, sampleOutput(folder));
    QCOMPARE(run.standardError, pickedUpLine(start));
    QCOMPARE(run.exitCode, 0);
    const QByteArray classLoads = readFile(log);
    QCOMPARE(loadedFromCache(classLoads, sampleMainClass), cacheUsed);
    QCOMPARE(loadedFromJar(classLoads, sampleMainClass), !cacheUsed);
}

void DeployPackageTest::staleCacheIsLeftUnusedAndSaysNothing_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("JDK 17, the jar rebuilt") << 17 << QStringLiteral("jar") << QByteArray("second greeting\n");
    QTest::newRow("JDK 17, another package's cache") << 17 << QStringLiteral("cache") << QByteArray("first greeting\n");
    QTest::newRow("JDK 17, the runtime's classes replaced") << 17 << QStringLiteral("runtime") << QByteArray("first greeting\n");
    QTest::newRow("JDK 25, the jar rebuilt") << 25 << QStringLiteral("jar") << QByteArray("second greeting\n");
    QTest::newRow("JDK 25, another package's cache") << 25 << QStringLiteral("cache") << QByteArray("first greeting\n");
    QTest::newRow("JDK 25, the runtime's classes replaced") << 25 << QStringLiteral("runtime") << QByteArray("first greeting\n");
}

void DeployPackageTest::staleCacheIsLeftUnusedAndSaysNothing()
{
    QFETCH(int, jdk);
    QFETCH(QString, change);
    QFETCH(QByteArray, output);
    REQUIRE_JDK(jdk);

    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun packaged = packageWithRuntimeOf(jdk, {QStringLiteral("--input"), freshInput({QStringLiteral("first/greeting.jar")}),
                                                            QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                                            QStringLiteral("--dest"), dest});
    QCOMPARE(packaged.exitCode, 0);
    const QDir folder(QDir(dest).filePath(QStringLiteral("Greeting")));
    const QString program = folder.filePath(QStringLiteral("Greeting"));
    if (change == QLatin1String("jar")) {
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("app/greeting.jar"))));
        QVERIFY(QFile::copy(fixtureJar(QStringLiteral("second/greeting.jar")), folder.filePath(QStringLiteral("app/greeting.jar"))));
    } else if (change == QLatin1String("runtime")) {
        // As an update of the runtime in place would: the JDK's own image of its modules,
        // which holds more of them than the runtime's.
        const QString modules = folder.filePath(QStringLiteral("runtime/lib/modules"));
        QVERIFY(QFile::remove(modules));
        QVERIFY(QFile::copy(QDir(jdk == 25 ? jdk25Home() : realJavaHome()).filePath(QStringLiteral("lib/modules")), modules));
    } else {
        // The sample's cache, made for another class path.
        const QString cacheFile = cacheFileName(jdk);
        QVERIFY(QFile::remove(folder.filePath(cacheFile)));
        QVERIFY(QFile::copy(QDir(sharedPackage(jdk)->folder()).filePath(cacheFile), folder.filePath(cacheFile)));
    }

    const LauncherRun stale = runLauncher(program);
    QCOMPARE(stale.standardOutput, output);
    QCOMPARE(stale.standardError, QByteArray());
    QCOMPARE(stale.exitCode, 0);

    // It was stale indeed: the classes came from the jar.
    const QString log = workDir->filePath(QStringLiteral("class-load.log"));
    const LauncherRun logged = runLauncher(program, startLoggingClassLoads(log, workDir->path()));
    QCOMPARE(logged.standardOutput, output);
    QVERIFY(loadedFromJar(readFile(log), QStringLiteral("fixture.Greeting")));
}

void DeployPackageTest::cacheIsUsedOnlyWhileEverythingMatches_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("cacheUsed");    // after the change

    for (const int jdk : {17, 25}) {
        const auto row = [jdk](const char *what) -> QTestData & { return QTest::addRow("JDK %d, %s", jdk, what); };
        // The JVMs check a jar's size and time at most: this one only the launcher tells apart.
        row("the jar replaced by a build of the same size, its time kept")
                << jdk << QStringLiteral("same-size jar") << QByteArray("third greeting\n") << false;
        row("the jar deleted") << jdk << QStringLiteral("jar deleted") << QByteArray() << false;
        row("a jar added to the class path") << jdk << QStringLiteral("jar added") << QByteArray("first greeting\n") << false;
        row("the cache file deleted") << jdk << QStringLiteral("cache deleted") << QByteArray("first greeting\n") << false;
        // The JVM maps a cache cut short or overwritten inside and crashes on it, as java
        // does: the launcher must not hand it one.
        row("the cache file cut to half") << jdk << QStringLiteral("cache cut") << QByteArray("first greeting\n") << false;
        row("4 KiB of the cache overwritten 8 KiB before its end")
                << jdk << QStringLiteral("cache overwritten") << QByteArray("first greeting\n") << false;
        // JDK 17 takes a class path elsewhere, or a jar of another time, for another one; JDK 25
        // checks neither, and the jars' content is what it was.
        row("the folder moved") << jdk << QStringLiteral("moved") << QByteArray("first greeting\n") << (jdk == 25);
        row("the folder copied without its times")
                << jdk << QStringLiteral("copied") << QByteArray("first greeting\n") << (jdk == 25);
    }
    // JDK 17 would refuse to start with the AOT cache's options and their log tag "aot".
    QTest::newRow("JDK 25, the runtime replaced by a JDK 17 runtime")
            << 25 << QStringLiteral("runtime 17") << QByteArray("first greeting\n") << false;
}

void DeployPackageTest::cacheIsUsedOnlyWhileEverythingMatches()
{
    QFETCH(int, jdk);
    QFETCH(QString, change);
    QFETCH(QByteArray, output);
    QFETCH(bool, cacheUsed);
    REQUIRE_JDK(jdk);

    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun packaged = packageWithRuntimeOf(jdk, {QStringLiteral("--input"), freshInput({QStringLiteral("stored/first/greeting.jar")}),
                                                            QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                                            QStringLiteral("--dest"), dest});
    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    QString folder = QDir(dest).filePath(QStringLiteral("Greeting"));
    const QString log = workDir->filePath(QStringLiteral("class-load.log"));
    const QString workingDirectory = workDir->filePath(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(workingDirectory));
    const LauncherStart logging = startLoggingClassLoads(log, workingDirectory);
    const auto program = [&folder] { return QDir(folder).filePath(QStringLiteral("Greeting")); };

    const LauncherRun before = runLauncher(program(), logging);
    QCOMPARE(before.standardOutput, QByteArray("first greeting\n"));
    QVERIFY2(loadedFromCache(readFile(log), QStringLiteral("fixture.Greeting")), "the cache was not in use to begin with");

    const QString jar = QDir(folder).filePath(QStringLiteral("app/greeting.jar"));
    const QString cache = QDir(folder).filePath(cacheFileName(jdk));
    if (change == QLatin1String("same-size jar")) {
        const QByteArray third = readFile(fixtureJar(QStringLiteral("stored/third/greeting.jar")));
        QCOMPARE(third.size(), QFileInfo(jar).size());
        const QDateTime time = QFileInfo(jar).lastModified();
        QFile file(jar);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(third), third.size());
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(jar).lastModified(), time);
    } else if (change == QLatin1String("jar deleted")) {
        QVERIFY(QFile::remove(jar));
    } else if (change == QLatin1String("jar added")) {
        // The program stamped again as show prints it, with one more class path entry and the
        // cache's record as it was.
        QVERIFY(copyFile(fixtureJar(QStringLiteral("nomain.jar")), QDir(folder).filePath(QStringLiteral("app/extra.jar"))));
        QJsonObject parameters = shownParameters(program());
        QJsonArray classPath = parameters.value(QLatin1String("ClassPath")).toArray();
        classPath.append(QStringLiteral("app/extra.jar"));
        parameters.insert(QStringLiteral("ClassPath"), classPath);
        QVERIFY(parameters.contains(QLatin1String("StartupCache")));
        const QString params = workDir->filePath(QStringLiteral("params.json"));
        QVERIFY(writeFile(params, QJsonDocument(parameters).toJson()));
        const LauncherRun stamped = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"), builtLauncherPath(),
                                               QStringLiteral("--output"), program(), QStringLiteral("--params"), params});
        QCOMPARE(stamped.standardError, QByteArray());
        QCOMPARE(shownParameters(program()), parameters);
    } else if (change == QLatin1String("cache deleted")) {
        QVERIFY(QFile::remove(cache));
    } else if (change == QLatin1String("cache cut")) {
        QVERIFY(QFile::resize(cache, QFileInfo(cache).size() / 2));
    } else if (change == QLatin1String("cache overwritten")) {
        QFile file(cache);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.seek(size - 8192));
        QByteArray noise(4096, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QCOMPARE(file.write(noise), noise.size());
        file.close();
        QCOMPARE(QFileInfo(cache).size(), size);
    } else if (change == QLatin1String("moved")) {
        const QString moved = workDir->filePath(QStringLiteral("moved here/Greeting"));
        QVERIFY(QDir().mkpath(QFileInfo(moved).absolutePath()));
        QVERIFY(QDir().rename(folder, moved));
        folder = moved;
    } else if (change == QLatin1String("copied")) {
        const QString copy = workDir->filePath(QStringLiteral("copy/Greeting"));
        QVERIFY(copyTree(folder, copy));
        folder = copy;
    } else {
        const QString runtime = QDir(folder).filePath(QStringLiteral("runtime"));
        QVERIFY(QDir(runtime).removeRecursively());
        QVERIFY(copyTree(sharedPackage(17)->runtime(), runtime));
    }

    // Exactly what the program does without a cache: its output, nothing more, and its status.
    LauncherStart plain;
    plain.workingDirectory = workingDirectory;
    const LauncherRun after = runLauncher(program(), plain);
    QCOMPARE(after.standardOutput, output);
    if (output.isEmpty()) {
        QVERIFY2(after.standardError.contains("java.lang.ClassNotFoundException: fixture.Greeting\n"), after.standardError.constData());
        QCOMPARE(after.exitCode, 255);
    } else {
        QCOMPARE(after.standardError, QByteArray());
        QCOMPARE(after.exitCode, 0);
        const LauncherRun logged = runLauncher(program(), logging);
        QCOMPARE(logged.standardOutput, output);
        const QByteArray classLoads = readFile(log);
        QCOMPARE(loadedFromCache(classLoads, QStringLiteral("fixture.Greeting")), cacheUsed);
        QCOMPARE(loadedFromJar(classLoads, QStringLiteral("fixture.Greeting")), !cacheUsed);
    }
    // No crash report either.
    QCOMPARE(entriesOf(workingDirectory), QStringList());
}

void DeployPackageTest::trainingOutputIsKeptOnlyInItsTail()
{
    REQUIRE_JDK(17);
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFileInfo(time).isExecutable())
        QSKIP("no /usr/bin/time to measure the peak memory with (scripts/install-deps.sh installs it)");
    // The peak that time reports is the largest of package's and of its children's, the
    // training run's among them: a training run that writes 300 MB to standard error, kept
    // whole, would grow package by as much above one that writes nothing.
    const QString input = freshInput({QStringLiteral("first/greeting.jar")});
    const auto peakKiB = [&](const QString &name, const QStringList &trainingArguments) -> qint64 {
        const QString peak = workDir->filePath(name + QStringLiteral(".peak"));
        LauncherStart start;
        start.arguments = QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peak, deployPath(),
                                      QStringLiteral("package"), QStringLiteral("--runtime-image"), sharedPackage(17)->runtime(),
                                      QStringLiteral("--input"), input, QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                      QStringLiteral("--name"), name, QStringLiteral("--dest"), workDir->filePath(QStringLiteral("dist")),
                                      QStringLiteral("--java-options"), QStringLiteral("-Xmx32m"), QStringLiteral("--training-args")}
                + trainingArguments;
        // AddressSanitizer holds freed memory back for a while, up to 256 MB by default, and
        // that would count as package's own.
        QStringList asanOptions = start.environment.value(QStringLiteral("ASAN_OPTIONS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        asanOptions.append(QStringLiteral("quarantine_size_mb=4"));
        start.environment.insert(QStringLiteral("ASAN_OPTIONS"), asanOptions.join(QLatin1Char(':')));
        start.timeoutMs = 180000;
        const LauncherRun run = runLauncher(time, start);
        bool isNumber = false;
        const qint64 kib = readFile(peak).trimmed().toLongLong(&isNumber);
        if (!run.standardError.isEmpty() || run.exitCode != 0 || !isNumber) {
            qWarning("%s", run.standardError.constData());
            return -1;
        }
        return kib;
    };
    const qint64 quiet = peakKiB(QStringLiteral("Quiet"), {});
    const qint64 noisy = peakKiB(QStringLiteral("Noisy"), {QStringLiteral("noise")});
    QVERIFY(quiet > 0 && noisy > 0);
    QVERIFY2(noisy < quiet + 64 * 1024, qPrintable(QStringLiteral("peak RSS %1 KiB with 300 MB on standard error, %2 KiB without")
                                                         .arg(noisy).arg(quiet)));
}

void DeployPackageTest::classPathHasTheMainJarFirstThenTheOthersByPath()
{
    REQUIRE_JDK(17);
    // Everything in the input goes into app/; the jars below it make the class path.
    const QString input = freshInput({QStringLiteral("hello.jar")});
    QVERIFY(copyFile(fixtureJar(QStringLiteral("nomain.jar")), QDir(input).filePath(QStringLiteral("zeta.jar"))));
    QVERIFY(copyFile(fixtureJar(QStringLiteral("nomain.jar")), QDir(input).filePath(QStringLiteral("lib/b.jar"))));
    QVERIFY(copyFile(fixtureJar(QStringLiteral("nomain.jar")), QDir(input).filePath(QStringLiteral("lib/a.jar"))));
    QVERIFY(copyFile(fixtureJar(QStringLiteral("nomain.jar")), QDir(input).filePath(QStringLiteral("alpha.jar"))));
    QVERIFY(writeFile(QDir(input).filePath(QStringLiteral("conf/app.properties")), "key=value\n"));
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun packaged = packageWithRuntimeOf(17, {QStringLiteral("--input"), input,
                                                           QStringLiteral("--main-jar"), QStringLiteral("zeta.jar"),
                                                           QStringLiteral("--main-class"), sampleMainClass,
                                                           QStringLiteral("--name"), QStringLiteral("Sorted"),
                                                           QStringLiteral("--startup-cache"), QStringLiteral("off"),
                                                           QStringLiteral("--java-options"), QStringLiteral("-Dname=$APPDIR/conf"),
                                                           QStringLiteral("--java-options"), QStringLiteral("-Xmx64m"),
                                                           QStringLiteral("--dest"), dest});
    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    QCOMPARE(progressDetail(packaged.standardOutput, QStringLiteral("training")), QStringLiteral("none: --startup-cache off"));

    const QString folder = QDir(dest).filePath(QStringLiteral("Sorted"));
    const QJsonObject parameters = shownParameters(QDir(folder).filePath(QStringLiteral("Sorted")));
    QCOMPARE(parameters.value(QLatin1String("ClassPath")).toArray(),
             QJsonArray({QStringLiteral("app/zeta.jar"), QStringLiteral("app/alpha.jar"), QStringLiteral("app/hello.jar"),
                         QStringLiteral("app/lib/a.jar"), QStringLiteral("app/lib/b.jar")}));
    QCOMPARE(parameters.value(QLatin1String("JvmOptions")).toArray(),
             QJsonArray({QStringLiteral("-Dname=$APPDIR/conf"), QStringLiteral("-Xmx64m")}));
    QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("app/conf/app.properties"))), QByteArray("key=value\n"));
    QCOMPARE(entriesOf(folder), QStringList({QStringLiteral("Sorted"), QStringLiteral("app"), QStringLiteral("runtime")}));
}

// A runtime jlinked without --generate-cds-archive: the JVM makes no dynamic archive without
// a base archive, and would not even start the training run.
void DeployPackageTest::runtimeWithoutBaseArchiveIsPackagedWithoutCache()
{
    REQUIRE_JDK(17);
    const QString runtime = workDir->filePath(QStringLiteral("runtime"));
    QVERIFY(copyTree(sharedPackage(17)->runtime(), runtime));
    QVERIFY(QFile::remove(QDir(runtime).filePath(QStringLiteral("lib/server/classes.jsa"))));
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun packaged = runDeploy({QStringLiteral("package"), QStringLiteral("--runtime-image"), runtime,
                                            QStringLiteral("--input"), freshInput({QStringLiteral("hello.jar")}),
                                            QStringLiteral("--main-jar"), QStringLiteral("hello.jar"), QStringLiteral("--dest"), dest});
    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    QCOMPARE(progressDetail(packaged.standardOutput, QStringLiteral("training")),
             QStringLiteral("none: the runtime holds no lib/server/classes.jsa, the base CDS archive that a dynamic archive needs "
                            "(jlink --generate-cds-archive makes it)"));

    const QString folder = QDir(dest).filePath(QStringLiteral("HelloApp"));
    QCOMPARE(entriesOf(folder), QStringList({QStringLiteral("HelloApp"), QStringLiteral("app"), QStringLiteral("runtime")}));
    LauncherStart start;
    start.arguments = QStringList{QStringLiteral("one")};
    const LauncherRun run = runLauncher(QDir(folder).filePath(QStringLiteral("HelloApp")), start);
    QCOMPARE(run.standardOutput, sampleOutput(folder));
    QCOMPARE(run.exitCode, 0);
}

void DeployPackageTest::runsAsJavaJarWithWhatItsManifestAsks_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QJsonArray>("options");

    // Its Add-Opens is longer than a manifest line: the jar tool went on in a second line.
    const QJsonArray opens{QStringLiteral("--add-opens=java.base/java.lang=ALL-UNNAMED"),
                           QStringLiteral("--add-opens=java.base/java.util=ALL-UNNAMED"),
                           QStringLiteral("--add-opens=java.base/java.lang.reflect=ALL-UNNAMED")};
    // JDK 17 knows no Enable-Native-Access: java -jar passes it over, and so does package.
    QTest::newRow("JDK 17: Add-Opens") << 17 << opens;
    // Without the option, JDK 25 warns of the native library that opens.jar loads.
    QTest::newRow("JDK 25: Add-Opens and Enable-Native-Access")
            << 25 << (QJsonArray(opens) << QStringLiteral("--enable-native-access=ALL-UNNAMED"));
}

void DeployPackageTest::runsAsJavaJarWithWhatItsManifestAsks()
{
    QFETCH(int, jdk);
    QFETCH(QJsonArray, options);
    REQUIRE_JDK(jdk);
    const QString input = freshInput({QStringLiteral("opens.jar")});
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun packaged = packageWithRuntimeOf(jdk, {QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                                            QStringLiteral("opens.jar"), QStringLiteral("--startup-cache"),
                                                            QStringLiteral("off"), QStringLiteral("--dest"), dest});
    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    const QString program = QDir(dest).filePath(QStringLiteral("Opens/Opens"));
    QCOMPARE(shownParameters(program).value(QLatin1String("JvmOptions")).toArray(), options);

    QProcess java;
    java.start(QDir(jdk == 25 ? jdk25Home() : realJavaHome()).filePath(QStringLiteral("bin/java")),
               {QStringLiteral("-jar"), QDir(input).filePath(QStringLiteral("opens.jar"))});
    QVERIFY(java.waitForFinished(60000));
    const LauncherRun run = runLauncher(program);
    QCOMPARE(java.exitCode(), 0);
    QCOMPARE(run.standardOutput, java.readAllStandardOutput());
    QCOMPARE(run.standardError, java.readAllStandardError());
    QCOMPARE(run.exitCode, 0);
}

void DeployPackageTest::trainingRunReadsNoOptionsFile_data()
{
    QTest::addColumn<QString>("userOptions");

    QTest::newRow("user options on") << QStringLiteral("on");
    QTest::newRow("user options off") << QStringLiteral("off");
}

// The packager's own options file for the program, broken: the training run must not read it,
// and the program reads it afterwards unless packaged with user options off.
void DeployPackageTest::trainingRunReadsNoOptionsFile()
{
    QFETCH(QString, userOptions);
    REQUIRE_JDK(17);
    const QString input = freshInput({QStringLiteral("hello.jar")});
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString settings = workDir->filePath(QStringLiteral("settings"));
    const QString userFile = QDir(settings).filePath(QStringLiteral("HelloApp/HelloApp.vmoptions"));
    QVERIFY(writeFile(userFile, "-Dx=${KORVANE_TEST_UNSET}\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
    environment.remove(QStringLiteral("KORVANE_TEST_UNSET"));

    const LauncherRun packaged = runDeploy(
            QStringList{QStringLiteral("package"), QStringLiteral("--runtime-image"), sharedPackage(17)->runtime(),
                        QStringLiteral("--input"), input, QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                        QStringLiteral("--dest"), dest, QStringLiteral("--user-options"), userOptions},
            environment);

    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    const QString folder = QDir(dest).filePath(QStringLiteral("HelloApp"));
    const QString program = QDir(folder).filePath(QStringLiteral("HelloApp"));
    QCOMPARE(shownParameters(program).value(QLatin1String("UserOptions")), QJsonValue(userOptions == QLatin1String("on")));
    LauncherStart start;
    start.environment = environment;
    start.arguments = QStringList{QStringLiteral("one")};
    const LauncherRun run = runLauncher(program, start);
    if (userOptions == QLatin1String("on")) {
        QCOMPARE(run.standardError, "Unable to use JVM options file " + QFile::encodeName(userFile) + ", line 1\n"
                                            "The environment variable KORVANE_TEST_UNSET is not set.\n");
        QCOMPARE(run.exitCode, failureExitCode());
    } else {
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.standardOutput, sampleOutput(folder));
        QCOMPARE(run.exitCode, 0);
    }
}

void DeployPackageTest::badInputLeavesNoFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");

    // {input} holds hello.jar, nomain.jar and first/greeting.jar's greeting.jar; {runtime} is
    // the shared JDK 17 runtime; {jdk} the JDK of the tests.
    const QStringList common{QStringLiteral("--input"), QStringLiteral("{input}"), QStringLiteral("--dest"), QStringLiteral("{dest}")};
    const QStringList withRuntime = common + QStringList{QStringLiteral("--runtime-image"), QStringLiteral("{runtime}")};

    QTest::newRow("a main jar that is not there")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("nosuch.jar")}
            << QStringList{QStringLiteral("the main jar nosuch.jar is not in")};
    QTest::newRow("no main class: none given, none in the jar")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("nomain.jar"),
                                         QStringLiteral("--jdk"), QStringLiteral("{jdk}")}
            << QStringList{QStringLiteral("no main class"), QStringLiteral("nomain.jar"), QStringLiteral("names no Main-Class")};
    QTest::newRow("jlink fails")
            << common + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"), QStringLiteral("--jdk"),
                                    QStringLiteral("{jdk}"), QStringLiteral("--add-modules"), QStringLiteral("no.such.module")}
            << QStringList{QStringLiteral("jlink failed with exit status 1"), QStringLiteral("Module no.such.module not found")};
    QTest::newRow("a training run that does not end")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                         QStringLiteral("--training-timeout"), QStringLiteral("2"),
                                         QStringLiteral("--training-args"), QStringLiteral("hang")}
            << QStringList{QStringLiteral("the training run did not end within 2 s")};
    QTest::newRow("a training run that fails")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--main-class"), QStringLiteral("fixture.Missing")}
            << QStringList{QStringLiteral("the training run failed with exit status 255: standard error: "),
                           QStringLiteral("java.lang.ClassNotFoundException: fixture.Missing")};
    QTest::newRow("a runtime image without a JVM")
            << common + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                    QStringLiteral("--runtime-image"), QStringLiteral("{input}")}
            << QStringList{QStringLiteral("holds no libjvm.so below its lib directory")};
    QTest::newRow("modules for a runtime image given")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--add-modules"), QStringLiteral("java.base")}
            << QStringList{QStringLiteral("--add-modules"), QStringLiteral("--runtime-image")};
    QTest::newRow("an input that is not there")
            << QStringList{QStringLiteral("--input"), QStringLiteral("{dest}/nosuch"), QStringLiteral("--dest"),
                           QStringLiteral("{dest}"), QStringLiteral("--main-jar"), QStringLiteral("hello.jar")}
            << QStringList{QStringLiteral("nosuch is no directory")};
    QTest::newRow("a name that is a path")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--name"), QStringLiteral("../up")}
            << QStringList{QStringLiteral("\"../up\" is no plain file name")};
    QTest::newRow("version information for a program that is no Windows program")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--app-version"), QStringLiteral("2.5")}
            << QStringList{QStringLiteral("is not a Windows program")};
    QTest::newRow("a main jar outside the input")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("../input/hello.jar")}
            << QStringList{QStringLiteral("the main jar ../input/hello.jar is not a path inside")};
    QTest::newRow("a main jar by its absolute path")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("{input}/hello.jar")}
            << QStringList{QStringLiteral("hello.jar is not a path inside"), QStringLiteral("relative to it")};
    QTest::newRow("a destination inside the runtime image")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--dest"), QStringLiteral("{runtime}/new/dist")}
            << QStringList{QStringLiteral("/new/dist lies inside"), QStringLiteral("copied into itself")};
    QTest::newRow("an unknown user options mode")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--user-options"), QStringLiteral("yes")}
            << QStringList{QStringLiteral("--user-options yes"), QStringLiteral("on or off")};
    QTest::newRow("an unknown cache mode")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--startup-cache"), QStringLiteral("on")}
            << QStringList{QStringLiteral("--startup-cache on: it is auto or off")};
    QTest::newRow("a cache option of the user's own, while package makes the cache")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--java-options"), QStringLiteral("-Xmx64m"),
                                         QStringLiteral("--java-options"), QStringLiteral("-XX:ArchiveClassesAtExit={dest}/own.jsa")}
            << QStringList{QStringLiteral("--java-options -XX:ArchiveClassesAtExit="),
                           QStringLiteral("own.jsa makes or uses a start-up cache of its own"),
                           QStringLiteral("or give --startup-cache off")};
    QTest::newRow("-Xshare:off of the user's own")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--java-options"), QStringLiteral("-Xshare:off")}
            << QStringList{QStringLiteral("--java-options -Xshare:off makes or uses a start-up cache of its own")};
    // The JVM ends the process itself; the launcher has its report written to standard error.
    QTest::newRow("a training run whose JVM does not start: its reason in the message")
            << withRuntime + QStringList{QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                         QStringLiteral("--java-options"), QStringLiteral("-Xmx1m")}
            << QStringList{QStringLiteral("the training run failed with exit status 1: standard error: "),
                           QStringLiteral("Too small maximum heap | Unable to create Java Virtual Machine")};
}

void DeployPackageTest::badInputLeavesNoFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);
    REQUIRE_JDK(17);

    const QString input = freshInput({QStringLiteral("hello.jar"), QStringLiteral("nomain.jar"), QStringLiteral("first/greeting.jar")});
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    QVERIFY(QDir().mkpath(dest));
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("{input}"), input).replace(QLatin1String("{dest}"), dest);
        argument.replace(QLatin1String("{runtime}"), sharedPackage(17)->runtime()).replace(QLatin1String("{jdk}"), realJavaHome());
    }
    const QStringList inputEntries = entriesOf(input);
    const QStringList runtimeEntries = entriesOf(sharedPackage(17)->runtime());

    const LauncherRun run = runDeploy(QStringList{QStringLiteral("package")} + arguments);

    QCOMPARE(run.exitCode, 1);
    const QString message = QString::fromUtf8(run.standardError);
    QVERIFY2(message.startsWith(QLatin1String("korvane-deploy: ")) && message.count(QLatin1Char('\n')) == 1
                     && message.endsWith(QLatin1Char('\n')),
             qPrintable(message));
    for (const QString &word : words)
        QVERIFY2(message.contains(word), qPrintable(QStringLiteral("\"%1\" not in: %2").arg(word, message)));
    QCOMPARE(entriesOf(dest), QStringList());
    QCOMPARE(entriesOf(input), inputEntries);
    QCOMPARE(entriesOf(sharedPackage(17)->runtime()), runtimeEntries);
}

void DeployPackageTest::refusesADestinationInsideTheInput_data()
{
    QTest::addColumn<QString>("dest");

    QTest::newRow("the input itself") << QStringLiteral("{input}/.");
    QTest::newRow("a directory below the input, yet to be made") << QStringLiteral("{input}/dist/new");
#ifdef Q_OS_WIN
    QTest::newRow("below the input, in other letter case") << QStringLiteral("{INPUT}\\dist");
#else
    QTest::newRow("below a link to the input") << QStringLiteral("{link}/dist");
#endif
}

// No JDK needed: the destination is checked before anything is made or any tool runs.
void DeployPackageTest::refusesADestinationInsideTheInput()
{
    QFETCH(QString, dest);
    const QString input = workDir->filePath(QStringLiteral("input"));
    QVERIFY(writeFile(QDir(input).filePath(QStringLiteral("app.jar")), "a jar as far as its name goes"));
    const QString link = workDir->filePath(QStringLiteral("link"));
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(input, link));
#endif
    dest.replace(QLatin1String("{input}"), input).replace(QLatin1String("{INPUT}"), QDir::toNativeSeparators(input.toUpper()))
            .replace(QLatin1String("{link}"), link);

    const LauncherRun run = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                       QStringLiteral("app.jar"), QStringLiteral("--main-class"), QStringLiteral("app.Main"),
                                       QStringLiteral("--launcher"), builtLauncherPath(), QStringLiteral("--dest"), dest});

    QCOMPARE(QString::fromUtf8(run.standardError).remove(QLatin1Char('\r')),
             QStringLiteral("korvane-deploy: the destination %1 lies inside %2, which would then be copied into itself\n")
                     .arg(QDir::toNativeSeparators(dest), QDir::toNativeSeparators(input)));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(entriesOf(input), QStringList{QStringLiteral("app.jar")});
}

void DeployPackageTest::linksInTheInputAreCopiedAsWhatTheyLeadTo_data()
{
    QTest::addColumn<QString>("linkTarget");
    QTest::addColumn<QString>("refusal");

    // {input} and {dest} as package is given them; {outside} a directory beside both.
    QTest::newRow("a link to a directory outside: its files copied") << QStringLiteral("{outside}") << QString();
    QTest::newRow("a link to the input's own directory") << QStringLiteral("{input}")
                                                         << QStringLiteral("which holds it");
    QTest::newRow("a link up, above the input") << QStringLiteral("..") << QStringLiteral("which holds it");
    QTest::newRow("a link to the destination") << QStringLiteral("{dest}")
                                               << QStringLiteral("which holds the folder being made");
}

void DeployPackageTest::linksInTheInputAreCopiedAsWhatTheyLeadTo()
{
    QFETCH(QString, linkTarget);
    QFETCH(QString, refusal);
    REQUIRE_JDK(17);

    const QString input = freshInput({QStringLiteral("hello.jar")});
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString outside = workDir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(dest));
    QVERIFY(writeFile(QDir(outside).filePath(QStringLiteral("notes.txt")), "linked notes\n"));
    linkTarget.replace(QLatin1String("{input}"), input).replace(QLatin1String("{dest}"), dest)
            .replace(QLatin1String("{outside}"), outside);
    const QString link = QDir(input).filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(linkTarget, link));

    const LauncherRun run = packageWithRuntimeOf(17, {QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                                      QStringLiteral("hello.jar"), QStringLiteral("--dest"), dest,
                                                      QStringLiteral("--startup-cache"), QStringLiteral("off")});

    const QString message = QString::fromUtf8(run.standardError);
    if (refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        const QString copied = QDir(dest).filePath(QStringLiteral("HelloApp/app/linked/notes.txt"));
        QCOMPARE(readFile(copied), QByteArray("linked notes\n"));
        QVERIFY(!QFileInfo(QFileInfo(copied).path()).isSymLink());
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(message.startsWith(QLatin1String("korvane-deploy: cannot copy ") + link) && message.contains(refusal)
                     && message.count(QLatin1Char('\n')) == 1,
             qPrintable(message));
    QCOMPARE(entriesOf(dest), QStringList());
}

void DeployPackageTest::replacesAFolderOnlyWhenAskedAndOnlyWhenDone()
{
    REQUIRE_JDK(17);
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString program = QDir(dest).filePath(QStringLiteral("Greeting/Greeting"));
    const auto packageBuild = [&](const QString &build, const QStringList &more) {
        QDir(workDir->filePath(QStringLiteral("input"))).removeRecursively();
        return packageWithRuntimeOf(17, QStringList{QStringLiteral("--input"), freshInput({build + QStringLiteral("/greeting.jar")}),
                                                    QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                                    QStringLiteral("--dest"), dest}
                                                + more);
    };
    QCOMPARE(packageBuild(QStringLiteral("first"), {}).exitCode, 0);

    const LauncherRun refused = packageBuild(QStringLiteral("second"), {});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.standardError.contains("exists already; package replaces it only with --replace"), refused.standardError.constData());
    QCOMPARE(runLauncher(program).standardOutput, QByteArray("first greeting\n"));

    const LauncherRun replaced = packageBuild(QStringLiteral("second"), {QStringLiteral("--replace")});
    QCOMPARE(replaced.standardError, QByteArray());
    QCOMPARE(replaced.exitCode, 0);
    QCOMPARE(runLauncher(program).standardOutput, QByteArray("second greeting\n"));
    QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("Greeting")});

    // The training run happens in the folder's place, after the earlier folder moved aside:
    // when it fails, the earlier folder comes back.
    const LauncherRun failed = packageBuild(QStringLiteral("first"), {QStringLiteral("--replace"), QStringLiteral("--training-timeout"),
                                                                     QStringLiteral("2"), QStringLiteral("--training-args"),
                                                                     QStringLiteral("hang")});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.standardError.contains("did not end within 2 s"), failed.standardError.constData());
    QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("Greeting")});
    const LauncherRun kept = runLauncher(program);
    QCOMPARE(kept.standardOutput, QByteArray("second greeting\n"));
    QCOMPARE(kept.standardError, QByteArray());
}

#ifndef Q_OS_WIN
// The processes whose command line names a path below `directory`: package's tools and its
// training run, which all name the folder being made.
QList<qint64> processesNaming(const QString &directory)
{
    QList<qint64> found;
    const QByteArray name = directory.toLocal8Bit();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        if (isProcess && readFile(QStringLiteral("/proc/%1/cmdline").arg(entry)).contains(name))
            found.append(pid);
    }
    return found;
}
#endif

void DeployPackageTest::interruptedPackageLeavesWhatWasThere_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringTraining");   // else while jlink runs

    QTest::newRow("Ctrl+C while jlink runs") << int(SIGINT) << false;
    QTest::newRow("terminated in the training run, replacing a folder") << int(SIGTERM) << true;
}

void DeployPackageTest::interruptedPackageLeavesWhatWasThere()
{
    QFETCH(int, signal);
    QFETCH(bool, duringTraining);
    REQUIRE_JDK(17);
#ifdef Q_OS_WIN
    Q_UNUSED(signal);
    Q_UNUSED(duringTraining);
    QSKIP("Ctrl+C reaches a Windows program through a console, which this test does not give it");
#else
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString earlier = QDir(dest).filePath(QStringLiteral("Greeting/earlier.txt"));
    QStringList arguments{QStringLiteral("package"), QStringLiteral("--input"), freshInput({QStringLiteral("first/greeting.jar")}),
                          QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"), QStringLiteral("--dest"), dest};
    if (duringTraining) {
        QVERIFY(writeFile(earlier, "the earlier folder\n"));
        arguments += {QStringLiteral("--runtime-image"), sharedPackage(17)->runtime(), QStringLiteral("--replace"),
                      QStringLiteral("--training-args"), QStringLiteral("hang")};
    } else {
        arguments += {QStringLiteral("--jdk"), realJavaHome()};
    }
    QProcess packaging;
    packaging.start(deployPath(), arguments);
    QVERIFY(packaging.waitForStarted());
    const auto stopPackaging = qScopeGuard([&packaging] {
        packaging.kill();
        packaging.waitForFinished();
    });
    // The signal comes to package alone, not to the tool it runs, which it must stop itself.
    const auto toolRuns = [&] {
        QList<qint64> tools = processesNaming(dest);
        tools.removeAll(packaging.processId());
        return !tools.isEmpty();
    };
    QVERIFY(QTest::qWaitFor([&] {
        return toolRuns() && (!duringTraining || QFileInfo::exists(QDir(dest).filePath(QStringLiteral("Greeting/runtime"))));
    }, 60000));
    QCOMPARE(::kill(pid_t(packaging.processId()), signal), 0);

    QVERIFY(packaging.waitForFinished(30000));
    QCOMPARE(packaging.exitStatus(), QProcess::NormalExit);
    QCOMPARE(packaging.exitCode(), 1);
    const QString message = QString::fromUtf8(packaging.readAllStandardError());
    QCOMPARE(message, QStringLiteral("korvane-deploy: interrupted; the application folder was not made, and %1 holds what it held before\n").arg(dest));
    QCOMPARE(processesNaming(dest), QList<qint64>());
    if (duringTraining) {
        QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("Greeting")});
        QCOMPARE(readFile(earlier), QByteArray("the earlier folder\n"));
        QCOMPARE(entriesOf(QFileInfo(earlier).path()), QStringList{QStringLiteral("earlier.txt")});
    } else {
        QCOMPARE(entriesOf(dest), QStringList());
    }
#endif
}

namespace {

// A link to a directory, as a user may have put one. Windows: a junction; under wine, which
// makes none (mklink /J and CreateSymbolicLinkW do nothing there), a link of the host system,
// which wine shows as a reparse point, as a junction is.
bool linkDirectory(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    QProcess::execute(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("mklink"), QStringLiteral("/J"),
                                                  QDir::toNativeSeparators(link), QDir::toNativeSeparators(target)});
    if (QFileInfo(link).exists())
        return true;
    const auto hostPath = [](const QString &path) {
        const QString clean = QDir::fromNativeSeparators(path);
        if (clean.startsWith(QLatin1String("Z:/"), Qt::CaseInsensitive))
            return clean.mid(2);
        return qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c") + clean.mid(2);
    };
    // A program of the host never reports its end to wine's process handle: it is waited
    // for by its work.
    return QProcess::startDetached(QStringLiteral("Z:\\bin\\ln"), {QStringLiteral("-s"), hostPath(target), hostPath(link)})
            && QTest::qWaitFor([&link] { return QFileInfo::exists(link); }, 20000);
#else
    return QFile::link(target, link);
#endif
}

// A package without a JVM: the built launcher, the test-double JVM's home as its runtime, no
// training run.
QStringList packageWithoutJvm(const QString &input, const QString &dest)
{
    return {QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"), QStringLiteral("app.jar"),
            QStringLiteral("--main-class"), QStringLiteral("a.App"), QStringLiteral("--dest"), dest,
            QStringLiteral("--launcher"), builtLauncherPath(), QStringLiteral("--runtime-image"), fakeJavaHome(),
            QStringLiteral("--startup-cache"), QStringLiteral("off")};
}

// "link" where a link (or junction, or what wine shows as one) stands, not followed.
QString entryTypeAt(const QString &path)
{
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? QStringLiteral("link")
                                                                                                 : QStringLiteral("other");
#else
    return QFileInfo(path).isSymLink() ? QStringLiteral("link") : QStringLiteral("other");
#endif
}

#ifdef Q_OS_WIN
const QString programFile = QStringLiteral("App.exe");
#else
const QString programFile = QStringLiteral("App");
#endif

} // namespace

void DeployPackageTest::replaceNeverRemovesThroughALink_data()
{
    QTest::addColumn<QString>("earlier");

    QTest::newRow("DEST/NAME a link to a directory: refused") << QStringLiteral("link");
    QTest::newRow("DEST/NAME a regular file") << QStringLiteral("file");
    QTest::newRow("the earlier folder holding a link to a directory") << QStringLiteral("link inside");
}

void DeployPackageTest::replaceNeverRemovesThroughALink()
{
    QFETCH(QString, earlier);
    const QDir work(workDir->path());
    QVERIFY(writeFile(work.filePath(QStringLiteral("input/app.jar")), "a jar as far as its name goes"));
    const QString precious = work.filePath(QStringLiteral("v/precious"));
    QVERIFY(writeFile(precious, "x\n"));
    const QString dest = work.filePath(QStringLiteral("dist"));
    const QString folder = QDir(dest).filePath(QStringLiteral("App"));
    QVERIFY(QDir().mkpath(dest));
    if (earlier == QLatin1String("link"))
        QVERIFY(linkDirectory(work.filePath(QStringLiteral("v")), folder));
    else if (earlier == QLatin1String("file"))
        QVERIFY(writeFile(folder, "an earlier file\n"));
    else
        QVERIFY(QDir().mkpath(folder) && linkDirectory(work.filePath(QStringLiteral("v")), QDir(folder).filePath(QStringLiteral("data"))));

    const LauncherRun run = runDeploy(packageWithoutJvm(work.filePath(QStringLiteral("input")), dest) + QStringList{QStringLiteral("--replace")});

    QCOMPARE(readFile(precious), QByteArray("x\n"));
    QCOMPARE(entriesOf(work.filePath(QStringLiteral("v"))), QStringList{QStringLiteral("precious")});
    if (earlier == QLatin1String("link")) {
        QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("App")});
        QCOMPARE(QString::fromUtf8(errorText(run)),
                 QStringLiteral("korvane-deploy: %1 is a link, which package does not replace, so that nothing it leads to "
                                "is touched; remove the link first\n").arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(entryTypeAt(folder), QStringLiteral("link"));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    QVERIFY(QFileInfo(QDir(folder).filePath(programFile)).isFile());
#ifdef Q_OS_WIN
    // Under wine a link of the host is no junction that Windows can remove as the link alone:
    // RemoveDirectoryW finds what it leads to not empty, DeleteFileW is denied. It stays, and
    // package says so; what it leads to is untouched, which is what counts.
    if (earlier == QLatin1String("link inside")) {
        QVERIFY2(errorText(run).contains("could not be removed"), run.standardError.constData());
        return;
    }
#endif
    QCOMPARE(errorText(run), QByteArray());
    QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("App")});
}

// The training run fails after the earlier folder, which holds a link, moved aside: the
// folder returns with its link, and the directory the link leads to is as it was.
void DeployPackageTest::failedReplaceBringsTheLinkBack()
{
    REQUIRE_JDK(17);
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString precious = workDir->filePath(QStringLiteral("v/precious"));
    QVERIFY(writeFile(precious, "x\n"));
    const QString link = QDir(dest).filePath(QStringLiteral("Greeting/data"));
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(linkDirectory(QFileInfo(precious).path(), link));

    const LauncherRun failed = packageWithRuntimeOf(17, {QStringLiteral("--input"), freshInput({QStringLiteral("first/greeting.jar")}),
                                                         QStringLiteral("--main-jar"), QStringLiteral("greeting.jar"),
                                                         QStringLiteral("--dest"), dest, QStringLiteral("--replace"),
                                                         QStringLiteral("--training-timeout"), QStringLiteral("2"),
                                                         QStringLiteral("--training-args"), QStringLiteral("hang")});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.standardError.contains("did not end within 2 s"), failed.standardError.constData());
    QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("Greeting")});
    QCOMPARE(entriesOf(QFileInfo(link).path()), QStringList{QStringLiteral("data")});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(entriesOf(QFileInfo(precious).path()), QStringList{QStringLiteral("precious")});
    QCOMPARE(readFile(precious), QByteArray("x\n"));
}

void DeployPackageTest::specialFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("fifo");       // where the FIFO goes, in the input
    QTest::addColumn<QString>("linkTo");     // a link in the input to it, if any
    QTest::addColumn<QString>("mainJar");
    QTest::addColumn<QString>("named");      // what the message names

    QTest::newRow("a FIFO in the input") << QStringLiteral("lib/pipe") << QString() << QStringLiteral("app.jar")
                                         << QStringLiteral("lib/pipe");
    QTest::newRow("a link to a FIFO outside") << QStringLiteral("../pipe") << QStringLiteral("conf/pipe")
                                              << QStringLiteral("app.jar") << QStringLiteral("conf/pipe");
    QTest::newRow("the main jar a FIFO") << QStringLiteral("pipe.jar") << QString() << QStringLiteral("pipe.jar")
                                         << QStringLiteral("pipe.jar");
}

// A FIFO opened for reading waits for a writer for ever, and Ctrl+C went unheard meanwhile.
void DeployPackageTest::specialFilesAreRefusedAtOnce()
{
    QFETCH(QString, fifo);
    QFETCH(QString, linkTo);
    QFETCH(QString, mainJar);
    QFETCH(QString, named);
#ifdef Q_OS_WIN
    QSKIP("a Windows directory holds no FIFO or device");
#else
    const QDir input(workDir->filePath(QStringLiteral("input")));
    QVERIFY(writeFile(input.filePath(QStringLiteral("app.jar")), "a jar as far as its name goes"));
    const QString fifoPath = QDir::cleanPath(input.filePath(fifo));
    QVERIFY(QDir().mkpath(QFileInfo(fifoPath).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
    if (!linkTo.isEmpty())
        QVERIFY(QDir().mkpath(QFileInfo(input.filePath(linkTo)).path()) && QFile::link(fifoPath, input.filePath(linkTo)));
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    QStringList arguments = packageWithoutJvm(input.path(), dest);
    arguments[arguments.indexOf(QStringLiteral("app.jar"))] = mainJar;

    QProcess packaging;
    packaging.start(deployPath(), arguments);
    const auto stopPackaging = qScopeGuard([&packaging] {
        packaging.kill();
        packaging.waitForFinished();
    });
    QVERIFY2(packaging.waitForFinished(30000), "package hangs on the FIFO");
    QCOMPARE(QString::fromUtf8(packaging.readAllStandardError()),
             QStringLiteral("korvane-deploy: %1 is a FIFO, not a file\n").arg(input.filePath(named)));
    QCOMPARE(packaging.exitCode(), 1);
    QCOMPARE(entriesOf(dest), QStringList());
#endif
}

void DeployPackageTest::childToolsDieWithThePackager_data()
{
    QTest::addColumn<bool>("duringTraining");   // else while jlink runs

    QTest::newRow("killed while jlink runs") << false;
    QTest::newRow("killed in the training run") << true;
}

// SIGKILL leaves no time to stop anything: the children must end by themselves. The next run
// for the same name removes the temporary folder that the killed one left.
void DeployPackageTest::childToolsDieWithThePackager()
{
    QFETCH(bool, duringTraining);
    REQUIRE_JDK(17);
#ifdef Q_OS_WIN
    Q_UNUSED(duringTraining);
    QSKIP("no JDK for Windows here to run jlink or a training run on");
#else
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const QString input = freshInput({QStringLiteral("first/greeting.jar")});
    const QStringList common{QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                             QStringLiteral("greeting.jar"), QStringLiteral("--dest"), dest};
    QProcess packaging;
    packaging.start(deployPath(), common + (duringTraining ? QStringList{QStringLiteral("--runtime-image"), sharedPackage(17)->runtime(),
                                                                         QStringLiteral("--training-args"), QStringLiteral("hang")}
                                                           : QStringList{QStringLiteral("--jdk"), realJavaHome()}));
    QVERIFY(packaging.waitForStarted());
    const auto children = [&] {
        QList<qint64> tools = processesNaming(dest);
        tools.removeAll(packaging.processId());
        return tools;
    };
    QVERIFY(QTest::qWaitFor([&] {
        return !children().isEmpty() && (!duringTraining || QFileInfo::exists(QDir(dest).filePath(QStringLiteral("Greeting/runtime"))));
    }, 60000));
    packaging.kill();
    QVERIFY(packaging.waitForFinished());
    QVERIFY2(QTest::qWaitFor([&] { return children().isEmpty(); }, 10000), "a child outlived the packager");
    if (duringTraining)
        return;

    QStringList left = entriesOf(dest);
    QCOMPARE(left.size(), 1);
    const LauncherRun next = runDeploy(common + QStringList{QStringLiteral("--runtime-image"), sharedPackage(17)->runtime(),
                                                            QStringLiteral("--startup-cache"), QStringLiteral("off")});
    QCOMPARE(errorText(next), QByteArray());
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(next.standardOutput.startsWith(QStringLiteral("removed %1, the temporary folder of a run that was killed\n")
                                                    .arg(QDir(dest).filePath(left.first())).toUtf8()),
             next.standardOutput.constData());
    QCOMPARE(entriesOf(dest), QStringList{QStringLiteral("Greeting")});
#endif
}

void DeployPackageTest::earlierRunsFoldersAreTidiedOnlyWhenProvablyTheirs()
{
    const QDir work(workDir->path());
    QVERIFY(writeFile(work.filePath(QStringLiteral("input/app.jar")), "a jar as far as its name goes"));
    const QDir dest(work.filePath(QStringLiteral("dist")));
    // A process that has ended, and so an id that no run has now.
    QProcess ended;
    ended.start(deployPath(), {QStringLiteral("--help")});
    QVERIFY(ended.waitForFinished());
    const qint64 endedId = ended.processId();
    const auto note = [](qint64 id) {
        return QStringLiteral("korvane-deploy run %1 on %2\n").arg(id).arg(QSysInfo::machineHostName()).toUtf8();
    };
    const QString noteName = QStringLiteral(".korvane-deploy-run");
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".App-killed/") + noteName), note(endedId)));
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".App-killed/app/app.jar")), "copied"));
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".App-living/") + noteName), note(QCoreApplication::applicationPid())));
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".App-nonote/app.jar")), "whose?"));
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".App-asides-previous/App")), "an earlier program"));
    QVERIFY(writeFile(dest.filePath(QStringLiteral(".Other-killed/") + noteName), note(endedId)));
    // A link whose directory holds a note of an ended run is still no folder of a run.
    const QString precious = work.filePath(QStringLiteral("v/precious"));
    QVERIFY(writeFile(precious, "x\n"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("v/")) + noteName, note(endedId)));
    QVERIFY(linkDirectory(QFileInfo(precious).path(), dest.filePath(QStringLiteral(".App-linked"))));

    const LauncherRun run = runDeploy(packageWithoutJvm(work.filePath(QStringLiteral("input")), dest.path()));

    QCOMPARE(run.exitCode, 0);
    const QString shown = QDir::toNativeSeparators(dest.absolutePath());
    const QChar separator = QDir::separator();
    QVERIFY2(QByteArray(run.standardOutput).replace("\r\n", "\n").startsWith(QStringLiteral("removed %1%2.App-killed, the temporary folder of a run that was killed\n")
                                                   .arg(shown, separator).toUtf8()),
             run.standardOutput.constData());
    QCOMPARE(QString::fromUtf8(errorText(run)),
             QStringLiteral("korvane-deploy: %1%2.App-asides-previous is what %1%2App held before a run that did not finish moved it aside; it is left as it is\n"
                            "korvane-deploy: %1%2.App-nonote looks like the temporary folder of an earlier run, but holds no note of one; it is left as it is\n")
                     .arg(shown, separator));
    QCOMPARE(entriesOf(dest.path()),
             QStringList({QStringLiteral(".App-asides-previous"), QStringLiteral(".App-linked"), QStringLiteral(".App-living"),
                          QStringLiteral(".App-nonote"), QStringLiteral(".Other-killed"), QStringLiteral("App")}));
    QCOMPARE(readFile(precious), QByteArray("x\n"));
}

// Hundreds of jars, as Spring applications and IDE platforms have, do not fit the block as a
// list: the launcher gets each directory's jars as DIR/*, and runs them in the same order.
void DeployPackageTest::hundredsOfJarsPackageAndRun()
{
    REQUIRE_JDK(17);
    const QString input = freshInput({QStringLiteral("hello.jar")});
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("%1/org.example.group%2-artifact-component-%2-%3.%4.%5.jar")
                                     .arg(i < 300 ? QStringLiteral(".") : QStringLiteral("lib")).arg(i).arg(i % 7).arg(i % 10).arg(i % 13);
        QVERIFY(copyFile(fixtureJar(QStringLiteral("hello.jar")), QDir::cleanPath(QDir(input).filePath(name))));
    }
    // Two builds of the main class in lib/: the one whose name comes first is the one that runs.
    QVERIFY(copyFile(fixtureJar(QStringLiteral("second/greeting.jar")), QDir(input).filePath(QStringLiteral("lib/greeting-a-2.0.jar"))));
    QVERIFY(copyFile(fixtureJar(QStringLiteral("first/greeting.jar")), QDir(input).filePath(QStringLiteral("lib/greeting-b-1.0.jar"))));
    const QString dest = workDir->filePath(QStringLiteral("dist"));

    const LauncherRun packaged = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                            QStringLiteral("hello.jar"), QStringLiteral("--main-class"), QStringLiteral("fixture.Greeting"),
                                            QStringLiteral("--dest"), dest, QStringLiteral("--jdk"), realJavaHome()});

    QCOMPARE(errorText(packaged), QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    QCOMPARE(progressDetail(packaged.standardOutput, QStringLiteral("copy")),
             QStringLiteral("app/: 403 files, the class path 403 jars, too many to list in the program: "
                            "given as the main jar and DIR/* for each of 2 directories"));
    const QString program = QDir(dest).filePath(QStringLiteral("Greeting/Greeting"));
    QCOMPARE(shownParameters(program).value(QLatin1String("ClassPath")).toArray(),
             QJsonArray({QStringLiteral("app/hello.jar"), QStringLiteral("app/*"), QStringLiteral("app/lib/*")}));
    const LauncherRun run = runLauncher(program);
    QCOMPARE(run.standardOutput, QByteArray("second greeting\n"));
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
}

// Options too long for the block, whatever form the class path takes: said before jdeps runs.
void DeployPackageTest::parametersTooLargeAreRefusedBeforeJdeps()
{
    REQUIRE_JDK(17);
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun run = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), freshInput({QStringLiteral("hello.jar")}),
                                       QStringLiteral("--main-jar"), QStringLiteral("hello.jar"), QStringLiteral("--dest"), dest,
                                       QStringLiteral("--jdk"), realJavaHome(), QStringLiteral("--main-class"), sampleMainClass,
                                       QStringLiteral("--java-options"), QStringLiteral("-Dbig=") + QString(17000, QLatin1Char('x'))});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardOutput, QByteArray());
    QVERIFY2(run.standardError.contains("over the 16372 its block holds")
                     && run.standardError.contains("give shorter --java-options (17006 bytes now)"),
             run.standardError.constData());
    QCOMPARE(entriesOf(dest), QStringList());
}

void DeployPackageTest::refusalsSayWhy_data()
{
    QTest::addColumn<QStringList>("arguments");   // {dest} is work/made/dist, {work} the test's directory
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("message");

    QTest::newRow("--dest naming a file") << QStringList{QStringLiteral("--dest"), QStringLiteral("{work}/afile")}
                                          << QStringLiteral("file") << QStringLiteral("the destination {work}/afile is a file, not a directory");
    QTest::newRow("--dest below a file") << QStringList{QStringLiteral("--dest"), QStringLiteral("{work}/afile/dist")}
                                         << QStringLiteral("file")
                                         << QStringLiteral("cannot make the destination {work}/afile/dist: {work}/afile is a file, not a directory");
    QTest::newRow("--jdk that is not there, and no main class") << QStringList{QStringLiteral("--jdk"), QStringLiteral("{work}/nosuch")}
                                                                << QStringLiteral("no main class")
                                                                << QStringLiteral("the JDK {work}/nosuch is no directory");
    QTest::newRow("--name empty") << QStringList{QStringLiteral("--name"), QString()} << QString()
                                  << QStringLiteral("--name is empty; give the program a name, or leave the flag out for the main class's simple name");
#ifndef Q_OS_WIN
    // A Windows program's name ends in .exe, and takes no such place.
    QTest::newRow("--name of the folder's own directory")
            << QStringList{QStringLiteral("--name"), QStringLiteral("app")} << QString()
            << QStringLiteral("the program app would take the place of the folder's app; give it another name with --name");
    // The training run would write the cache over the program, and the cache would be lost.
    QTest::newRow("--name of the start-up cache's file")
            << QStringList{QStringLiteral("--name"), QStringLiteral("app.jsa")} << QString()
            << QStringLiteral("the program app.jsa would take the place of the folder's app.jsa; give it another name with --name");
#endif
    // The destination the failed run made goes again, all of it that it made.
    QTest::newRow("a jar with the path-list separator in its name")
            << QStringList() << QStringLiteral("separator")
            << QStringLiteral("the jar {work}/input/lib/a%1b.jar has '%1' in its path, which separates the entries of a class path; rename it")
                       .arg(QDir::listSeparator());
}

void DeployPackageTest::refusalsSayWhy()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    const QDir work(workDir->path());
    QVERIFY(writeFile(work.filePath(QStringLiteral("input/app.jar")), "a jar as far as its name goes"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("afile")), "a file\n"));
    QStringList packaging = packageWithoutJvm(work.filePath(QStringLiteral("input")), work.filePath(QStringLiteral("made/dist")));
    if (setUp == QLatin1String("no main class"))
        packaging.remove(packaging.indexOf(QStringLiteral("--main-class")), 2);
    if (setUp == QLatin1String("separator"))
        QVERIFY(writeFile(work.filePath(QStringLiteral("input/lib/a%1b.jar").arg(QDir::listSeparator())), "a jar as far as its name goes"));
    for (QString &argument : arguments)
        argument.replace(QLatin1String("{work}"), work.path());
    // The later of two values counts.
    const LauncherRun run = runDeploy(packaging + arguments);

    QCOMPARE(QString::fromUtf8(errorText(run)),
             QStringLiteral("korvane-deploy: %1\n").arg(message.replace(QLatin1String("{work}"), QDir::toNativeSeparators(work.path()))
                                                                 .replace(QLatin1Char('/'), QDir::separator())));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("made"))));
}

// jdeps says "zip END header not found", and not of which jar.
void DeployPackageTest::jarThatIsNoZipIsNamed()
{
    REQUIRE_JDK(17);
    const QString input = freshInput({QStringLiteral("hello.jar")});
    QVERIFY(writeFile(QDir(input).filePath(QStringLiteral("lib/broken.jar")), "a jar as far as its name goes"));
    const QString dest = workDir->filePath(QStringLiteral("dist"));
    const LauncherRun run = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                       QStringLiteral("hello.jar"), QStringLiteral("--dest"), dest, QStringLiteral("--jdk"), realJavaHome()});
    QCOMPARE(run.exitCode, 1);
    const QString message = QString::fromUtf8(run.standardError);
    QVERIFY2(message.startsWith(QStringLiteral("korvane-deploy: %1/lib/broken.jar is no jar: it is not a zip file; jdeps failed with exit status 1: ").arg(input))
                     && message.count(QLatin1Char('\n')) == 1,
             qPrintable(message));
    QCOMPARE(entriesOf(dest), QStringList());
}

void DeployPackageTest::followsTheImportsOfAWindowsLauncher_data()
{
    QTest::addColumn<QStringList>("dlls");        // "directory/file name: import, import"
    QTest::addColumn<QStringList>("expected");    // "directory/file name" of each DLL beside the program, as met
    QTest::addColumn<QString>("leftToWindows");
    QTest::addColumn<QString>("failure");

    // The launcher imports Qt6Core.dll, libstdc++-6.dll and KERNEL32.dll.
    QTest::newRow("imports followed through the DLLs found, names compared without case")
            << QStringList{QStringLiteral("qt/Qt6Core.dll: libstdc++-6.dll, KERNEL32.dll, libwinpthread-1.dll"),
                           QStringLiteral("gcc/libstdc++-6.dll: LIBGCC_S_SEH-1.dll, msvcrt.dll, kernel32.DLL"),
                           QStringLiteral("gcc/libgcc_s_seh-1.dll:"),
                           QStringLiteral("gcc/libgfortran-5.dll:"),
                           QStringLiteral("pthread/libwinpthread-1.dll: msvcrt.dll")}
            << QStringList{QStringLiteral("qt/Qt6Core.dll"), QStringLiteral("gcc/libstdc++-6.dll"),
                           QStringLiteral("pthread/libwinpthread-1.dll"), QStringLiteral("gcc/libgcc_s_seh-1.dll")}
            << QStringLiteral("KERNEL32.dll, msvcrt.dll") << QString();
    QTest::newRow("the first directory that holds a DLL gives it")
            << QStringList{QStringLiteral("qt/Qt6Core.dll:"), QStringLiteral("gcc/Qt6Core.dll: other.dll"),
                           QStringLiteral("gcc/libstdc++-6.dll:")}
            << QStringList{QStringLiteral("qt/Qt6Core.dll"), QStringLiteral("gcc/libstdc++-6.dll")}
            << QStringLiteral("KERNEL32.dll") << QString();
    QTest::newRow("a Qt DLL in none of the directories")
            << QStringList{QStringLiteral("gcc/libstdc++-6.dll:")} << QStringList() << QString()
            << QStringLiteral("Qt6Core.dll, which Launcher.exe imports, is in none of the DLL directories");
    QTest::newRow("a DLL whose import directory lies outside it")
            << QStringList{QStringLiteral("qt/Qt6Core.dll:"), QStringLiteral("gcc/libstdc++-6.dll: !outside")}
            << QStringList() << QString()
            << QStringLiteral("libstdc++-6.dll: its import directory lies outside the file");
    QTest::newRow("a DLL that is no Windows image")
            << QStringList{QStringLiteral("qt/Qt6Core.dll: !text"), QStringLiteral("gcc/libstdc++-6.dll:")}
            << QStringList() << QString() << QStringLiteral("Qt6Core.dll: it is no Windows image");
}

void DeployPackageTest::followsTheImportsOfAWindowsLauncher()
{
    QFETCH(QStringList, dlls);
    QFETCH(QStringList, expected);
    QFETCH(QString, leftToWindows);
    QFETCH(QString, failure);
    // Images made here, read as package reads them, so that every case shows on any machine;
    // the built Windows launcher and its real DLLs are the next test's.
    const QDir work(workDir->path());
    const QString launcher = work.filePath(QStringLiteral("build/Launcher.exe"));
    QVERIFY(writeFile(launcher, windowsLauncherImage({QStringLiteral("Qt6Core.dll"), QStringLiteral("libstdc++-6.dll"),
                                                      QStringLiteral("KERNEL32.dll")})));
    for (const QString &dll : std::as_const(dlls)) {
        const QString file = dll.section(QLatin1Char(':'), 0, 0);
        const QString imports = dll.section(QLatin1Char(':'), 1).trimmed();
        QByteArray image;
        if (imports == QLatin1String("!outside"))
            image = windowsImage({QStringLiteral("x.dll")}, {}, true);
        else if (imports == QLatin1String("!text"))
            image = "not a DLL";
        else
            image = windowsImage(imports.isEmpty() ? QStringList() : imports.split(QStringLiteral(", ")), file.toLatin1());
        QVERIFY(writeFile(work.filePath(file), image));
    }
    QVERIFY(writeFile(work.filePath(QStringLiteral("runtime/bin/server/jvm.dll")), "a JVM as far as its name goes"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("input/app.jar")), "a jar as far as its name goes"));
    const QString dest = work.filePath(QStringLiteral("dist"));

    const LauncherRun run = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), work.filePath(QStringLiteral("input")),
                                       QStringLiteral("--main-jar"), QStringLiteral("app.jar"), QStringLiteral("--main-class"),
                                       QStringLiteral("a.App"), QStringLiteral("--dest"), dest, QStringLiteral("--launcher"), launcher,
                                       QStringLiteral("--runtime-image"), work.filePath(QStringLiteral("runtime")),
                                       QStringLiteral("--startup-cache"), QStringLiteral("off"),
                                       QStringLiteral("--dll-path"), work.filePath(QStringLiteral("qt")),
                                       QStringLiteral("--dll-path"), work.filePath(QStringLiteral("gcc")),
                                       QStringLiteral("--dll-path"), work.filePath(QStringLiteral("pthread"))});

    if (!failure.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.startsWith("korvane-deploy: ") && run.standardError.contains(failure.toUtf8())
                         && run.standardError.count('\n') == 1,
                 run.standardError.constData());
        QCOMPARE(entriesOf(dest), QStringList());
        return;
    }
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QDir folder(QDir(dest).filePath(QStringLiteral("App")));
    QStringList expectedEntries{QStringLiteral("App.exe"), QStringLiteral("app"), QStringLiteral("runtime")};
    QStringList names;
    for (const QString &dll : std::as_const(expected)) {
        const QString name = QFileInfo(dll).fileName();
        expectedEntries.append(name);
        names.append(name);
        // The copy is of the file in the directory that gave it.
        QCOMPARE(readFile(folder.filePath(name)), readFile(work.filePath(dll)));
    }
    expectedEntries.sort();
    QStringList entries = entriesOf(folder.path());
    entries.sort();
    QCOMPARE(entries, expectedEntries);
    QCOMPARE(progressDetail(run.standardOutput, QStringLiteral("dlls")),
             QStringLiteral("%1; left to Windows: %2").arg(names.join(QLatin1String(", ")), leftToWindows));
    QCOMPARE(shownParameters(folder.filePath(QStringLiteral("App.exe"))).value(QLatin1String("ClassPath")).toArray(),
             QJsonArray{QStringLiteral("app/app.jar")});
}

void DeployPackageTest::windowsProgramRunsWithTheDllsBesideIt()
{
#ifndef Q_OS_WIN
    QSKIP("the built launcher is a Windows program in the Windows build only");
#else
    // No JDK for Windows is on this machine: the runtime is the test-double JVM's Java home.
    const QDir work(workDir->path());
    QVERIFY(writeFile(work.filePath(QStringLiteral("input/app.jar")), "the test-double JVM reads no jar"));
    const QString dest = work.filePath(QStringLiteral("dist"));
    // The DLLs come from where the built launcher finds them here: its directory and PATH.
    const LauncherRun packaged = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), work.filePath(QStringLiteral("input")),
                                            QStringLiteral("--main-jar"), QStringLiteral("app.jar"), QStringLiteral("--main-class"),
                                            QStringLiteral("fixture.Main"), QStringLiteral("--dest"), dest,
                                            QStringLiteral("--launcher"), builtLauncherPath(),
                                            QStringLiteral("--runtime-image"), fakeJavaHome(),
                                            QStringLiteral("--startup-cache"), QStringLiteral("off"),
                                            QStringLiteral("--app-version"), QStringLiteral("2.5"),
                                            QStringLiteral("--vendor"), QStringLiteral("Example Ltd")});
    QCOMPARE(packaged.standardError, QByteArray());
    QCOMPARE(packaged.exitCode, 0);
    const QDir folder(QDir(dest).filePath(QStringLiteral("Main")));
    // What Explorer shows of it: the application, not the launcher it was made from.
    QByteArray info = versionInfo(folder.filePath(QStringLiteral("Main.exe")));
    QCOMPARE(versionString(info, QStringLiteral("ProductName")), QStringLiteral("Main"));
    QCOMPARE(versionString(info, QStringLiteral("FileVersion")), QStringLiteral("2.5"));
    QCOMPARE(versionString(info, QStringLiteral("CompanyName")), QStringLiteral("Example Ltd"));
    const QStringList dlls = folder.entryList({QStringLiteral("*.dll")}, QDir::Files);
    QVERIFY2(dlls.contains(QStringLiteral("Qt6Core.dll")), qPrintable(dlls.join(QLatin1String(", "))));

    // Run with none of the build's directories on PATH, and without each DLL in turn: the
    // program starts with all of them, and not without any one of them.
    QProcessEnvironment systemOnly = fakeJvmEnvironment(work.filePath(QStringLiteral("jvm.log")));
    const QString windows = systemOnly.value(QStringLiteral("SystemRoot"), QStringLiteral("C:\\windows"));
    systemOnly.insert(QStringLiteral("PATH"), windows + QStringLiteral("\\system32;") + windows);
    systemOnly.remove(QStringLiteral("WINEPATH"));
    LauncherStart start;
    start.environment = systemOnly;
    start.workingDirectory = work.path();
    const LauncherRun run = runLauncher(folder.filePath(QStringLiteral("Main.exe")), start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArray log = readFile(work.filePath(QStringLiteral("jvm.log")));
    const QByteArray classPath = "option -Djava.class.path="
            + QDir::toNativeSeparators(QFileInfo(folder.filePath(QStringLiteral("app/app.jar"))).canonicalFilePath()).toUtf8();
    QVERIFY2(log.contains(classPath), log.constData());
    QVERIFY2(log.contains("FindClass fixture/Main"), log.constData());

    constexpr int dllNotFound = int(0xC0000135);
    for (const QString &dll : dlls) {
        const QDir without(work.filePath(QStringLiteral("without ") + dll));
        QVERIFY(QDir().mkpath(without.path()));
        for (const QString &entry : folder.entryList(QDir::Files)) {
            if (entry != dll)
                QVERIFY(QFile::copy(folder.filePath(entry), without.filePath(entry)));
        }
        const LauncherRun missing = runLauncher(without.filePath(QStringLiteral("Main.exe")), start);
        QVERIFY2(missing.exitCode == dllNotFound,
                 qPrintable(QStringLiteral("without %1: exit code %2").arg(dll).arg(missing.exitCode)));
    }
#endif
}

QTEST_GUILESS_MAIN(DeployPackageTest)
#include "tst_deploypackage.moc"
