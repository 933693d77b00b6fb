/*
 * Tests the launcher's handling of -splash: from the choice of the image to the pixels on the
 * screen. choosesTheImage calls the path function directly. Two tests run a stamped launcher
 * against a test-double JVM and splash library, and read from their shared log what was called and
 * in which order. The last two run real JDKs on the private X display that initTestCase starts
 * once; they skip when skipReason is set. Throughout, a splash that cannot be shown must leave the
 * application's run unchanged and standard error empty.
 */
#include "deployfixture.h"
#include "jvmfixture.h"
#include "runtimeparameters.h"
#include "splashdisplay.h"
#include "splashscreen.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace ParameterBlock;

// Builds a map from pairs written in braces, with the enum turned into the integer key that the
// launcher reads. If a key is given twice, the later value stands.
static QCborMap parametersOf(std::initializer_list<std::pair<Key, QCborValue>> entries)
{
    QCborMap map;
    for (const auto &[key, value] : entries)
        map.insert(qint64(key), value);
    return map;
}

// "@" stands for the launcher directory, "/" for this OS's directory separator.
static QString expandedPath(QString text, const QString &launcherDirectory)
{
    // The directory goes in first and the separators are converted after it, so on Windows both
    // the inserted directory and the rest of the name come out with backslashes. `text` is taken
    // by value because replace() changes it in place.
    return QDir::toNativeSeparators(text.replace(QLatin1Char('@'), launcherDirectory));
}

// The lines the test-double JVM and splash library logged before the VM's init args were
// asked for.
static QByteArrayList linesBeforeTheVm(const QByteArray &log)
{
    QByteArrayList lines;
    for (const QByteArray &line : log.split('\n')) {
        if (line.startsWith("GetDefaultJavaVMInitArgs"))
            return lines;
        lines.append(line);
    }
    // Stands for a run that never came to the VM. No row expects this line, so such a run cannot
    // pass as one without splash calls, and the failure message says what happened.
    return { "(the VM's init args were never asked for)" };
}

// Where a Java home holds the splash library.
static QString splashLibraryBelowHome()
{
#ifdef Q_OS_WIN
    return QStringLiteral("bin/splashscreen.dll");
#else
    return QStringLiteral("lib/libsplashscreen.so");
#endif
}

// The case matters: the log's function names begin with "Splash", while a passed-on "-splash:"
// option does not match and is looked for separately. The class that is run must not have "Splash"
// in its name, which is why the caller uses PrintArguments.
static bool hasSplashCall(const QByteArray &log)
{
    return log.contains("Splash");
}

class SplashScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choosesTheImage_data();
    void choosesTheImage();
    void callsTheSplashLibraryBeforeTheVm_data();
    void callsTheSplashLibraryBeforeTheVm();
    void passesOverAnUnusableSplashLibrary_data();
    void passesOverAnUnusableSplashLibrary();
    void showsTheImageOnScreen_data();
    void showsTheImageOnScreen();
    void badInputRunsAsWithoutASplash_data();
    void badInputRunsAsWithoutASplash();

private:
    bool stampProbe(const QString &program, const QString &javaHome, const QString &mainClass,
                    const QStringList &flags);

    // Started once and shared by the tests on a real JDK, so it has to live as long as the test
    // object.
    PrivateDisplay display;
    // Empty when the real JDK and the display can be used. Only the tests that draw look at it;
    // those with the test doubles run regardless.
    QString skipReason;
};

// Records the reason instead of skipping here: a QSKIP in initTestCase would skip the whole class,
// including the tests that need neither JDK nor display.
void SplashScreenTest::initTestCase()
{
    // The real splash library draws on an X display: a private one, of a known size, so that
    // the splash lies at its middle. On Windows there is no JDK to draw with here.
    if (realJavaHome().isEmpty()) {
        skipReason = QStringLiteral("no JDK for the target on this machine: runs on the real JVM");
        return;
    }
    skipReason = whyNoPrivateDisplay();
    if (skipReason.isEmpty())
        QVERIFY2(display.start(), "Xvfb named no display");
}

