// korvane-deploy package and the splash screen: the image of the main jar's SplashScreen-Image
// extracted beside the program and stamped as -splash:, a -splash: given that wins over it, and
// the runtime's splash library, on the real JDKs and a private X display. jlink takes seconds:
// initTestCase packages the probe once per JDK with it, and the other rows copy those runtimes.

#include "deployfixture.h"
#include "jvmfixture.h"
#include "splashdisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The Main-Class that manifestNaming writes unless a row asks for another. The shared packages are
// made without --name, so the tests also rely on package naming their program after the last part
// of this class, SplashProbe.
const QString probeClass = QStringLiteral("fixture.SplashProbe");
const QString programName = QStringLiteral("SplashProbe");

// Empty when the directory holds no executable bin/jlink. Callers take an empty result as "no JDK
// 25 here" and skip its rows instead of failing them.
QString jdk25Home()
{
    const QString home = QStringLiteral(KORVANE_JDK25_HOME);
    return QFileInfo(QDir(home).filePath(QStringLiteral("bin/jlink"))).isExecutable() ? home : QString();
}

// Any number but 25 gives realJavaHome(), so the "JDK 17" rows run on whatever JDK that function
// finds.
QString jdkHome(int jdk)
{
    return jdk == 25 ? jdk25Home() : realJavaHome();
}

// The probe's images, of colours the screen shows: the image red, its 200% variant yellow
// (which the splash library takes on a display scaled 2), other variants and names that are
// none of its variants.
const QByteArray red = "ff0000";
// Yellow belongs to the 200% variant alone, so a yellow pixel proves that this very file was
// shown.
const QByteArray yellow = "ffff00";
// Blue marks every image that must not appear when the manifest's splash is shown. It is also the
// colour of other.png, the image given with -splash:, where blue is the expected result.
const QByteArray blue = "0000ff";
const QList<std::pair<QString, QByteArray>> probeImages{
    {QStringLiteral("images/splash.png"), solidPng(200, 100, red)},
    {QStringLiteral("images/splash@200pct.png"), solidPng(400, 200, yellow)},
    {QStringLiteral("images/splash@150pct.png"), solidPng(300, 150, blue)},
    {QStringLiteral("images/splash@2x.png"), solidPng(400, 200, blue)},
    {QStringLiteral("images/splash-large.png"), solidPng(400, 200, blue)},
    {QStringLiteral("images/other@2x.png"), solidPng(400, 200, blue)},
    {QStringLiteral("splash@2x.png"), solidPng(400, 200, "00ff00")},
};
// File names without images/, because package puts them flat beside the program. The order
// matters: the list is compared as a whole with a directory listing, and '.' sorts before '@'.
const QStringList extractedImages{QStringLiteral("splash.png"), QStringLiteral("splash@150pct.png"),
                                  QStringLiteral("splash@200pct.png"), QStringLiteral("splash@2x.png")};

