/*
 * Runs a stamped launcher and checks what becomes of the configured main class, from its lookup to
 * the exit code. Each test starts from fixtureParameters(), changes the parameter map, hands it to
 * runStampedLauncher() with a temporary directory of its own and compares what the run left
 * behind. The tests on a real JVM look at what Java code prints and how the process ends. The last
 * test uses the test double instead, whose log shows the JNI calls and their order.
 */
#include "jvmfixture.h"
#include "runtimeparameters.h"

#include <QCborArray>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ParameterBlock;

// The line expected after a main class fails to load on the real JVM. It lists the class path as
// the only option and ends in a newline, which a caller has to chop off before adding another
// option.
static QByteArray optionsLine()
{
    return "JVM options: -Djava.class.path=" + fixtureClassesDirectory().toUtf8() + '\n';
}

class MainClassTest : public QObject
{
    Q_OBJECT

private slots:
    void passesArgumentsAsCodePoints_data();
    void passesArgumentsAsCodePoints();
    void endsTheRun_data();
    void endsTheRun();
    void reportsVmCreationBeforeAMissingMainClass();
    void runsAndTearsDownOnEveryPath_data();
    void runsAndTearsDownOnEveryPath();
};

void MainClassTest::passesArgumentsAsCodePoints_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("no arguments: an empty array") << QStringList() << QByteArray("arguments: 0\n");
    // The empty argument shows up as "[ ]" and is counted: dropping it would give a count of 2 and
    // move "z" forward.
    QTest::newRow("an empty argument keeps its place")
            << texts({ "a b", "", "z" }) << QByteArray("arguments: 3\n[ 61 20 62 ]\n[ ]\n[ 7a ]\n");
    // The fixture prints code points, not UTF-16 units, so the emoji appears as the single number
    // 1f600. The test double's log further down shows the same character as the pair d83d de00.
    QTest::newRow("non-ASCII and an emoji")
            << texts({ "\u00e9", "\U0001F600", "\u65e5\u672c" })
            << QByteArray("arguments: 3\n[ e9 ]\n[ 1f600 ]\n[ 65e5 672c ]\n");
    // The argument begins with the -D prefix configured in the test, so it goes to the JVM and
    // main receives two arguments instead of three.
    QTest::newRow("routed arguments left out, the others in order")
            << texts({ "one", "-Dfixture.x=1", "two" }) << QByteArray("arguments: 2\n[ 6f 6e 65 ]\n[ 74 77 6f ]\n");
}

void MainClassTest::passesArgumentsAsCodePoints()
{
    // Has to come before realJavaHome() is used, which is empty on a machine without a suitable
    // runtime.
    REQUIRE_REAL_JVM();
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-D" })));
    LauncherStart start;
    start.arguments = arguments;

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    // Standard error is compared first because QCOMPARE leaves the test at the first mismatch: a
    // launcher that fails then shows its message and not just a wrong exit code.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.standardOutput, printed);
    QCOMPARE(run.exitCode, 0);
}