void SplashScreenTest::choosesTheImage_data()
{
    QTest::addColumn<QCborMap>("parameters");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QString>("image");

    // The prefixes are text while the JVM options are byte strings; the parameter reader takes
    // each kind only in its own list.
    const QCborArray routed = textArray(texts({ "-splash:" }));
    QTest::newRow("no -splash: option") << parametersOf({ { JvmOptions, byteArrayArray({ "-Xmx64m" }) } })
                                        << QByteArrayList() << QString();
    QTest::newRow("stamped, with $APPDIR")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:$APPDIR/s.png" }) } })
            << QByteArrayList() << u"@/s.png"_s;
    QTest::newRow("a relative name is taken from the launcher directory, not the working one")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:images/s.png" }) } })
            << QByteArrayList() << u"@/images/s.png"_s;
    QTest::newRow("the last of several counts, as with java")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:a.png", "-splash:b.png" }) } })
            << QByteArrayList() << u"@/b.png"_s;
    QTest::newRow("a last empty one leaves the splash out, as with java")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:a.png", "-splash:" }) } })
            << QByteArrayList() << QString();
    // "-splash:c.png" begins with a routed prefix, so it joins the JVM's options behind the
    // stamped a.png and wins as the last. "plain" matches no prefix and stays with the program.
    QTest::newRow("one routed from the command line comes after the stamped ones")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:a.png" }) },
                              { JvmArgumentPrefixes, routed } })
            << QByteArrayList{ "-splash:c.png", "plain" } << u"@/c.png"_s;
    QTest::newRow("an argument no prefix routes is the program's")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-splash:a.png" }) } })
            << QByteArrayList{ "-splash:c.png" } << u"@/a.png"_s;
    QTest::newRow("compared case-sensitively, as the JVM's options are")
            << parametersOf({ { JvmOptions, byteArrayArray({ "-SPLASH:a.png" }) } }) << QByteArrayList()
            << QString();
    // The length is given because the constructor would otherwise stop at the zero byte:
    // "-splash:a.png" has 13 bytes, with the zero and the "b" 15.
    QTest::newRow("read up to a zero byte, as the VM reads an option")
            << parametersOf({ { JvmOptions, byteArrayArray({ QByteArray("-splash:a.png\0b", 15) }) } })
            << QByteArrayList() << u"@/a.png"_s;
}

void SplashScreenTest::choosesTheImage()
{
    QFETCH(QCborMap, parameters);
    QFETCH(QByteArrayList, arguments);
    QFETCH(QString, image);
    QTemporaryDir root;
    const QString launcherDirectory = QDir(root.path()).absolutePath();
    // argv[0] is the program's name, as in main(). The further pointers lead into the byte arrays
    // of `arguments`, which must therefore stay unchanged until the call. No null pointer ends the
    // list; its size is passed as the count.
    QList<char *> argv{ const_cast<char *>("Launcher") };
    for (QByteArray &argument : arguments)
        argv.append(argument.data());

    QCOMPARE(splashImagePath(readRuntimeParameters(parameters), QByteArrayList(), QDir(launcherDirectory), int(argv.size()), argv.data()),
             image.isEmpty() ? QString() : expandedPath(image, launcherDirectory));
}