// Makes a jar of the probe and fixture.PrintArguments, with a manifest of these lines and these files, with the JDK's
// jar tool. False, with a warning, when the tool fails.
bool makeProbeJar(const QString &jar, const QStringList &manifestLines,
                  const QList<std::pair<QString, QByteArray>> &files)
{
    // Manifest and files are staged here and deleted on return. The jar tool has finished with
    // them by then, or the function has failed.
    const QTemporaryDir content;
    // The newline after the last line is needed: the jar tool does not read a final manifest line
    // that lacks one, and here that line is SplashScreen-Image.
    if (!writeFile(content.filePath(QStringLiteral("manifest.txt")), (manifestLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()))
        return false;
    for (const auto &[name, bytes] : files) {
        if (!writeFile(content.filePath(QStringLiteral("files/") + name), bytes))
            return false;
    }
    // With an empty list of files the loop makes no directory, and the last -C below would then
    // name a missing one.
    QDir().mkpath(content.filePath(QStringLiteral("files")));
    // Callers pass a path in an input directory that does not exist yet, and this call makes it.
    // The row that later writes other.png beside the jar builds on the same directory.
    QDir().mkpath(QFileInfo(jar).absolutePath());
    QProcess tool;
    // Each -C holds only for the one name after it, so it is repeated for both classes. The final
    // "." adds everything under files/ with names relative to it, such as images/splash.png.
    tool.start(QDir(realJavaHome()).filePath(QStringLiteral("bin/jar")),
               {QStringLiteral("--create"), QStringLiteral("--file"), jar, QStringLiteral("--manifest"),
                content.filePath(QStringLiteral("manifest.txt")), QStringLiteral("-C"), fixtureClassesDirectory(),
                QStringLiteral("fixture/SplashProbe.class"), QStringLiteral("-C"), fixtureClassesDirectory(),
                QStringLiteral("fixture/PrintArguments.class"), QStringLiteral("-C"), content.filePath(QStringLiteral("files")),
                QStringLiteral(".")});
    // The exit code means something only once the process has finished, so the wait is tested
    // first. It also returns false when the tool could not be started.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        qWarning("jar failed: %s", tool.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Lines for makeProbeJar. The image is written as given, with no check, so that rows can name
// missing files and paths that package must refuse.
QStringList manifestNaming(const QString &image, const QString &mainClass = probeClass)
{
    return {QStringLiteral("Main-Class: ") + mainClass, QStringLiteral("SplashScreen-Image: ") + image};
}

// What package puts beside the program, besides app/ and runtime/ (and its start-up cache).
QStringList besideTheProgram(const QString &folder)
{
    // Whatever is not taken out here stays in the result, so an unexpected file beside the program
    // fails the comparison. Removing a name that is absent does nothing, so the same filter serves
    // packages made with and without a start-up cache.
    QStringList entries = entriesOf(folder);
    for (const QString &own : {programName, QStringLiteral("app"), QStringLiteral("runtime"), QStringLiteral("app.jsa"), QStringLiteral("app.aot")})
        entries.removeAll(own);
    return entries;
}

// Keeps order and duplicates, so a test that expects one option also fails when the manifest's
// image is stamped in addition to a given one. Without a JvmOptions array the result is empty.
QJsonArray splashOptionsOf(const QJsonObject &parameters)
{
    QJsonArray options;
    for (const QJsonValue option : parameters.value(QLatin1String("JvmOptions")).toArray()) {
        // The colon is part of the prefix, so a bare "-splash:" counts too.
        if (option.toString().startsWith(QLatin1String("-splash:")))
            options.append(option);
    }
    return options;
}

// A package made once in initTestCase and then only read. dest is what --dest was given, and the
// program lies one level below it: dest/SplashProbe, with its runtime in dest/SplashProbe/runtime.
struct SharedPackage
{
    QString dest;
    LauncherRun run;
    QString folder() const { return QDir(dest).filePath(programName); }
    QString runtime() const { return QDir(folder()).filePath(QStringLiteral("runtime")); }
};

} // namespace

// Qt Test runs initTestCase once, then init before each data row. Rows share the packages, the
// display and the probe's jar, and must leave them unchanged; what a row writes goes into workDir,
// which is new for each.
class PackageSplashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void packagesTheManifestsSplashWithTheLibraryItNeeds_data();
    void packagesTheManifestsSplashWithTheLibraryItNeeds();
    void showsTheManifestsSplashOnScreen_data();
    void showsTheManifestsSplashOnScreen();
    void splashGivenOrMissingWithARuntimeImage_data();
    void splashGivenOrMissingWithARuntimeImage();
    void refusesAnImageOutsideTheFolder_data();
    void refusesAnImageOutsideTheFolder();

private:
    // Null when the JDK for these rows is absent, so REQUIRE_JDK_AND_DISPLAY has to come before
    // any use of the result.
    const SharedPackage *sharedPackage(int jdk) const;

    QTemporaryDir shared;
    PrivateDisplay display;
    // Empty means that the rows may run.
    QString skipReason;   // why the rows on the real JDK and a display skip
    QString splashJar;    // the probe, its manifest naming images/splash.png
    SharedPackage jdk17;
    SharedPackage jdk25;
    // Replaced by init, which deletes the directory of the row before.
    std::unique_ptr<QTemporaryDir> workDir;
};