void MainClassTest::endsTheRun_data()
{
    // A CBOR value instead of a string lets rows give a main class of the wrong type, or none at
    // all.
    QTest::addColumn<QCborValue>("mainClass");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("main returns") << QCborValue(QStringLiteral("fixture.PrintArguments")) << texts({ "x" })
                                  << QByteArray("arguments: 1\n[ 78 ]\n") << QByteArray() << 0;
    // The dollar sign is part of the nested class's binary name and has to reach the lookup
    // unchanged; only dots are turned into slashes.
    QTest::newRow("nested class") << QCborValue(QStringLiteral("fixture.Outer$Inner")) << QStringList()
                                  << QByteArray("inner main\n") << QByteArray() << 0;
    QTest::newRow("slash-form name") << QCborValue(QStringLiteral("fixture/Outer$Inner")) << QStringList()
                                     << QByteArray("inner main\n") << QByteArray() << 0;
    // The second line can only appear if the launcher waits for the remaining non-daemon thread
    // after main returns, as the java command does.
    QTest::newRow("non-daemon thread outlives main")
            << QCborValue(QStringLiteral("fixture.OutlivingThread")) << QStringList()
            << QByteArray("main returns\nthread ends\n") << QByteArray() << 0;
    // With the main thread still attached, DestroyJavaVM would wait for the thread that waits
    // for the main thread: java ends, the launcher would hang.
    QTest::newRow("a thread joining the main thread")
            << QCborValue(QStringLiteral("fixture.JoinsMainThread")) << QStringList()
            << QByteArray("main returns\nmain thread ended\n") << QByteArray() << 0;
    // The argument doubles as the status: "3" goes in and 3 has to come out, with nothing added on
    // standard error by the launcher.
    QTest::newRow("System.exit ends the process with its status")
            << QCborValue(QStringLiteral("fixture.Exits")) << texts({ "3" })
            << QByteArray("exiting with 3\n") << QByteArray() << 3;
    // The expected trace names the source line of the throw, so moving that statement in
    // Throws.java breaks this row.
    QTest::newRow("exception out of main")
            << QCborValue(QStringLiteral("fixture.Throws")) << QStringList() << QByteArray()
            << QByteArray("Exception occurred while executing main method:\n"
                          "Exception in thread \"main\" java.lang.IllegalStateException: thrown from main\n"
                          "\tat fixture.Throws.main(Throws.java:5)\n")
            << 255;
    // A class without main gives one line of its own: neither a Java exception nor the JVM options
    // are shown.
    QTest::newRow("no main method")
            << QCborValue(QStringLiteral("fixture.NoMain")) << QStringList() << QByteArray()
            << QByteArray("Main method not found in class fixture.NoMain; "
                          "looked for public static void main(String[])\n")
            << 255;
    QTest::newRow("failing static initialiser")
            << QCborValue(QStringLiteral("fixture.BrokenInitialiser")) << QStringList() << QByteArray()
            << "Exception occurred while loading main class:\n"
               "Exception in thread \"main\" java.lang.ExceptionInInitializerError\n"
               "Caused by: java.lang.IllegalStateException: static initialiser failed\n"
               "\tat fixture.BrokenInitialiser.fail(BrokenInitialiser.java:7)\n"
               "\tat fixture.BrokenInitialiser.<clinit>(BrokenInitialiser.java:4)\n"
                    + optionsLine()
            << 255;
    // FindClass leaves a NoClassDefFoundError pending for a class that does not exist.
    QTest::newRow("class not on the class path")
            << QCborValue(QStringLiteral("fixture.Missing")) << QStringList() << QByteArray()
            << "Exception occurred while loading main class:\n"
               "Exception in thread \"main\" java.lang.NoClassDefFoundError: fixture/Missing\n"
               "Caused by: java.lang.ClassNotFoundException: fixture.Missing\n"
                    + optionsLine()
            << 255;
    // A default QCborValue is undefined, which the test takes as a request to remove the
    // parameter. An empty string and values of another type have to end with the same message.
    QTest::newRow("main class missing") << QCborValue() << QStringList() << QByteArray()
                                        << QByteArray("Main class not specified\n") << 255;
    QTest::newRow("main class empty") << QCborValue(QString()) << QStringList() << QByteArray()
                                      << QByteArray("Main class not specified\n") << 255;
    QTest::newRow("main class a number") << QCborValue(42) << QStringList() << QByteArray()
                                         << QByteArray("Main class not specified\n") << 255;
    // The bytes spell a class that exists, so this row fails if byte strings are ever converted to
    // text instead of being refused.
    QTest::newRow("main class a byte string")
            << QCborValue(QByteArray("fixture.PrintArguments")) << QStringList() << QByteArray()
            << QByteArray("Main class not specified\n") << 255;
}

void MainClassTest::endsTheRun()
{
    REQUIRE_REAL_JVM();
    QFETCH(QCborValue, mainClass);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    // The empty name is only a placeholder: the lines below either remove the entry or overwrite
    // it.
    QCborMap parameters = fixtureParameters(realJavaHome(), QString());
    if (mainClass.isUndefined())
        parameters.remove(qint64(MainClass));
    else
        parameters.insert(qint64(MainClass), mainClass);
    LauncherStart start;
    start.arguments = arguments;

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    // JDK frames are taken out before comparing because they differ between Java releases; the
    // expected texts hold the fixture's frames only.
    QCOMPARE(withoutJdkFrames(run.standardError), standardError);
    QCOMPARE(run.standardOutput, standardOutput);
    QCOMPARE(run.exitCode, exitCode);
}

void MainClassTest::reportsVmCreationBeforeAMissingMainClass()
{
    REQUIRE_REAL_JVM();
    QTemporaryDir root;
    // Two things are wrong in this run: the main class is empty and the option below is unknown.
    // Only the failed VM creation may be reported, which shows that the VM is created before the
    // main class is checked.
    QCborMap parameters = fixtureParameters(realJavaHome(), QString());
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("--bogus") });

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    // The first line comes from the JVM itself, the others from the launcher. Chopping the newline
    // off the options line puts --bogus behind the class path, in the order in which the options
    // are passed.
    QCOMPARE(run.standardError,
             "Unrecognized option: --bogus\nUnable to create Java Virtual Machine\n"
                     + optionsLine().chopped(1) + " --bogus\n");
    QCOMPARE(run.exitCode, 255);
}