void SplashScreenTest::callsTheSplashLibraryBeforeTheVm_data()
{
    QTest::addColumn<QByteArrayList>("flags");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("scale");
    QTest::addColumn<QByteArrayList>("calls");   // "%" stands for the launcher directory
    QTest::addColumn<bool>("imageIsAFifo");

    // $APPDIR resolves to the launcher's directory, so this image appears as "%/s.png" in the
    // expected calls.
    const QByteArrayList stamped{ "-splash:$APPDIR/s.png" };
    // The order of calls is part of the expectation. The longest suffix is asked for first, so
    // that the buffer for the scaled name is large enough. On an unscaled display no scale factor
    // is set, and the file loaded is the one named in the option.
    const QByteArrayList shown{ "SplashInit, JVM library loaded",
                                "SplashGetScaledImgNameMaxPstfixLen %/s.png",
                                "SplashGetScaledImageName null %/s.png, room for the name",
                                "SplashLoadFile %/s.png",
                                "SplashSetFileJarName %/s.png null" };
    QTest::newRow("no -splash: option: the splash library is not called")
            << QByteArrayList() << QStringList() << QByteArray() << QByteArrayList() << false;
    QTest::newRow("stamped") << stamped << QStringList() << QByteArray() << shown << false;
    QTest::newRow("routed from the command line") << QByteArrayList() << QStringList{ u"-splash:s.png"_s }
                                                  << QByteArray() << shown << false;
    QTest::newRow("a display scaled 2: its variant, at that scale")
            << stamped << QStringList() << QByteArray("2")
            << QByteArrayList{ "SplashInit, JVM library loaded",
                               "SplashGetScaledImgNameMaxPstfixLen %/s.png",
                               "SplashGetScaledImageName null %/s.png, room for the name",
                               "SplashSetScaleFactor 2",
                               "SplashLoadFile %/s@2x.png",
                               "SplashSetFileJarName %/s.png null" }
            << false;
    QTest::newRow("a display scaled 1.5")
            << stamped << QStringList() << QByteArray("1.5")
            << QByteArrayList{ "SplashInit, JVM library loaded",
                               "SplashGetScaledImgNameMaxPstfixLen %/s.png",
                               "SplashGetScaledImageName null %/s.png, room for the name",
                               "SplashSetScaleFactor 1.5",
                               "SplashLoadFile %/s@1.5x.png",
                               "SplashSetFileJarName %/s.png null" }
            << false;
#ifdef Q_OS_UNIX
    // The real library would wait in its open for a writer that never comes.
    QTest::newRow("an image that is a FIFO: the splash library is not called")
            << stamped << QStringList() << QByteArray() << QByteArrayList() << true;
#endif
}

// The JVM refuses -splash:, and the splash library needs the JVM library loaded: the launcher
// calls it after loading the JVM library and before the VM's init args are asked for, without
// the option. There is no Windows JDK here: the test-double splash library records the calls,
// on Linux and under wine alike.
void SplashScreenTest::callsTheSplashLibraryBeforeTheVm()
{
    QFETCH(QByteArrayList, flags);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, scale);
    QFETCH(QByteArrayList, calls);
    QFETCH(bool, imageIsAFifo);
    QTemporaryDir root;
    const QString logPath = QDir(root.path()).filePath(u"jvm.log"_s);
    if (imageIsAFifo) {
#ifdef Q_OS_UNIX
        // Takes the place of the image in the launcher's directory. The only row that asks for it
        // is compiled for Unix alone, as mkfifo is.
        QCOMPARE(mkfifo(QFile::encodeName(QDir(root.path()).filePath(u"s.png"_s)).constData(), 0600), 0);
#endif
    }
    QCborMap parameters = fixtureParameters(fakeJavaHome(), u"fixture.PrintArguments"_s);
    parameters.insert(qint64(JvmOptions), byteArrayArray(flags));
    // Set in every row, so that the row with "-splash:s.png" among its arguments has it routed to
    // the JVM's options; it does nothing for the others.
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-splash:" })));
    LauncherStart start;
    start.arguments = arguments;
    start.environment = fakeJvmEnvironment(logPath);
    // Left out of the environment when the row gives no scale, so the test double then answers as
    // for an unscaled display.
    if (!scale.isEmpty())
        start.environment.insert(u"FAKESPLASH_SCALE"_s, QString::fromLatin1(scale));

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArray log = readFile(logPath);
    // The canonical path, because the temporary directory may be reached through a symbolic link
    // and the log holds the resolved one. choosesTheImage does without this, as it passes the
    // directory in itself.
    const QByteArray launcherDirectory = QDir::toNativeSeparators(QDir(root.path()).canonicalPath()).toUtf8();
    QByteArrayList expected;
    for (QByteArray call : calls)
        expected.append(call.replace('/', QDir::separator().toLatin1()).replace('%', launcherDirectory));
    // The lists must be equal, so this checks three things at once: which calls were made, their
    // order, and that nothing else was logged before the VM's init args were asked for.
    QCOMPARE(linesBeforeTheVm(log), expected);
    QVERIFY2(!log.contains("-splash:"), log.constData());
    // The application's main was reached, so the splash did not take the place of the run.
    QVERIFY2(log.contains("\nmain "), log.constData());
}

