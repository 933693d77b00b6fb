/*
 * Tests the launcher from outside, by writing a parameter block into a copy of it, running that as
 * a child process and comparing standard error and exit code with what the block should lead to.
 * Two tests stay in this process: one checks how argv[0] and the executable's path become a name
 * and a directory, the other counts the marker in the built launcher. The child runs all end in
 * failure, so the message tells how far the launcher got; where two causes share a message, a log
 * file shows whether a planted Java was started. Data functions supply the rows, and initTestCase
 * must come first, as it sets up the directory and launcher path that several tests share.
 */
#include "fakejava.h"
#include "jvmfixture.h"
#include "launcherfixture.h"
#include "platform.h"
#include "programpath.h"
#include "runtimeparameters.h"

#include <QCborArray>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ParameterBlock;
using namespace Qt::StringLiterals;

static const QString java = javaLauncherFileName();

static QByteArray mapBytes(const QCborMap &map)
{
    return encodeParameters(map);
}

// An environment in which the installed-Java search finds nothing: no Java variables and no
// PATH, so a run that reaches the search ends with "Unable to find Java".
static QProcessEnvironment environmentWithoutJava()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME", "JAVA_DIR", "PATH" })
        environment.remove(QLatin1String(name));
    return environment;
}

// Qt Test calls initTestCase once before the other slots, then runs each test once for every row
// of the function with its name and the suffix _data.
class DriverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programPath_data();
    void programPath();
    void markerOccursOnceInTheBuiltLauncher();
    void runEnd_data();
    void runEnd();
    void launcherDirectoryIsTheExecutables_data();
    void launcherDirectoryIsTheExecutables();
    void nothingFromTheWorkingDirectory_data();
    void nothingFromTheWorkingDirectory();
    void installedSearchRunsOnlyForInstalledJava_data();
    void installedSearchRunsOnlyForInstalledJava();

private:
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_directory;
    // Only a path until a test stamps it. runEnd and installedSearchRunsOnlyForInstalledJava write
    // the launcher anew here for every row, so no row may count on the block of an earlier one.
    QString m_launcher;
};