void MainClassTest::runsAndTearsDownOnEveryPath_data()
{
    // The scenario tells the test double which call is to fail and how; an empty one lets every
    // call succeed.
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QCborValue>("mainClass");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("events");

    // Every row ends with these three lines, whether main ran or not. The main thread is detached
    // before the VM is destroyed, the options are still intact at that moment, and the library is
    // unloaded last.
    const QByteArray torndown = "DetachCurrentThread\nDestroyJavaVM, options intact\nunloaded\n";
    // The lookup gets the name with slashes, a/b/Main for the configured a.b.Main, while messages
    // keep the configured form.
    const QByteArray mainLookup = "FindClass a/b/Main\n"
                                  "GetStaticMethodID main class main ([Ljava/lang/String;)V\n";
    // JNI finds a method whatever its access: reflection says that main is public.
    const QByteArray lookups = mainLookup
            + "FindClass java/lang/reflect/Member\nGetMethodID Member class getModifiers ()I\n"
              "FindClass java/lang/String\n";

    // The whole successful path: the array is created with null elements, and then one string is
    // made for each of the four arguments. The empty argument gives "[ ]" and the emoji two UTF-16
    // units.
    QTest::newRow("main returns, arguments made from UTF-16")
            << QByteArray() << QCborValue(QStringLiteral("a.b.Main")) << QByteArray() << 0
            << lookups + "NewObjectArray 4 String class null\nNewString 0\nNewString 1\nNewString 2\n"
                         "NewString 3\nmain main class main method, 4 arguments: "
                         "[ 61 ] [ ] [ e9 ] [ d83d de00 ]\n"
                    + torndown;
    // The lookup returns null with no exception pending, so there is nothing to clear and the
    // launcher words the message itself. After the failed lookup the log goes straight to the
    // teardown.
    QTest::newRow("nested class looked up with its dollar")
            << QByteArray("main-class-null") << QCborValue(QStringLiteral("a.b.Outer$Inner"))
            << QByteArray("Main class not found: a.b.Outer$Inner\nJVM options: -Dfixture.option=1\n") << 255
            << "FindClass a/b/Outer$Inner\n" + torndown;
    QTest::newRow("slash-form name looked up unchanged, shown as configured")
            << QByteArray("main-class-null") << QCborValue(QStringLiteral("a/b/Main"))
            << QByteArray("Main class not found: a/b/Main\nJVM options: -Dfixture.option=1\n") << 255
            << "FindClass a/b/Main\n" + torndown;
    // The log holds no lookup at all, only the teardown: the missing name is noticed after the VM
    // has been created, and the VM still has to be destroyed.
    QTest::newRow("main class not specified, the VM still created and destroyed")
            << QByteArray() << QCborValue() << QByteArray("Main class not specified\n") << 255 << torndown;
    // Unlike the null result above, an exception is pending here. It is reported and cleared
    // before the teardown begins.
    QTest::newRow("main class lookup throws")
            << QByteArray("main-class-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while loading main class:\n"
                          "Exception in thread \"main\" java.lang.NoClassDefFoundError: a/b/Main\n"
                          "JVM options: -Dfixture.option=1\n")
            << 255 << "FindClass a/b/Main\nExceptionClear\n" + torndown;
    // A NoSuchMethodError only means that there is no such main; anything else is reported.
    QTest::newRow("main method lookup throws")
            << QByteArray("main-method-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while loading main method:\n"
                          "Exception in thread \"main\" java.lang.OutOfMemoryError: main method lookup\n")
            << 255
            << mainLookup + "ExceptionOccurred\nExceptionClear\nFindClass java/lang/NoSuchMethodError\n"
                            "ExceptionClear\n" + torndown;
    // After the NoSuchMethodError the launcher asks for the other forms in turn: an instance main
    // with the String array, a static main without parameters and an instance main without
    // parameters. Then it reads the runtime's specification version and the class's name. A static
    // lookup that fails has its exception cleared before the next call, and none of these probes
    // may add a line to the message.
    QTest::newRow("no main method: the runtime's rules asked, one line")
            << QByteArray("no-main-method") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Main method not found in class a.b.Main; looked for public static void main(String[])\n")
            << 255
            << mainLookup + "ExceptionOccurred\nExceptionClear\nFindClass java/lang/NoSuchMethodError\n"
                            "GetMethodID main class main ([Ljava/lang/String;)V\n"
                            "GetStaticMethodID main class main ()V\n"
                            "ExceptionOccurred\nExceptionClear\nFindClass java/lang/NoSuchMethodError\n"
                            "GetMethodID main class main ()V\n"
                            "FindClass java/lang/System\nGetStaticMethodID System class getProperty "
                            "(Ljava/lang/String;)Ljava/lang/String;\nNewStringUTF java.specification.version\n"
                            "FindClass java/lang/Class\nGetMethodID main class getName ()Ljava/lang/String;\n"
                    + torndown;
    // Main has been found by now, but without the String class no argument array can be made, so
    // neither NewObjectArray nor main appears in the log.
    QTest::newRow("String class not found")
            << QByteArray("string-class-null") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Class not found: java.lang.String\n") << 255 << lookups + torndown;
    QTest::newRow("String class lookup throws")
            << QByteArray("string-class-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while loading String class:\n"
                          "Exception in thread \"main\" java.lang.NoClassDefFoundError: java/lang/String\n")
            << 255 << lookups + "ExceptionClear\n" + torndown;
    // No NewString follows: the launcher stops as soon as the array cannot be made.
    QTest::newRow("argument array fails")
            << QByteArray("array-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while creating argument array:\n"
                          "Exception in thread \"main\" java.lang.OutOfMemoryError: argument array\n")
            << 255 << lookups + "NewObjectArray 4 String class null\nExceptionClear\n" + torndown;
    // The log equals that of the successful run but for the ExceptionClear after main, so an
    // exception from main changes the exit code and not the teardown.
    QTest::newRow("main throws")
            << QByteArray("main-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while executing main method:\n"
                          "Exception in thread \"main\" java.lang.IllegalStateException: thrown by main\n")
            << 255
            << lookups + "NewObjectArray 4 String class null\nNewString 0\nNewString 1\nNewString 2\n"
                         "NewString 3\nmain main class main method, 4 arguments: "
                         "[ 61 ] [ ] [ e9 ] [ d83d de00 ]\nExceptionClear\n"
                    + torndown;
    // The string with index 1 fails, so indexes 2 and 3 are missing from the log, and main is not
    // called with a half-filled array.
    QTest::newRow("an argument string fails, the rest not made")
            << QByteArray("second-string-throws") << QCborValue(QStringLiteral("a.b.Main"))
            << QByteArray("Exception occurred while creating argument array:\n"
                          "Exception in thread \"main\" java.lang.OutOfMemoryError: argument string\n")
            << 255
            << lookups + "NewObjectArray 4 String class null\nNewString 0\nNewString 1\nExceptionClear\n"
                    + torndown;
}