void SplashScreenTest::passesOverAnUnusableSplashLibrary_data()
{
    QTest::addColumn<QByteArray>("library");   // empty: none

    // The intact library serves as the source of the two damaged ones: one has its processor field
    // changed, the other keeps only the first half of the bytes.
    const QByteArray built = readFile(QDir(fakeJavaHome()).filePath(splashLibraryBelowHome()));
    QTest::newRow("none: a headless runtime") << QByteArray();
    QTest::newRow("without SplashLoadFile") << readFile(QStringLiteral(KORVANE_INCOMPLETE_SPLASH_LIBRARY));
    QTest::newRow("built for another processor") << withImageMachine(built, foreignImageMachine(built));
    QTest::newRow("cut short") << built.first(built.size() / 2);
}

// The application starts without a splash, and the launcher says nothing, as java does. A
// library of another processor is not even loaded: it cannot be, and on Windows the system's
// own text for it says nothing that would help.
void SplashScreenTest::passesOverAnUnusableSplashLibrary()
{
    QFETCH(QByteArray, library);
    QTemporaryDir root;
    const QDir base(root.path());
    const QString home = base.filePath(u"home"_s);
    // A Java home of the test's own, holding only a copy of the JVM library and the row's splash
    // library. fakeJavaHome() is shared with other tests and must not be changed.
    const QString jvm = QDir(home).filePath(jvmLibraryBelowHome(u"server"_s));
    // QFile::copy does not create directories, so the one for the library has to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(jvm).absolutePath()));
    QVERIFY(QFile::copy(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)), jvm));
    if (!library.isEmpty())
        QVERIFY(writeFile(QDir(home).filePath(splashLibraryBelowHome()), library));
    // A sound image where the option points. With it in place, the missing splash calls can only
    // come from the library.
    QVERIFY(writeFile(base.filePath(u"app/s.png"_s), solidPng(8, 8, "ff0000")));
    const QString logPath = base.filePath(u"jvm.log"_s);
    QCborMap parameters = fixtureParameters(home, u"fixture.PrintArguments"_s);
    parameters.insert(qint64(JvmOptions), byteArrayArray({ "-splash:$APPDIR/s.png" }));
    LauncherStart start;
    start.environment = fakeJvmEnvironment(logPath);

    const LauncherRun run = runStampedLauncher(base.filePath(u"app"_s), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArray log = readFile(logPath);
    // Not one splash function may have run, not even SplashInit: a library that lacks
    // SplashLoadFile has to be found out before the first call.
    QVERIFY2(!hasSplashCall(log), log.constData());
    QVERIFY2(!log.contains("-splash:"), log.constData());
    QVERIFY2(log.contains("\nmain "), log.constData());
}

// Makes the launcher with the deploy tool's stamp command, not by writing the parameters directly,
// so the real-JDK tests cover that way too. `flags` are added at the end. Returns false after
// printing the tool's error, and the callers wrap it in QVERIFY, which could end only this helper
// if it were used here.
bool SplashScreenTest::stampProbe(const QString &program, const QString &javaHome,
                                  const QString &mainClass, const QStringList &flags)
{
    const LauncherRun stamped = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, builtLauncherPath(),
                                                       u"--output"_s, program, u"--mode"_s, u"local"_s,
                                                       u"--java-home"_s, javaHome, u"--main-class"_s,
                                                       mainClass, u"--class-path"_s,
                                                       fixtureClassesDirectory() }
                                          + flags);
    if (stamped.exitCode != 0)
        qWarning("stamp failed: %s", errorText(stamped).constData());
    return stamped.exitCode == 0;
}

