// The main methods that java runs, run by the launcher: each row runs one class with java -cp
// and with the launcher on the same real JDK, with the same arguments. Compared: standard
// output byte for byte, and the outcome: where java runs the class (exit 0), the launcher
// runs it with exit 0 and prints nothing else; where java refuses it ("Error: ..." over
// several lines, or an exception, with exit 1), the launcher prints its own text, given in
// the row, with exit 255. The rows also say which outcome to expect, so that a JDK whose java
// changed its rules shows here.

#include "jvmfixture.h"
#include "mainclass.h"
#include "runtimeparameters.h"

#include <QCborArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ParameterBlock;

namespace {

// Gives `home` back only if its bin/java exists and is executable, otherwise an empty string.
// runsWhatJavaRuns reads the empty string as "not installed" and skips the row, so a missing JDK
// 21 or 25 does not count as a failure.
QString installedJdk(const QString &home)
{
    return QFileInfo(QDir(home).filePath(QStringLiteral("bin/java"))).isExecutable() ? home : QString();
}

// Only 21 and 25 have a directory of their own, fixed when the tests are built. Any other number
// falls through to realJavaHome(), which is how the rows for 17 get their JDK. A row for, say, 19
// would also run there without notice, so a new version needs its own case.
QString jdkHome(int feature)
{
    switch (feature) {
    case 21:
        return installedJdk(QStringLiteral(KORVANE_JDK21_HOME));
    case 25:
        return installedJdk(QStringLiteral(KORVANE_JDK25_HOME));
    default:
        return realJavaHome();
    }
}

// The second argument holds a space on purpose: a launcher that split it or joined the two would
// print something other than java's output. The same list goes to java and to the launcher, and
// the JavaFX test expects it back as "[x, y z]".
const QStringList mainArguments{ QStringLiteral("x"), QStringLiteral("y z") };

// What one finished java process left behind, the yardstick for the launcher's run. Both streams
// are kept as raw bytes, since the output is compared byte for byte and no decoding may hide a
// difference.
struct JavaRun
{
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = -1;
};

// `prefix` goes before the program: xvfb-run, for a JavaFX application.
JavaRun runJava(const QString &home, const QStringList &arguments, const QStringList &prefix = {})
{
    const QString java = QDir(home).filePath(QStringLiteral("bin/java"));
    QProcess process;
    // With a prefix, its first element becomes the program and java itself an argument. For {
    // xvfb-run, -a } the process is `xvfb-run -a <home>/bin/java <arguments> x "y z"`.
    // mainArguments come last in both branches, because java hands what follows the class name to
    // the program.
    if (prefix.isEmpty())
        process.start(java, arguments + mainArguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{ java } + arguments + mainArguments);
    // Blocks for up to 60 seconds. The wait has to come before the return: the exit code is valid
    // only once the process has finished, and the output is read whole from what was collected
    // meanwhile.
    process.waitForFinished(60000);
    return { process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode() };
}

// A refusal of the launcher is one line that names the class.
bool isOneLineNaming(const QByteArray &standardError, const QString &mainClass)
{
    // One line feed that is also the last byte means exactly one line. Empty output fails at
    // endsWith(), a stack trace at count(), and a message without its final line feed fails too.
    return standardError.count('\n') == 1 && standardError.endsWith('\n')
            && standardError.contains(mainClass.toUtf8());
}

} // namespace

// Holds three tests at three depths: java and the launcher side by side, the choice of a main
// method as a plain function call, and a JavaFX application on a virtual display. Qt Test finds
// the rows of a test by the suffix _data, so the two methods of a pair have to be renamed
// together.
class MainMethodsTest : public QObject
{
    Q_OBJECT

private slots:
    void runsWhatJavaRuns_data();
    void runsWhatJavaRuns();
    void choosesByTheRulesOfTheRuntime_data();
    void choosesByTheRulesOfTheRuntime();
    void launchesAJavaFxApplicationAsJavaDoes_data();
    void launchesAJavaFxApplicationAsJavaDoes();
};