void MainClassTest::runsAndTearsDownOnEveryPath()
{
    // The test double shows what the real JVM cannot: lookups that fail without an exception
    // or with one the real JVM never throws there, the calls made, and the teardown order.
    // Its first row shows the arguments as main receives them, in UTF-16: on Windows they pass
    // through the command line and the launcher's UTF-8 code page.
    QFETCH(QByteArray, scenario);
    QFETCH(QCborValue, mainClass);
    QFETCH(QByteArray, standardError);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, events);
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QString());
    // Without a class path the option set below is the only one, which is why the expected
    // messages list -Dfixture.option=1 alone.
    parameters.remove(qint64(ClassPath));
    if (mainClass.isUndefined())
        parameters.remove(qint64(MainClass));
    else
        parameters.insert(qint64(MainClass), mainClass);
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Dfixture.option=1") });
    LauncherStart start;
    // These four arguments are spelled out in the expected events, as their number and as UTF-16
    // units, so they can only be changed together with the table.
    start.arguments = texts({ "a", "", "\u00e9", "\U0001F600" });
    start.environment = fakeJvmEnvironment(log, scenario);

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, childLines(standardError));
    // The table writes 255 for a failure of the launcher, and failureExitCode() supplies the value
    // to compare in its place; the 0 of a successful run is compared as it stands.
    QCOMPARE(run.exitCode, exitCode == 255 ? failureExitCode() : exitCode);
    const QByteArray logged = readFile(log);
    // Skips the log up to the end of the CreateJavaVM line, so the rows list only the calls that
    // come after creation. If that line were missing, the remainder could not equal the expected
    // events, none of which are empty.
    QCOMPARE(logged.mid(logged.indexOf('\n', logged.indexOf("CreateJavaVM")) + 1), events);
}

QTEST_APPLESS_MAIN(MainClassTest)
#include "tst_mainclass.moc"