// Fixed places, which a machine need not have; showsTheImageOnScreen skips a row whose home lacks
// the splash library, and so also one whose home is missing altogether.
static const char jdk17Home[] = "/usr/lib/jvm/java-17-openjdk-amd64";
static const char jdk25Home[] = "/usr/lib/jvm/temurin-25-jdk-amd64";

void SplashScreenTest::showsTheImageOnScreen_data()
{
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("displayScale");
    // The expected pixel as RRGGBB. The colour tells which file was drawn: ff0000 for s.png,
    // ffff00 for its 200% variant, 0000ff for other.png.
    QTest::addColumn<QByteArray>("colour");

    for (const char *home : { jdk17Home, jdk25Home }) {
        const QString name = QFileInfo(QString::fromLatin1(home)).fileName();
        QTest::addRow("%s", qPrintable(name)) << QString::fromLatin1(home) << QStringList()
                                              << QByteArray() << QByteArray("ff0000");
        // The name is a printf format, so "%%" yields one percent sign.
        QTest::addRow("%s, a display scaled 2: the 200%% variant", qPrintable(name))
                << QString::fromLatin1(home) << QStringList() << QByteArray("2") << QByteArray("ffff00");
    }
    QTest::newRow("one routed from the command line wins over the stamped one, as the last")
            << QString::fromLatin1(jdk17Home) << QStringList{ u"-splash:$DIR/other.png"_s } << QByteArray()
            << QByteArray("0000ff");
}

// A stamped -splash:$APPDIR/s.png on the real JDK and a real display: the application has its
// splash screen, and the screen shows the image (red; its 200% variant yellow, which the splash
// library picks for GDK_SCALE=2 as it does for java).
void SplashScreenTest::showsTheImageOnScreen()
{
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));
    QFETCH(QString, javaHome);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, displayScale);
    QFETCH(QByteArray, colour);
    // Asked for each row, since one JDK may have the library and the other not.
    if (!QFileInfo::exists(QDir(javaHome).filePath(splashLibraryBelowHome())))
        QSKIP(qPrintable(u"%1 has no %2 (scripts/install-deps.sh installs it)"_s.arg(javaHome, splashLibraryBelowHome())));
    QTemporaryDir root;
    const QDir app(root.path());
    QVERIFY(writeFile(app.filePath(u"s.png"_s), solidPng(200, 100, "ff0000")));
    QVERIFY(writeFile(app.filePath(u"s@200pct.png"_s), solidPng(400, 200, "ffff00")));
    QVERIFY(writeFile(app.filePath(u"other.png"_s), solidPng(200, 100, "0000ff")));
    const QString program = app.filePath(u"App"_s);
    // The prefix is stamped in every row, but only the last row passes a -splash: argument for it
    // to route.
    QVERIFY(stampProbe(program, javaHome, u"fixture.SplashProbe"_s,
                       { u"--jvm-option"_s, u"-splash:$APPDIR/s.png"_s, u"--jvm-arg-prefix"_s, u"-splash:"_s }));
    // $DIR is this test's own placeholder, filled in here because the rows are made before the
    // temporary directory exists. The launcher never sees it, unlike $APPDIR.
    for (QString &argument : arguments)
        argument.replace(u"$DIR"_s, app.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A GDK_SCALE from the desktop the tests are run on would pick the other image, so it is taken
    // out before the row's own value goes in.
    environment.remove(u"GDK_SCALE"_s);
    if (!displayScale.isEmpty())
        environment.insert(u"GDK_SCALE"_s, QString::fromLatin1(displayScale));

    const ProbeRun run = runOnDisplay(display, program, arguments, environment);

    QCOMPARE(run.standardError, QByteArray());
    // The same size at both scales: the variant has 400x200 pixels, which at scale 2 are again
    // 200x100. Only the colour below tells the two images apart.
    QCOMPARE(run.firstLine, QByteArray("splash 200x100\n"));
    QCOMPARE(run.screenPixel, colour);
    QCOMPARE(run.exitCode, 0);
}