void MainMethodsTest::runsWhatJavaRuns_data()
{
    // QFETCH looks these columns up by name and type, so a change here needs the same change in
    // runsWhatJavaRuns. The values in a row must follow the order of the columns.
    QTest::addColumn<int>("jdk");
    QTest::addColumn<bool>("preview");
    // The simple name; the test puts the package "fixture.mains." before it.
    QTest::addColumn<QString>("mainClass");
    // Empty: the class runs. Null: refused in one line naming the class, wording not fixed.
    QTest::addColumn<QByteArray>("launcherError");

    // The common tails of the launcher's refusals, the first for the JDK 17 column and the second
    // for the JDK 25 column. They end in a line feed because the expectation is compared with the
    // whole of standard error, not searched for in it.
    const QByteArray staticOnly = "; looked for public static void main(String[])\n";
    const QByteArray anyMain = "; looked for a non-private main(String[]) or main(), static or instance\n";
    // One fixture class with the standard error expected of the launcher on two JDKs. Keeping both
    // in one row shows where the rules differ: the same class file may be refused on 17 and run on
    // 25.
    struct Row
    {
        const char *what;
        const char *mainClass;
        QByteArray on17;
        QByteArray on25;
    };
    // In the JDK 17 column the modifiers decide the wording only for a main(String[]): without
    // public it is "not public", without static "not static". A class with nothing but main()
    // reads as "not found" there, even if that method is static. In the JDK 25 column an instance
    // main can also fail later, because an object has to be made first: an abstract class or an
    // unusable constructor has its own text.
    const Row rows[] = {
        { "public static main(String[])", "PublicStatic", {}, {} },
        { "package-private static main(String[])", "PackageStatic",
          "Main method is not public in class fixture.mains.PackageStatic" + staticOnly, {} },
        { "static main()", "StaticNoArguments",
          "Main method not found in class fixture.mains.StaticNoArguments" + staticOnly, {} },
        { "instance main(String[])", "Instance",
          "Main method is not static in class fixture.mains.Instance" + staticOnly, {} },
        { "instance main()", "InstanceNoArguments",
          "Main method not found in class fixture.mains.InstanceNoArguments" + staticOnly, {} },
        { "instance main(String[]) before static main()", "StringArrayPreferred",
          "Main method not found in class fixture.mains.StringArrayPreferred" + staticOnly, {} },
        { "public static main(String[]) inherited", "InheritsStatic", {}, {} },
        { "instance main() inherited", "InheritsInstance",
          "Main method not found in class fixture.mains.InheritsInstance" + staticOnly, {} },
        { "instance main in an abstract class", "Abstract",
          "Main method not found in class fixture.mains.Abstract" + staticOnly,
          "Main class fixture.mains.Abstract is abstract: its instance main method needs a concrete class\n" },
        { "instance main, the only constructor takes an argument", "NeedsArgument",
          "Main method not found in class fixture.mains.NeedsArgument" + staticOnly,
          "Main class fixture.mains.NeedsArgument has no non-private constructor without arguments, "
          "which its instance main method needs\n" },
        { "instance main, the constructor private", "PrivateConstructor",
          "Main method not found in class fixture.mains.PrivateConstructor" + staticOnly,
          "Main class fixture.mains.PrivateConstructor has no non-private constructor without arguments, "
          "which its instance main method needs\n" },
        { "private static main(String[])", "PrivateStatic",
          "Main method is not public in class fixture.mains.PrivateStatic" + staticOnly,
          "Main method is private in class fixture.mains.PrivateStatic" + anyMain },
        { "no main at all", "WithoutMain",
          "Main method not found in class fixture.mains.WithoutMain" + staticOnly,
          "Main method not found in class fixture.mains.WithoutMain" + anyMain },
        // java reports the exception and ends with 1, the launcher with -1.
        { "instance main, the constructor throws", "ConstructorThrows",
          "Main method not found in class fixture.mains.ConstructorThrows" + staticOnly,
          "Exception occurred while executing main method:\n"
          "Exception in thread \"main\" java.lang.IllegalStateException: thrown from the constructor\n"
          "\tat fixture.mains.ConstructorThrows.<init>(ConstructorThrows.java:5)\n" },
    };
    // Every class becomes two rows, so 14 classes give 28. The JDK in the row's name keeps the
    // names apart, and lets one of them be picked on the command line.
    for (const Row &row : rows) {
        QTest::addRow("JDK 17: %s", row.what) << 17 << false << QString::fromLatin1(row.mainClass) << row.on17;
        QTest::addRow("JDK 25: %s", row.what) << 25 << false << QString::fromLatin1(row.mainClass) << row.on25;
    }
    // Only where a JDK 21 is installed: Debian 12 packages none (apt-cache has no
    // openjdk-21), so these rows skip on the machines the suite is made for. Their wording is
    // not fixed here, having never been seen on a JDK 21.
    for (const bool preview : { false, true }) {
        // Seven classes, with and without preview, give 14 rows. The set covers the forms whose
        // treatment depends on the preview option, plus the plain public static main as a control.
        for (const char *mainClass : { "PublicStatic", "StaticNoArguments", "Instance", "InstanceNoArguments",
                                       "StringArrayPreferred", "InheritsInstance", "PrivateStatic" }) {
            // QByteArray() is null and not just empty. That difference matters in
            // runsWhatJavaRuns, which for null takes the outcome from java alone and checks no
            // fixed text.
            QTest::addRow("JDK 21%s: %s", preview ? " --enable-preview" : "", mainClass)
                    << 21 << preview << QString::fromLatin1(mainClass) << QByteArray();
        }
    }
}