void PackageSplashTest::initTestCase()
{
    QVERIFY(shared.isValid());
    if (realJavaHome().isEmpty()) {
        // The reason is kept instead of calling QSKIP here, which would skip the whole class.
        // refusesAnImageOutsideTheFolder needs no display and makes its own check.
        skipReason = QStringLiteral("no JDK for the target on this machine: runs on the real JVM");
        return;
    }
    skipReason = whyNoPrivateDisplay();
    if (!skipReason.isEmpty())
        return;
    QVERIFY2(display.start(), "Xvfb named no display");
    // The jar is alone in its directory, since --input takes the whole directory.
    splashJar = QDir(shared.path()).filePath(QStringLiteral("input/splash.jar"));
    QVERIFY(makeProbeJar(splashJar, manifestNaming(QStringLiteral("images/splash.png")), probeImages));

    // The training run shows the splash too: on the private display, where the probe finds it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name));
    jdk17.dest = QDir(shared.path()).filePath(QStringLiteral("jdk17"));
    jdk25.dest = QDir(shared.path()).filePath(QStringLiteral("jdk25"));
    // Ends with --dest on purpose: each package's own list starts with the value for it. No
    // --startup-cache is passed, so the training step runs, as the expected progress steps
    // require.
    const QStringList arguments{QStringLiteral("package"), QStringLiteral("--input"), QFileInfo(splashJar).path(),
                                QStringLiteral("--main-jar"), QStringLiteral("splash.jar"), QStringLiteral("--dest")};
    QList<QStringList> packages{arguments + QStringList{jdk17.dest, QStringLiteral("--jdk"), realJavaHome()}};
    if (!jdk25Home().isEmpty())
        packages.append(arguments + QStringList{jdk25.dest, QStringLiteral("--jdk"), jdk25Home()});
    // The results are read in the order of the packages: JDK 17 first, JDK 25 second if it was
    // added. Success is not checked here but in packagesTheManifestsSplashWithTheLibraryItNeeds,
    // so when other tests fail, look there first.
    const QList<LauncherRun> runs = runDeployTogether(packages, environment);
    jdk17.run = runs.first();
    // With a single run, last() would be the JDK 17 one, so the size is tested before it is taken
    // for JDK 25.
    if (runs.size() > 1)
        jdk25.run = runs.last();
}

void PackageSplashTest::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
}

// The pointer leads to a member, so it stays valid as long as the test object.
const SharedPackage *PackageSplashTest::sharedPackage(int jdk) const
{
    if (jdk == 25 && jdk25Home().isEmpty())
        return nullptr;
    return jdk == 25 ? &jdk25 : &jdk17;
}

// A macro because QSKIP returns from the function it stands in; in a helper it would leave only
// the helper. Use it after QFETCH of jdk. A missing JDK 25 skips only its own rows, while a
// skipReason skips both JDKs.
#define REQUIRE_JDK_AND_DISPLAY(jdk)                                                          \
    do {                                                                                      \
        if (!skipReason.isEmpty())                                                            \
            QSKIP(qPrintable(skipReason));                                                    \
        if (!sharedPackage(jdk))                                                              \
            QSKIP("no JDK 25 at " KORVANE_JDK25_HOME ": its rows need one");                  \
    } while (false)

void PackageSplashTest::packagesTheManifestsSplashWithTheLibraryItNeeds_data()
{
    QTest::addColumn<int>("jdk");

    QTest::newRow("JDK 17") << 17;
    QTest::newRow("JDK 25") << 25;
}