void DriverTest::initTestCase()
{
    QVERIFY(m_directory.isValid());
    QVERIFY(QDir(m_directory.path()).mkpath(u"apps/demo"_s));
    m_launcher = m_directory.filePath(u"apps/demo/"_s + executableFileName(u"Demo"_s));
    // A plain file beside the launcher, for the row of runEnd whose Java home exists but is not a
    // directory.
    QFile file(m_directory.filePath(u"apps/demo/a-file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The rows are worked out as text and name paths that need not exist. An empty executablePath
// leaves argv[0] as the only source of the directory; otherwise argv[0] supplies just the name.
void DriverTest::programPath_data()
{
    QTest::addColumn<QString>("executablePath");   // empty: the system does not tell
    QTest::addColumn<QByteArray>("argv0");
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("launcherDirectory");

    const QString current = QDir::currentPath();
    // A path without a drive letter is not absolute on Windows.
#ifdef Q_OS_WIN
    const QByteArray root = "C:";
#else
    const QByteArray root;
#endif
    const QString rootText = QString::fromLatin1(root);
    QTest::newRow("absolute with .exe") << QString() << root + "/apps/demo/Demo.exe" << u"Demo"_s
                                        << rootText + u"/apps/demo"_s;
    QTest::newRow(".EXE kept: the suffix test is case-sensitive")
            << QString() << QByteArray("Demo.EXE") << u"Demo.EXE"_s << current;
    QTest::newRow("no directory part") << QString() << QByteArray("Demo") << u"Demo"_s << current;
    QTest::newRow("relative directory") << QString() << QByteArray("bin/Demo") << u"Demo"_s
                                        << current + u"/bin"_s;
    // The bytes c3 a9 and c3 bc are the UTF-8 forms of U+00E9 and U+00FC; the row expects one
    // character for each pair, in the directory as in the name.
    QTest::newRow("non-ASCII in the code page's encoding")
            << QString() << root + "/apps/d\xc3\xa9mo/D\xc3\xbc.exe" << u"D\u00fc"_s
            << rootText + u"/apps/d\u00e9mo"_s;
    QTest::newRow("empty") << QString() << QByteArray("") << QString() << current;
    // The name stays argv[0]'s; the directory is the executable file's.
    QTest::newRow("started by name: the executable's directory")
            << rootText + u"/opt/app/App"_s << QByteArray("app") << u"app"_s << rootText + u"/opt/app"_s;
    QTest::newRow("through a link elsewhere: the file's own directory")
            << rootText + u"/opt/app/App"_s << root + "/usr/local/bin/app" << u"app"_s
            << rootText + u"/opt/app"_s;
    QTest::newRow("empty argv[0]: the executable's directory")
            << rootText + u"/opt/d\u00e9mo/App.exe"_s << QByteArray("") << QString()
            << rootText + u"/opt/d\u00e9mo"_s;
}

void DriverTest::programPath()
{
    QFETCH(QString, executablePath);
    QFETCH(QByteArray, argv0);
    QFETCH(QString, applicationName);
    QFETCH(QString, launcherDirectory);

    // Ends with a null pointer like the array main receives. The first entry points into argv0,
    // which therefore has to outlive every use of argv.
    char *argv[] = { argv0.data(), nullptr };
    const QString path = programPathFrom(1, argv);
    QCOMPARE(applicationNameOf(path), applicationName);
    QCOMPARE(launcherDirectoryOf(executablePath, path).path(), launcherDirectory);
    // With a count of zero the path must be empty although argv still holds an entry: the count
    // decides, not the array.
    QCOMPARE(programPathFrom(0, argv), QString());
}

void DriverTest::markerOccursOnceInTheBuiltLauncher()
{
    QFile built(builtLauncherPath());
    QVERIFY(built.open(QIODevice::ReadOnly));
    // Read from the launcher as built, before any stamping. A second occurrence, for instance in a
    // constant that the code compares with, would leave it open which one begins the block.
    QCOMPARE(built.readAll().count(parameterBlockMarker()), 1);
}

// Each row pairs the raw bytes of a block with the whole text expected on standard error. Many
// blocks are written as hex because encodeParameters takes a map, and these are broken, tagged or
// not maps at all.
void DriverTest::runEnd_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("standardError");

    const QByteArray home = QFile::encodeName(m_directory.filePath(u"apps/demo"_s));
    const QByteArray marker = parameterBlockMarker();
    // Takes the reason from Qt's own text for the error code, so the expected message follows the
    // Qt in use.
    const auto decodingError = [](QCborError::Code code) {
        return "Error while loading runtime parameters: "
                + QCborError{ code }.toString().toLocal8Bit() + '\n';
    };
    const QByteArray noParameters = "Launcher does not provide any runtime parameters.\n";
#ifdef Q_OS_WIN
    const QByteArray absoluteHome = "C:/nonexistent//java/../jre";
#else
    const QByteArray absoluteHome = "/nonexistent//java/../jre";
#endif
    const QByteArray noJava = "Unable to find Java\n";

    QTest::newRow("block never written") << marker << noParameters;
    // A zero byte is the CBOR integer 0, which is well-formed but not a map, so this counts as no
    // parameters and not as a decoding error.
    QTest::newRow("zero bytes only") << QByteArray(parameterBlockSize, '\0') << noParameters;
    // The bytes d9 d9 f7 are CBOR's self-describing tag. The map behind it is complete, yet the
    // outer value is a tag, and only a bare map is accepted.
    QTest::newRow("tagged map")
            << QByteArray::fromHex("d9d9f7")
                    + mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre"_s } })
            << noParameters;
    // 61 announces a text of one byte and the second 61 is the letter "a": well-formed, but no
    // map.
    QTest::newRow("text string") << QByteArray::fromHex("6161") << noParameters;
    // The text announces 17000 bytes and left() cuts the encoding at the block's size, so the
    // decoder runs out of input inside the string.
    QTest::newRow("cut off by the block's end")
            << mapBytes({ { LocalJavaHome, QString(17000, u'x') } }).left(parameterBlockSize)
            << decodingError(QCborError::EndOfFile);
    // ff is the break that closes an item of indefinite length; with none open it is an error.
    QTest::newRow("not well-formed") << QByteArray::fromHex("ff")
                                     << decodingError(QCborError::UnexpectedBreak);
    QTest::newRow("empty map runs the installed search") << QByteArray::fromHex("a0") << noJava;
    // An unknown mode prints the same message as a search without result. That no search takes
    // place is checked by installedSearchRunsOnlyForInstalledJava.
    QTest::newRow("location mode 2") << mapBytes({ { JvmLocationMode, 2 } }) << noJava;
    QTest::newRow("location mode -1") << mapBytes({ { JvmLocationMode, -1 } }) << noJava;
    QTest::newRow("location mode as text \"1\" is the installed search")
            << mapBytes({ { JvmLocationMode, u"1"_s }, { LocalJavaHome, u"jre"_s } }) << noJava;
    // The texts "0" and "1" look like the integer keys 0 and 1 of the mode and the home, but must
    // not be taken for them. The map then counts as having no mode.
    QTest::newRow("text keys and key 10 are not parameters")
            << mapBytes({ { u"0"_s, LocalJava }, { u"1"_s, u"jre"_s }, { 10, LocalJava } })
            << noJava;
    QTest::newRow("local without a home") << mapBytes({ { JvmLocationMode, LocalJava } }) << noJava;
    QTest::newRow("local with an empty home")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, QString() } }) << noJava;
    // A QByteArray is encoded as a CBOR byte string, which is not accepted in place of a text.
    QTest::newRow("local home of another type")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, QByteArray("jre") } })
            << noJava;
    QTest::newRow("local relative home missing")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre"_s } })
            << "Java expected to be installed in " + home + "/jre\n";
    // bf opens a map without a length; 00 01 sets the location mode to LocalJava; 01 is the key of
    // the home and 6a announces the ten bytes of "no/suchdir"; ff closes the map.
    QTest::newRow("indefinite-length map")
            << QByteArray::fromHex("bf0001016a") + "no/suchdir" + QByteArray::fromHex("ff")
            << "Java expected to be installed in " + home + "/no/suchdir\n";
    QTest::newRow("local home names a file")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"a-file"_s } })
            << "Java expected to be installed in " + home + "/a-file\n";
    // The doubled slash and the ".." must come back in the message as they went in: the path is
    // neither cleaned nor joined to the launcher's directory.
    QTest::newRow("local absolute home is taken unchanged")
            << mapBytes({ { JvmLocationMode, LocalJava },
                          { LocalJavaHome, QString::fromLatin1(absoluteHome) } })
            << "Java expected to be installed in " + absoluteHome + '\n';
    // korvane-deploy refuses such a value; another writer may put it in. Qt warns of the name
    // it cannot pass to the system, but only the launcher's own message may reach the user.
    QTest::newRow("local home holding a zero character")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre\0/x"_s } })
            << "Java expected to be installed in " + home + "/jre\n";
    // Only the first CBOR item in the block counts. The second map and the marker after it must
    // neither change the result nor cause a decoding error.
    QTest::newRow("map before the remains of a longer encoding")
            << mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre"_s } })
                    + mapBytes({ { MainClass, u"left.Over"_s } }) + marker
            << "Java expected to be installed in " + home + "/jre\n";
}