// java runs first and its result sets what the launcher has to do. The checks then go from general
// to particular: the same standard output, the same outcome, and last the wording given in the
// row.
void MainMethodsTest::runsWhatJavaRuns()
{
    REQUIRE_REAL_JVM();
    QFETCH(int, jdk);
    QFETCH(bool, preview);
    QFETCH(QString, mainClass);
    QFETCH(QByteArray, launcherError);
    const QString home = jdkHome(jdk);
    // Needs QFETCH to have run, as the JDK is a column of the row. The text knows only 21 and 25,
    // so a further version with a directory of its own needs a message here as well.
    if (home.isEmpty())
        QSKIP(jdk == 21 ? "no JDK 21 at " KORVANE_JDK21_HOME ": Debian 12 packages none"
                        : "no JDK 25 at " KORVANE_JDK25_HOME);
    const QString qualified = QStringLiteral("fixture.mains.") + mainClass;
    const QStringList previewOption = preview ? QStringList{ QStringLiteral("--enable-preview") } : QStringList();

    // The options stand before the class name, since java takes everything after it as the
    // program's arguments. A --enable-preview placed behind `qualified` would reach main instead
    // of the JVM.
    const JavaRun java = runJava(home, previewOption + QStringList{ QStringLiteral("-cp"), fixtureClassesDirectory(), qualified });
    // Deletes the directory with the stamped launcher when it goes out of scope, so it has to live
    // until the launcher has ended.
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(home, qualified);
    // The option is a byte string, not text: readRuntimeParameters takes a text element of
    // JvmOptions as an empty option, and the preview rules would then not apply.
    if (preview)
        parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("--enable-preview") });
    LauncherStart start;
    start.arguments = mainArguments;
    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    // Checked for refusals too, so a launcher that ran part of the program, or wrote its refusal
    // to the wrong stream, fails here.
    QCOMPARE(run.standardOutput, java.standardOutput);
    if (java.exitCode == 0) {
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.exitCode, 0);
    } else {
        // Makes sure that java really refused the class. A java that crashed or could not be
        // started would otherwise pass for a refusal, and the launcher's failure would then seem
        // to agree with it.
        QCOMPARE(java.exitCode, 1);
        QVERIFY2(java.standardError.startsWith("Error: ") || java.standardError.startsWith("Exception in thread"),
                 java.standardError.constData());
        QCOMPARE(run.exitCode, failureExitCode());
    }
    // Without a fixed text, a refusal by java asks the launcher for one line with the qualified
    // class name. If java ran the class, nothing is left to check, because the empty standard
    // error was compared above.
    if (launcherError.isNull()) {
        if (java.exitCode != 0)
            QVERIFY2(isOneLineNaming(run.standardError, qualified), run.standardError.constData());
    } else {
        // Ties the row to java's own behaviour: an empty text demands that java ran the class, any
        // other text that it refused. This comparison fails when a newer JDK changes its rules,
        // even if the launcher follows the change.
        QCOMPARE(java.exitCode == 0, launcherError.isEmpty());
        // The ConstructorThrows row expects only the fixture's own stack frame after the
        // exception, so the frames of the JDK, which differ between versions, must be gone before
        // the comparison.
        QCOMPARE(withoutJdkFrames(run.standardError), launcherError);
    }
}