// The probe needs java.base alone, as jdeps finds: the splash library comes with java.desktop,
// which package adds.
void PackageSplashTest::packagesTheManifestsSplashWithTheLibraryItNeeds()
{
    QFETCH(int, jdk);
    REQUIRE_JDK_AND_DISPLAY(jdk);
    // The dereference is valid only because the macro above has left the test when the pointer is
    // null.
    const SharedPackage &package = *sharedPackage(jdk);

    // Compared before the exit code, so that a failed run reports its message and not just a
    // number.
    QCOMPARE(package.run.standardError, QByteArray());
    QCOMPARE(package.run.exitCode, 0);
    // The whole list is compared, so a missing, extra or reordered step fails. splash stands
    // before jlink, whose modules depend on whether there is a splash.
    QCOMPARE(progressSteps(package.run.standardOutput),
             QStringList({QStringLiteral("copy"), QStringLiteral("splash"), QStringLiteral("jdeps"), QStringLiteral("jlink"),
                          QStringLiteral("stamp"), QStringLiteral("training"), QStringLiteral("packaged")}));
    QCOMPARE(progressDetail(package.run.standardOutput, QStringLiteral("splash")),
             QStringLiteral("splash.png, the SplashScreen-Image images/splash.png of splash.jar; scaled: "
                            "splash@150pct.png, splash@200pct.png, splash@2x.png"));
    // jdeps still reports java.base alone; java.desktop appears only in the jlink step below.
    QCOMPARE(progressDetail(package.run.standardOutput, QStringLiteral("jdeps")), QStringLiteral("java.base"));
    const QString linked = progressDetail(package.run.standardOutput, QStringLiteral("jlink"));
    // Only the start and the end are compared, because the size in MB between them varies with the
    // JDK.
    QVERIFY2(linked.startsWith(QStringLiteral("runtime/ of %1 with java.base,java.desktop, ").arg(jdkHome(jdk)))
                     && linked.endsWith(QLatin1String(" MB; java.desktop added for the splash screen")),
             qPrintable(linked));
    QVERIFY(QFileInfo::exists(QDir(package.runtime()).filePath(QStringLiteral("lib/libsplashscreen.so"))));

    QCOMPARE(besideTheProgram(package.folder()), extractedImages);
    for (const auto &[name, bytes] : probeImages) {
        const QString fileName = QFileInfo(name).fileName();
        if (name.startsWith(QLatin1String("images/")) && extractedImages.contains(fileName))
            QCOMPARE(readFile(QDir(package.folder()).filePath(fileName)), bytes);
    }
    const QJsonObject parameters = shownParameters(QDir(package.folder()).filePath(programName));
    // Exactly one option, for the base image; the scaled variants are not stamped. $APPDIR stays
    // unexpanded in the stamped parameters.
    QCOMPARE(splashOptionsOf(parameters), QJsonArray{QStringLiteral("-splash:$APPDIR/splash.png")});
    QCOMPARE(parameters.value(QLatin1String("JvmOptions")).toArray().last(), QStringLiteral("-splash:$APPDIR/splash.png"));
}

void PackageSplashTest::showsTheManifestsSplashOnScreen_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QByteArray>("displayScale");
    QTest::addColumn<QByteArray>("colour");

    QTest::newRow("JDK 17") << 17 << QByteArray() << red;
    // At scale 2 the colour tells what was chosen: yellow the 200% variant, red the unscaled
    // image, blue one of the other variants.
    QTest::newRow("JDK 17, a display scaled 2: the 200% variant from the jar") << 17 << QByteArray("2") << yellow;
    QTest::newRow("JDK 25") << 25 << QByteArray() << red;
    QTest::newRow("JDK 25, a display scaled 2: the 200% variant from the jar") << 25 << QByteArray("2") << yellow;
}