void DriverTest::runEnd()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, standardError);

    QVERIFY(writeStampedLauncher(m_launcher, block));
    LauncherStart start;
    // Without this, the rows that reach the installed search would depend on the Java of the
    // machine they run on.
    start.environment = environmentWithoutJava();
    const LauncherRun run = runLauncher(m_launcher, start);
    // Comes before the comparisons, since the output and exit code of a crashed run say nothing
    // about the block.
    QVERIFY(!run.crashed);
    QCOMPARE(run.standardError, childLines(standardError));
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.exitCode, failureExitCode());
}

// No row's argv[0] names the launcher's real directory, so a launcher that trusted it would report
// a different path.
void DriverTest::launcherDirectoryIsTheExecutables_data()
{
    QTest::addColumn<QString>("directory");   // the launcher's, below the test's directory
    QTest::addColumn<QByteArray>("argv0");

#ifdef Q_OS_WIN
    const QByteArray elsewhere = "C:/elsewhere/Demo";
#else
    const QByteArray elsewhere = "/elsewhere/Demo";
#endif
    QTest::newRow("no directory part, as when started by name through PATH")
            << u"apps/demo"_s << QByteArray("Demo.EXE");
    // Taken from the working directory, which is the test's own, this would lead to "elsewhere"
    // below it.
    QTest::newRow("a relative directory of another place")
            << u"apps/demo"_s << QByteArray("apps/../elsewhere/Demo");
    QTest::newRow("an absolute directory of another place") << u"apps/demo"_s << elsewhere;
    QTest::newRow("empty argv[0]") << u"apps/demo"_s << QByteArray("");
    QTest::newRow("a non-ASCII directory") << u"apps/d\u00e9mo"_s << QByteArray("Demo");
}