void MainMethodsTest::choosesByTheRulesOfTheRuntime_data()
{
    // The decision alone, for the runtimes that are not here to run: the found methods as the
    // JVM's resolution gives them, one with a String[] and one without arguments.
    QTest::addColumn<int>("jdk");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<MainCandidate>("withArguments");
    QTest::addColumn<MainCandidate>("withoutArguments");
    // Stored as int(MainRefusal), the form in which the test compares it.
    QTest::addColumn<int>("refusal");
    // This column and the next count only where the refusal is None. In the refused rows they are
    // filled with true and checked by nothing.
    QTest::addColumn<bool>("takesArguments");
    QTest::addColumn<bool>("isStatic");

    // The four flags are, in order: found, static, public, private. Package-private is neither
    // public nor private, so packageStatic is { true, true, false, false }. The
    // default-constructed candidate stands for a method that was not found.
    const MainCandidate none;
    const MainCandidate publicStatic{ true, true, true, false };
    const MainCandidate packageStatic{ true, true, false, false };
    const MainCandidate packageInstance{ true, false, false, false };
    const MainCandidate publicInstance{ true, false, true, false };
    const MainCandidate privateStatic{ true, true, false, true };
    const int ok = int(MainRefusal::None);

    QTest::newRow("Java 11: public static main(String[])") << 11 << false << publicStatic << none << ok << true << true;
    QTest::newRow("Java 11: public instance main(String[])")
            << 11 << false << publicInstance << none << int(MainRefusal::NotStatic) << true << true;
    QTest::newRow("Java 8: static main() not looked at")
            << 8 << false << none << packageStatic << int(MainRefusal::NotFound) << true << true;
    // Preview is on in this row, to show that it opens nothing by itself: with version 0 the
    // instance method stays out of the choice.
    QTest::newRow("version unknown: as before Java 21")
            << 0 << true << packageInstance << none << int(MainRefusal::NotFound) << true << true;
    QTest::newRow("Java 22 without preview: instance main() not looked at")
            << 22 << false << none << packageInstance << int(MainRefusal::NotFound) << true << true;
    // Here static goes before the parameter list: from an instance main(String[]) and a static
    // main() the second is taken, so takesArguments is false and isStatic true. The Java 23 row
    // below has the same two candidates and gets the opposite answer, true and false.
    QTest::newRow("Java 21 preview: static main() before instance main(String[])")
            << 21 << true << packageInstance << packageStatic << ok << false << true;
    QTest::newRow("Java 21 preview: a private main(String[]) passed over")
            << 21 << true << privateStatic << packageInstance << ok << false << false;
    // Refused as private, not as missing: the private method is passed over only if another
    // candidate can take its place.
    QTest::newRow("Java 21 preview: only private ones")
            << 21 << true << privateStatic << none << int(MainRefusal::Private) << true << true;
    QTest::newRow("Java 23 preview: instance main(String[]) before static main()")
            << 23 << true << packageInstance << packageStatic << ok << true << false;
    // main(String[]) is settled on first and its access looked at afterwards, so the usable static
    // main() beside it does not help. In the Java 21 preview row with a private main(String[]) the
    // search goes on to main() instead.
    QTest::newRow("Java 25: a private main(String[]) is refused, not passed over")
            << 25 << false << privateStatic << packageStatic << int(MainRefusal::Private) << true << true;
    QTest::newRow("Java 26: instance main()") << 26 << false << none << packageInstance << ok << false << false;
}

void MainMethodsTest::choosesByTheRulesOfTheRuntime()
{
    QFETCH(int, jdk);
    QFETCH(bool, preview);
    QFETCH(MainCandidate, withArguments);
    QFETCH(MainCandidate, withoutArguments);
    QFETCH(int, refusal);
    QFETCH(bool, takesArguments);
    QFETCH(bool, isStatic);

    // Two steps without a JVM: version and preview give the rules, and the rules applied to the
    // two candidates give the choice. This lets versions be tested that no machine here has
    // installed.
    const MainMethodChoice choice = chooseMainMethod(mainMethodRules(jdk, preview), withArguments, withoutArguments);

    QCOMPARE(int(choice.refusal), refusal);
    // A refused choice names no method to call, so its other fields are left alone.
    if (choice.refusal == MainRefusal::None) {
        QCOMPARE(choice.takesArguments, takesArguments);
        QCOMPARE(choice.isStatic, isStatic);
    }
}

void MainMethodsTest::launchesAJavaFxApplicationAsJavaDoes_data()
{
    // The same application class is used in both rows; only the place of the JavaFX jars differs,
    // and this alone decides between running and refusing.
    QTest::addColumn<bool>("onModulePath");
    // Only isEmpty() is asked of this column, so null and empty both mean that the application
    // runs, unlike in runsWhatJavaRuns.
    QTest::addColumn<QByteArray>("launcherError");

    QTest::newRow("JavaFX on the module path: Application.launch") << true << QByteArray();
    // java refuses that: "Error: JavaFX runtime components are missing".
    QTest::newRow("JavaFX on the class path: refused")
            << false
            << QByteArray("Main class fixture.fx.FxApp is a JavaFX application without a main method, "
                          "and JavaFX is not on the module path\n");
}