// java -jar on Linux shows the image of the jar, but not its scaled variants (measured on JDK
// 17 and 25: the splash library looks for them as files); the packaged program shows them.
void PackageSplashTest::showsTheManifestsSplashOnScreen()
{
    QFETCH(int, jdk);
    QFETCH(QByteArray, displayScale);
    QFETCH(QByteArray, colour);
    REQUIRE_JDK_AND_DISPLAY(jdk);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a GDK_SCALE of 2 inherited from the desktop session cannot turn the
    // expected red into yellow. An empty displayScale therefore means "not set".
    environment.remove(QStringLiteral("GDK_SCALE"));
    if (!displayScale.isEmpty())
        environment.insert(QStringLiteral("GDK_SCALE"), QString::fromLatin1(displayScale));

    const ProbeRun run = runOnDisplay(display, QDir(sharedPackage(jdk)->folder()).filePath(programName), {}, environment);

    QCOMPARE(run.standardError, QByteArray());
    // The same size at both scales: the 400x200 variant on a display scaled 2 measures 200x100.
    // Only the pixel below tells the images apart.
    QCOMPARE(run.firstLine, QByteArray("splash 200x100\n"));
    QCOMPARE(run.screenPixel, colour);
    QCOMPARE(run.exitCode, 0);
}

void PackageSplashTest::splashGivenOrMissingWithARuntimeImage_data()
{
    QTest::addColumn<int>("jdk");
    QTest::addColumn<QString>("mainClass");
    QTest::addColumn<QString>("manifestImage");
    QTest::addColumn<QStringList>("javaOptions");
    QTest::addColumn<bool>("withoutSplashLibrary");
    // The exact text expected on standard error, empty for none. The exit code is 0 in every row,
    // so these are warnings and not refusals.
    QTest::addColumn<QString>("packageError");   // {runtime}: the runtime image
    QTest::addColumn<QStringList>("extracted");
    QTest::addColumn<QJsonArray>("splashOptions");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("colour");       // empty: no splash to look at

    const QString image = QStringLiteral("images/splash.png");
    // Files of the input directory land in app/, hence app/other.png, while an extracted splash
    // lies directly in $APPDIR.
    const QString other = QStringLiteral("-splash:$APPDIR/app/other.png");
    for (const int jdk : {17, 25}) {
        // The extracted list is empty: with a -splash: given, the manifest's image is not even
        // copied out of the jar.
        QTest::addRow("JDK %d: a -splash: given wins over the manifest's image", jdk)
                << jdk << probeClass << image << QStringList{other} << false << QString() << QStringList() << QJsonArray{other}
                << QByteArray("splash 200x100\n") << blue;
    }
    // The bare option is stamped as it is and keeps the manifest's image from being extracted or
    // shown.
    QTest::newRow("an empty -splash: given: no splash at all")
            << 17 << probeClass << image << QStringList{QStringLiteral("-splash:")} << false << QString() << QStringList()
            << QJsonArray{QStringLiteral("-splash:")} << QByteArray("no splash\n") << QByteArray();
    // An application that calls java.awt.SplashScreen fails on such a runtime, with java too
    // (UnsatisfiedLinkError): this one does not.
    QTest::newRow("a runtime image without the splash library: said, and the program starts without a splash")
            << 17 << QStringLiteral("fixture.PrintArguments") << image << QStringList() << true
            << QStringLiteral("korvane-deploy: the runtime {runtime} holds no lib/libsplashscreen.so: the program starts without its splash screen\n")
            << extractedImages << QJsonArray{QStringLiteral("-splash:$APPDIR/splash.png")} << QByteArray("arguments: 0\n")
            << QByteArray();
    // Nothing is extracted or stamped, so the program is never pointed at a file that does not
    // exist.
    QTest::newRow("an image the jar does not hold: said, and the program starts without a splash, as with java -jar")
            << 17 << probeClass << QStringLiteral("images/missing.png") << QStringList() << false
            << QStringLiteral("korvane-deploy: the manifest of splash.jar names the splash image images/missing.png, which the jar does not hold: going on without a splash screen\n")
            << QStringList() << QJsonArray() << QByteArray("no splash\n") << QByteArray();
}