void SplashScreenTest::badInputRunsAsWithoutASplash_data()
{
    QTest::addColumn<QByteArray>("image");        // empty: no file
    QTest::addColumn<bool>("headlessRuntime");

    QTest::newRow("a missing image") << QByteArray() << false;
    QTest::newRow("a file that is not an image") << QByteArray("not a picture\n") << false;
    // The image is sound in this row, so the missing library is the only reason for no splash.
    QTest::newRow("a runtime without the splash library") << solidPng(8, 8, "ff0000") << true;
}

// The application's output and exit status are those of a run without -splash:, and nothing
// is said, as with java.
void SplashScreenTest::badInputRunsAsWithoutASplash()
{
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));
    QFETCH(QByteArray, image);
    QFETCH(bool, headlessRuntime);
    QTemporaryDir root;
    const QDir base(root.path());
    QString javaHome = QString::fromLatin1(jdk17Home);
    QString mainClass = u"fixture.SplashProbe"_s;
    if (headlessRuntime) {
        // A runtime of java.base alone, as jlink makes it for an application without a user
        // interface: it has no splash library.
        javaHome = base.filePath(u"runtime"_s);
        QProcess jlink;
        // jlink creates the output directory itself and refuses one that exists, so "runtime" is
        // only named above and not made.
        jlink.start(QDir(realJavaHome()).filePath(u"bin/jlink"_s),
                    { u"--add-modules"_s, u"java.base"_s, u"--output"_s, javaHome });
        QVERIFY(jlink.waitForFinished(120000));
        QCOMPARE(jlink.exitCode(), 0);
        // Checks the row's own premise: if the runtime did have the library, the row would test
        // nothing.
        QVERIFY(!QFileInfo::exists(QDir(javaHome).filePath(splashLibraryBelowHome())));
        // The runtime has no java.desktop, so the class run on it must do with java.base.
        mainClass = u"fixture.PrintArguments"_s;
    }
    if (!image.isEmpty())
        QVERIFY(writeFile(base.filePath(u"app/s.png"_s), image));
    // Two launchers with the same name in directories of their own, alike but for the stamped
    // option. A difference between their runs can then only come from -splash:.
    const QString withSplash = base.filePath(u"app/App"_s);
    const QString withoutSplash = base.filePath(u"plain/App"_s);
    QVERIFY(base.mkpath(u"app"_s) && base.mkpath(u"plain"_s));
    QVERIFY(stampProbe(withSplash, javaHome, mainClass, { u"--jvm-option"_s, u"-splash:$APPDIR/s.png"_s }));
    QVERIFY(stampProbe(withoutSplash, javaHome, mainClass, {}));
    const QStringList arguments{ u"one"_s };

    const ProbeRun bad = runOnDisplay(display, withSplash, arguments);
    const ProbeRun plain = runOnDisplay(display, withoutSplash, arguments);

    QCOMPARE(bad.standardError, QByteArray());
    QCOMPARE(plain.standardError, QByteArray());
    // Two empty outputs would also be equal, so the comparison that follows means something only
    // if the application printed at all.
    QVERIFY(!bad.standardOutput.isEmpty());
    QCOMPARE(bad.standardOutput, plain.standardOutput);
    QCOMPARE(bad.exitCode, plain.exitCode);
    // With the comparison before it this holds for both runs: two launchers that failed alike do
    // not pass.
    QCOMPARE(bad.exitCode, 0);
}

// Makes a QCoreApplication but no GUI application: the test itself draws nothing and has to start
// on a machine without a display, where the tests with the doubles still run.
QTEST_GUILESS_MAIN(SplashScreenTest)
#include "tst_splashscreen.moc"