// Whatever the parent puts into argv[0], the Java home is looked for beside the executable.
void DriverTest::launcherDirectoryIsTheExecutables()
{
    QFETCH(QString, directory);
    QFETCH(QByteArray, argv0);

    const QString launcherDirectory = m_directory.filePath(directory);
    QVERIFY(QDir().mkpath(launcherDirectory));
    const QString launcher = QDir(launcherDirectory).filePath(executableFileName(u"Demo"_s));
    // The home "jre" is never created, so the launcher has to fail with a message that spells out
    // the directory it looked in. That message is how the test learns which directory was used.
    QVERIFY(writeStampedLauncher(
            launcher, mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre"_s } })));
    LauncherStart start;
    start.argv0 = argv0;
    start.workingDirectory = m_directory.path();
    const LauncherRun run = runLauncher(launcher, start);
    // canonicalPath resolves links on the way to the temporary directory, so the expected text
    // names the directory where the launcher really lies.
    QCOMPARE(run.standardError,
             childLines("Java expected to be installed in "
                        + QFile::encodeName(QDir(launcherDirectory).canonicalPath()) + "/jre\n"));
    QCOMPARE(run.exitCode, failureExitCode());
}

void DriverTest::nothingFromTheWorkingDirectory_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("relativePathEntries");
    QTest::addColumn<QString>("planted");   // below the working directory
    QTest::addColumn<QByteArray>("standardError");   // @ for the launcher's directory

    const QByteArray local = mapBytes({ { JvmLocationMode, LocalJava }, { LocalJavaHome, u"jre"_s },
                                        { MainClass, u"a.b.Main"_s } });
    // The planted java reports version 17, just enough for this minimum. It can therefore only be
    // passed over for where it lies, not for its version.
    const QByteArray installed = mapBytes({ { JvmLocationMode, InstalledJava },
                                            { MinimumJavaVersion, 17 } });
    const QString jvm = u"jre/"_s + jvmLibraryBelowHome(u"server"_s);
    QTest::newRow("a JVM library where a Java home beside the launcher would be")
            << local << QStringList() << jvm << QByteArray("Java expected to be installed in @/jre\n");
    // The second line appears because the block sets a minimum version.
    const QByteArray noJava = "Unable to find Java\nThis application needs Java 17 or later.\n";
    QTest::newRow("a java in the PATH entry .") << installed << QStringList{ u"."_s } << java << noJava;
    QTest::newRow("a java in the PATH entry bin")
            << installed << QStringList{ u"bin"_s } << u"bin/"_s + java << noJava;
#ifdef Q_OS_WIN
    QTest::newRow("a java in the PATH entry .\\bin")
            << installed << QStringList{ u".\\bin"_s } << u"bin/"_s + java << noJava;
    // "<drive>" is the working directory's: the entry names its bin, relative to the current
    // directory of that drive.
    QTest::newRow("a java in the PATH entry C:bin")
            << installed << QStringList{ u"<drive>bin"_s } << u"bin/"_s + java << noJava;
#else
    QTest::newRow("a java in the PATH entry ./bin")
            << installed << QStringList{ u"./bin"_s } << u"bin/"_s + java << noJava;
#endif
}

// A user starts the program by name from wherever they stand: a shell finds it through PATH
// and gives it that name alone as argv[0]. On Linux the name is a symbolic link to the
// launcher elsewhere; on Windows cmd finds the launcher itself. What lies in the working
// directory must not be run, neither a JVM library where a Java home would be if argv[0]
// named the launcher's directory, nor a java in a relative PATH entry.
void DriverTest::nothingFromTheWorkingDirectory()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, relativePathEntries);
    QFETCH(QString, planted);
    QFETCH(QByteArray, standardError);

    // A directory for each row, so that a log or a planted file of one row cannot affect the next.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir rootDirectory(QDir(root.path()).canonicalPath());
    const QString launcherDirectory = rootDirectory.filePath(u"opt/app"_s);
    const QString work = rootDirectory.filePath(u"work"_s);
    QVERIFY(QDir().mkpath(launcherDirectory) && QDir().mkpath(work));
    const QString launcher = QDir(launcherDirectory).filePath(executableFileName(u"App"_s));
    QVERIFY(writeStampedLauncher(launcher, block));

    // Both kinds of planted Java get this path: the JVM library through FAKEJVM_LOG, the java
    // program through writeFakeJava. The file does not exist beforehand, so its existence at the
    // end means that one of them ran.
    const QString log = rootDirectory.filePath(u"planted.log"_s);
    const QString plantedPath = QDir(work).filePath(planted);
    // The prefix "jre/" marks the row that plants a JVM library, which is copied from the test
    // double; the other rows plant a java program.
    if (planted.startsWith(u"jre/"_s)) {
        QVERIFY(QDir().mkpath(QFileInfo(plantedPath).absolutePath()));
        QVERIFY(QFile::copy(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)),
                            plantedPath));
    } else {
        QVERIFY(writeFakeJava(plantedPath, log,
                              "java.home = " + QFile::encodeName(work) + "\njava.specification.version = 17\n"));
    }

    QProcess shell;
    QProcessEnvironment environment = fakeJvmEnvironment(log);
    // An installed Java named by one of these variables could be found and change the expected
    // message. The inherited PATH is replaced below for the same reason.
    for (const char *name : { "JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME", "JAVA_DIR" })
        environment.remove(QLatin1String(name));