void PackageSplashTest::splashGivenOrMissingWithARuntimeImage()
{
    QFETCH(int, jdk);
    QFETCH(QString, mainClass);
    QFETCH(QString, manifestImage);
    QFETCH(QStringList, javaOptions);
    QFETCH(bool, withoutSplashLibrary);
    QFETCH(QString, packageError);
    QFETCH(QStringList, extracted);
    QFETCH(QJsonArray, splashOptions);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, colour);
    REQUIRE_JDK_AND_DISPLAY(jdk);
    const QDir work(workDir->path());
    const QString input = work.filePath(QStringLiteral("input"));
    QVERIFY(makeProbeJar(QDir(input).filePath(QStringLiteral("splash.jar")), manifestNaming(manifestImage, mainClass), probeImages));
    QVERIFY(writeFile(QDir(input).filePath(QStringLiteral("other.png")), solidPng(200, 100, blue)));
    // Reusing the linked runtime through --runtime-image spares each row a jlink run.
    QString runtime = sharedPackage(jdk)->runtime();
    if (withoutSplashLibrary) {
        // A runtime with java.desktop, and so with AWT, whose splash library is missing.
        const QString copy = work.filePath(QStringLiteral("runtime"));
        QProcess cp;
        // The library is deleted from a copy, because the shared runtime serves the other rows
        // too.
        cp.start(QStandardPaths::findExecutable(QStringLiteral("cp")), {QStringLiteral("-R"), runtime, copy});
        QVERIFY(cp.waitForFinished(60000) && cp.exitCode() == 0);
        QVERIFY(QFile::remove(QDir(copy).filePath(QStringLiteral("lib/libsplashscreen.so"))));
        runtime = copy;
    }
    // --name keeps the program SplashProbe in the row whose main class is fixture.PrintArguments;
    // the paths below are built from that name. With the cache off, package does no training run.
    QStringList arguments{QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                          QStringLiteral("splash.jar"), QStringLiteral("--name"), programName,
                          QStringLiteral("--dest"), work.filePath(QStringLiteral("dist")),
                          QStringLiteral("--runtime-image"), runtime, QStringLiteral("--startup-cache"), QStringLiteral("off")};
    for (const QString &option : std::as_const(javaOptions))
        arguments += {QStringLiteral("--java-options"), option};

    const LauncherRun packaged = runDeploy(arguments);

    // The message names the runtime that was passed, which is the copy in the row without the
    // library, so the placeholder is filled only now.
    QCOMPARE(QString::fromUtf8(errorText(packaged)), QString(packageError).replace(QLatin1String("{runtime}"), runtime));
    QCOMPARE(packaged.exitCode, 0);
    const QString folder = work.filePath(QStringLiteral("dist/") + programName);
    QCOMPARE(besideTheProgram(folder), extracted);
    // The splash step is reported exactly when something was extracted. For an image the jar
    // lacks, the warning on standard error is the only sign.
    QCOMPARE(progressSteps(packaged.standardOutput).contains(QLatin1String("splash")), !extracted.isEmpty());
    QCOMPARE(splashOptionsOf(shownParameters(QDir(folder).filePath(programName))), splashOptions);

    const ProbeRun run = runOnDisplay(display, QDir(folder).filePath(programName), {});
    // Empty in the row without the library as well: the missing splash is reported when packaging
    // and not at each start.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.firstLine, firstLine);
    if (!colour.isEmpty())
        QCOMPARE(run.screenPixel, colour);
    QCOMPARE(run.exitCode, 0);
}