// java and the launcher each run under their own xvfb-run, one after the other, with the same JDK,
// class and arguments. xvfb-run ends with the exit status of its command, so the exit codes
// compared below are those of java and of the launcher.
void MainMethodsTest::launchesAJavaFxApplicationAsJavaDoes()
{
    REQUIRE_REAL_JVM();
    QFETCH(bool, onModulePath);
    QFETCH(QByteArray, launcherError);
    const QString javafx = QStringLiteral(KORVANE_OPENJFX_LIB);
    // Fixed when the tests are compiled: installing JavaFX later does not lift this skip until
    // they are built again.
    if (QStringLiteral(KORVANE_JAVAFX_CLASSES).isEmpty())
        QSKIP("no JavaFX at " KORVANE_OPENJFX_LIB " when the tests were built: Debian's openjfx puts it there");
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        QSKIP("no xvfb-run: Debian's xvfb has it");
    // JavaFX 11 of Debian's openjfx runs on JDK 17.
    const QString home = realJavaHome();
    const QString mainClass = QStringLiteral("fixture.fx.FxApp");
    // The class path needs the jars by name, since a directory on it is searched for class files
    // and not for jars. The module path takes the whole directory.
    const QString graphics = QDir(javafx).filePath(QStringLiteral("javafx.graphics.jar"));
    const QString base = QDir(javafx).filePath(QStringLiteral("javafx.base.jar"));
    const QString classes = QStringLiteral(KORVANE_JAVAFX_CLASSES);

    // The application stays on the class path in both cases. The JVM does not resolve a module
    // from the module path just because such code uses it, so javafx.graphics has to be named with
    // --add-modules.
    const QStringList javaArguments = onModulePath
            ? QStringList{ QStringLiteral("--module-path"), javafx, QStringLiteral("--add-modules"),
                           QStringLiteral("javafx.graphics"), QStringLiteral("-cp"), classes, mainClass }
            : QStringList{ QStringLiteral("-cp"), QStringList{ graphics, base, classes }.join(QLatin1Char(':')),
                           mainClass };
    // -a lets xvfb-run look for a free display number, so another X server on the machine does not
    // get in the way.
    const QStringList xvfb{ xvfbRun, QStringLiteral("-a") };
    const JavaRun java = runJava(home, javaArguments, xvfb);

    QCborMap parameters = fixtureParameters(home, mainClass);
    if (onModulePath) {
        parameters.insert(qint64(ClassPath), textArray({ classes }));
        parameters.insert(qint64(ModulePath), textArray({ javafx }));
        // One string with "=", while java's command line above has two words: options handed to
        // the JVM through JNI are single strings, and the two-word form is understood only by the
        // java program.
        parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("--add-modules=javafx.graphics") });
    } else {
        parameters.insert(qint64(ClassPath), textArray({ graphics, base, classes }));
    }
    QTemporaryDir root;
    // The program started is xvfb-run, with the launcher as its argument, so the launcher is
    // written to disk first and runLauncher then gets xvfb-run's path.
    const QString launcher = QDir(root.path()).filePath(QStringLiteral("Launcher"));
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));
    LauncherStart start;
    start.arguments = QStringList{ QStringLiteral("-a"), launcher } + mainArguments;
    const LauncherRun run = runLauncher(xvfbRun, start);

    QCOMPARE(run.standardOutput, java.standardOutput);
    // Placed before the branches, so that the row's expectation and java's real outcome are known
    // to agree when launcherError picks one of them.
    QCOMPARE(java.exitCode == 0, launcherError.isEmpty());
    if (launcherError.isEmpty()) {
        QCOMPARE(java.standardOutput, QByteArray("started with [x, y z]\n"));
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.exitCode, 0);
    } else {
        // java's text is compared whole, so a failure for another reason, such as a missing class,
        // is not mistaken for this refusal.
        QCOMPARE(java.standardError, QByteArray("Error: JavaFX runtime components are missing, and are "
                                                "required to run this application\n"));
        QCOMPARE(run.standardError, launcherError);
        QCOMPARE(run.exitCode, failureExitCode());
    }
}

// Makes no application object: the tests start processes and block on them, without an event loop.
// The moc file has to be included after the class because Q_OBJECT stands in a .cpp file.
QTEST_APPLESS_MAIN(MainMethodsTest)
#include "tst_mainmethods.moc"