#ifdef Q_OS_WIN
    // The first two characters of a Windows path are its drive: with a working directory on C:,
    // "<drive>bin" becomes "C:bin".
    relativePathEntries.replaceInStrings(u"<drive>"_s, work.left(2));
    environment.insert(u"PATH"_s, childSearchPath(QStringList{ launcherDirectory } + relativePathEntries));
    shell.setProgram(u"cmd"_s);
    shell.setArguments({ u"/c"_s, u"App"_s });
#else
    const QString bin = rootDirectory.filePath(u"usr/local/bin"_s);
    QVERIFY(makeLink(launcher, QDir(bin).filePath(u"app"_s)));
    // The link's directory is the only absolute entry, so the shell finds the program there and
    // the search meets no java but the planted one.
    environment.insert(u"PATH"_s, (QStringList{ bin } + relativePathEntries).join(u':'));
    shell.setProgram(u"/bin/sh"_s);
    shell.setArguments({ u"-c"_s, u"app"_s });
#endif
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(work);
    shell.start();
    QVERIFY(shell.waitForFinished(60000));

    // "@" in the expected text becomes the launcher's directory, known only now that the row's
    // temporary directory exists.
    QCOMPARE(shell.readAllStandardError(),
             childLines(standardError.replace('@', QFile::encodeName(launcherDirectory))));
    // The shell hands on the exit code of the one command it ran, so this is the launcher's.
    QCOMPARE(shell.exitCode(), failureExitCode());
    // A correct message alone would not show that nothing was started; the missing log does. If it
    // exists, its content becomes the failure text.
    QVERIFY2(!QFile::exists(log), readFile(log).constData());
}

// An undefined value stands for a key left out of the map. A missing mode counts as InstalledJava,
// while a mode of another number must not start a search.
void DriverTest::installedSearchRunsOnlyForInstalledJava_data()
{
    QTest::addColumn<QCborValue>("mode");
    QTest::addColumn<QCborValue>("localJavaHome");
    QTest::addColumn<bool>("searched");
    QTest::newRow("missing mode") << QCborValue() << QCborValue() << true;
    QTest::newRow("InstalledJava") << QCborValue(InstalledJava) << QCborValue() << true;
    QTest::newRow("mode 2") << QCborValue(2) << QCborValue() << false;
    QTest::newRow("mode -1") << QCborValue(-1) << QCborValue() << false;
    QTest::newRow("LocalJava without a home") << QCborValue(LocalJava) << QCborValue() << false;
    QTest::newRow("LocalJava with an empty home")
            << QCborValue(LocalJava) << QCborValue(QString()) << false;
}

void DriverTest::installedSearchRunsOnlyForInstalledJava()
{
    QFETCH(QCborValue, mode);
    QFETCH(QCborValue, localJavaHome);
    QFETCH(bool, searched);

    // A java on PATH that only records that it was started and reports no version.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString log = bin.filePath(u"started"_s);
    // As this java reports no version, the search cannot accept it and ends with the same message
    // as no search at all. Only the log tells the two apart.
    QVERIFY(writeFakeJava(bin.filePath(javaLauncherFileName()), log, QByteArray()));

    QCborMap parameters;
    // Tested first because storing an undefined value would put the key into the map, which is not
    // the same as a missing key.
    if (!mode.isUndefined())
        parameters[JvmLocationMode] = mode;
    if (!localJavaHome.isUndefined())
        parameters[LocalJavaHome] = localJavaHome;
    QVERIFY(writeStampedLauncher(m_launcher, mapBytes(parameters)));
    LauncherStart start;
    start.environment = environmentWithoutJava();
    // Follows the removal of PATH, so the directory with the recording java is the only one
    // searched.
    start.environment.insert(u"PATH"_s, childSearchPath({ bin.path() }));
    const LauncherRun run = runLauncher(m_launcher, start);
    QCOMPARE(run.standardError, childLines("Unable to find Java\n"));
    QCOMPARE(run.exitCode, failureExitCode());
    QCOMPARE(QFile::exists(log), searched);
}

QTEST_GUILESS_MAIN(DriverTest)
#include "tst_driver.moc"