void PackageSplashTest::refusesAnImageOutsideTheFolder_data()
{
    QTest::addColumn<QString>("image");   // {work}: the test's directory
    QTest::addColumn<QString>("refusal");

    // Taken from the program's folder dist/apps/SplashProbe, this path would be
    // dist/apps/escape.png.
    QTest::newRow("up and out, beside the folder")
            << QStringLiteral("../escape.png")
            << QStringLiteral("the SplashScreen-Image \"../escape.png\" in the manifest of splash.jar names no file inside the jar: it leads up with \"..\"");
    // images/ and the first ".." cancel out, and two steps up remain: from dist/apps/SplashProbe
    // to dist/escape.png, outside the --dest directory dist/apps.
    QTest::newRow("down, then up and out of the destination")
            << QStringLiteral("images/../../../escape.png")
            << QStringLiteral("the SplashScreen-Image \"images/../../../escape.png\" in the manifest of splash.jar names no file inside the jar: it leads up with \"..\"");
    QTest::newRow("absolute") << QStringLiteral("{work}/escape.png")
                              << QStringLiteral("the SplashScreen-Image \"{work}/escape.png\" in the manifest of splash.jar names no file inside the jar: it is an absolute path");
    // The name in the manifest is ..\escape.png. It is refused on Linux too, where a backslash is
    // an ordinary character in a file name.
    QTest::newRow("a Windows path") << QStringLiteral("..\\escape.png")
                                    << QStringLiteral("the SplashScreen-Image \"..\\escape.png\" in the manifest of splash.jar names no file inside the jar: it holds a backslash, which on Windows separates directories");
    // App differs from app only in case, so this row requires a comparison that ignores case.
    QTest::newRow("the name of the folder's own app directory")
            << QStringLiteral("App") << QStringLiteral("the splash image App of splash.jar would take the place of the folder's app");
    // The file name alone decides, since images/ is dropped on extraction. The refusal holds even
    // though this test turns the start-up cache off.
    QTest::newRow("the name of the start-up cache's file, which the training run writes")
            << QStringLiteral("images/app.aot") << QStringLiteral("the splash image images/app.aot of splash.jar would take the place of the folder's app.aot");
}

// Refused before anything is made: no folder, nothing beside it or anywhere else.
void PackageSplashTest::refusesAnImageOutsideTheFolder()
{
    QFETCH(QString, image);
    QFETCH(QString, refusal);
    // No private display is asked for, because no program is started on one: package has to stop
    // before that.
    REQUIRE_REAL_JVM();
    const QDir work(workDir->path());
    image.replace(QLatin1String("{work}"), work.path());
    refusal.replace(QLatin1String("{work}"), work.path());
    const QString input = work.filePath(QStringLiteral("input"));
    // The jar really holds App and images/app.aot, so those rows cannot pass merely because the
    // image is missing.
    QVERIFY(makeProbeJar(QDir(input).filePath(QStringLiteral("splash.jar")), manifestNaming(image),
                         {{QStringLiteral("escape.png"), solidPng(8, 8, red)}, {QStringLiteral("App"), solidPng(8, 8, red)},
                          {QStringLiteral("images/app.aot"), solidPng(8, 8, red)}}));
    // Taken after the jar is made and before package runs, so the comparison below sees only what
    // package leaves behind.
    const QStringList before = entriesOf(work.path());

    const LauncherRun run = runDeploy({QStringLiteral("package"), QStringLiteral("--input"), input, QStringLiteral("--main-jar"),
                                       QStringLiteral("splash.jar"), QStringLiteral("--dest"), work.filePath(QStringLiteral("dist/apps")),
                                       QStringLiteral("--jdk"), realJavaHome(), QStringLiteral("--startup-cache"), QStringLiteral("off")});

    QCOMPARE(QString::fromUtf8(errorText(run)), QStringLiteral("korvane-deploy: ") + refusal + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, 1);
    // Not even dist/ may appear, although --dest names dist/apps.
    QCOMPARE(entriesOf(work.path()), before);
    QCOMPARE(entriesOf(input), QStringList{QStringLiteral("splash.jar")});
}

// No GUI application is created in the test process itself; the splash is drawn by the programs it
// starts.
QTEST_GUILESS_MAIN(PackageSplashTest)
#include "tst_packagesplash.moc"
