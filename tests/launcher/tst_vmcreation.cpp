/*
 * Checks how launch parameters and command-line arguments become JVM options, path lists, a JNI
 * version and a main-thread stack, and what the user sees when the JVM refuses them. Some tests
 * call the path and option functions directly and compare return values. The others put a QCborMap
 * of parameters into a launcher in a temporary directory, run it as a child process and compare
 * its output and exit code. Those runs use either a real JVM, required by REQUIRE_REAL_JVM, or a
 * test double whose log shows what it was handed. Expected values often hold placeholders, which
 * each test fills in from its own temporary directory before comparing.
 */
#include "classpathwildcard.h"
#include "jvmfixture.h"
#include "platform.h"
#include "runtimeparameters.h"
#include "vmcreation.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace ParameterBlock;
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// The launcher directory of the direct tests, with three existing entries and a link (not on
// Windows, where Qt makes shortcut files for links).
static bool makeLauncherDirectory(const QString &root)
{
    // mkpath creates missing parents, so the launcher directory itself comes into being with its
    // first subdirectory. "outside" lies beside it, for elements that lead out of the launcher
    // directory.
    const QDir base(root);
    // The link's target is the relative text "classes", which the system resolves from the link's
    // own directory: launcher/link leads to launcher/classes wherever the temporary root lies.
    return base.mkpath(QStringLiteral("launcher/classes")) && base.mkpath(QStringLiteral("launcher/modules"))
            && base.mkpath(QStringLiteral("launcher/native")) && base.mkpath(QStringLiteral("outside"))
#ifndef Q_OS_WIN
            && QFile::link(QStringLiteral("classes"), base.filePath(QStringLiteral("launcher/link")))
#endif
            ;
}

// "@" stands for the launcher directory's canonical path, "%" for the path list separator.
static QString expand(QString text, const QString &launcherDirectory)
{
    // The argument is a copy, so the caller's text stays as it was. "@" is replaced first and "%"
    // second, so a "%" in the directory's own path would be replaced as well: the directory must
    // hold none.
    return text.replace(QLatin1Char('@'), launcherDirectory)
            .replace(QLatin1Char('%'), QDir::listSeparator());
}

// The same for options, where "/" stands for the directory separator of this OS as well.
static QByteArrayList expand(const QByteArrayList &list, const QString &launcherDirectory)
{
    // With /t/launcher on Unix, "-Djava.class.path=@/classes%@" becomes
    // "-Djava.class.path=/t/launcher/classes:/t/launcher". The directory goes in as it was passed,
    // after the slashes of the pattern were changed, so a caller that expects native separators in
    // it has to convert it beforehand.
    QByteArrayList expanded;
    const QByteArray separator = QString(QDir::listSeparator()).toUtf8();
    const char directorySeparator = QDir::separator().toLatin1();
    for (QByteArray entry : list)
        expanded.append(entry.replace('/', directorySeparator)
                                .replace('@', launcherDirectory.toUtf8())
                                .replace("%", separator));
    return expanded;
}

// Lets a row name its parameters by enum key. The map's keys are the enum's integer values, the
// form in which the tests also insert and remove parameters; a key given twice keeps the later
// value.
static QCborMap parametersOf(std::initializer_list<std::pair<ParameterBlock::Key, QCborValue>> entries)
{
    QCborMap map;
    for (const auto &[key, value] : entries)
        map.insert(qint64(key), value);
    return map;
}

// The option that a run with the unchanged fixture parameters hands to the JVM. It comes before
// the stamped options, so the expected "JVM options:" lines of such runs begin with it.
static QByteArray classPathOption()
{
    return "-Djava.class.path=" + fixtureClassesDirectory().toUtf8();
}

// Qt Test runs the private slots in the order of their declaration and calls a slot once for each
// row that its "_data" partner adds. Tests that write files do so in a QTemporaryDir of their own,
// and the two that change the process's working directory or PATH restore it through a scope
// guard, so that no test depends on what an earlier one left behind.
class VmCreationTest : public QObject
{
    Q_OBJECT

private slots:
    void resolvesPathLists_data();
    void resolvesPathLists();
    void expandsClassPathWildcards_data();
    void expandsClassPathWildcards();
    void runsFromTheJarsOfAWildcard();
    void refusesAPathTheJvmWouldSplit_data();
    void refusesAPathTheJvmWouldSplit();
    void buildsJvmOptions_data();
    void buildsJvmOptions();
    void standsInForTheDefaultLibraryPath_data();
    void standsInForTheDefaultLibraryPath();
    void defaultLibraryPathNamesNoCurrentDirectory();
    void handsTheDefaultLibraryPathToTheJvm();
    void setsPropertiesFromOptionsAndCommandLine();
    void missingEntriesLeaveWorkingDirectoryOut_data();
    void missingEntriesLeaveWorkingDirectoryOut();
    void runsAModuleFromTheModulePath();
    void createsAVmWithoutOptions();
    void checksTheJniVersion_data();
    void checksTheJniVersion();
    void reportsVmCreationFailure_data();
    void reportsVmCreationFailure();
    void threadStackSize_data();
    void threadStackSize();
    void mainThreadHasTheRequestedStack_data();
    void mainThreadHasTheRequestedStack();
    void vmRunsOnAThreadOfThatStack_data();
    void vmRunsOnAThreadOfThatStack();
    void handsOverTheInitArgs();
    void reportsTheJvmsOwnExit_data();
    void reportsTheJvmsOwnExit();
    void reportsTheJvmsOwnExitOnTheDouble();
    void tearsDownAfterFailure_data();
    void tearsDownAfterFailure();
};

// In these rows "@" is the temporary root, one level above the launcher directory, so that
// "@/outside" can name an absolute path beyond it.
void VmCreationTest::resolvesPathLists_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no elements") << QStringList() << QStringList();
    QTest::newRow("relative to the launcher directory")
            << texts({ "classes", "native" }) << texts({ "@/launcher/classes", "@/launcher/native" });
    // The result keeps one entry for each element, so positions stay matched. Leaving the empty
    // entries out is a later step, which the rows of buildsJvmOptions show.
    QTest::newRow("missing element kept as an empty entry")
            << texts({ "missing", "classes" }) << texts({ "", "@/launcher/classes" });
    // An empty element joined to the launcher directory is that directory, which exists. It must
    // not be confused with the empty entry that a missing element gives.
    QTest::newRow("empty element is the launcher directory") << texts({ "" }) << texts({ "@/launcher" });
    QTest::newRow("absolute element not joined") << texts({ "@/outside" }) << texts({ "@/outside" });
#ifdef Q_OS_WIN
    QTest::newRow("dot and dot-dot resolved")
            << texts({ "native/../classes/.", "./classes" }) << texts({ "@/launcher/classes", "@/launcher/classes" });
#else
    // Both spellings lead through the link to the same real directory, and both stay in the list:
    // the paths are made canonical, but duplicates are not merged.
    QTest::newRow("links, dot and dot-dot resolved")
            << texts({ "link/../link/.", "./link" }) << texts({ "@/launcher/classes", "@/launcher/classes" });
#endif
}

void VmCreationTest::resolvesPathLists()
{
    QFETCH(QStringList, elements);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    QVERIFY(makeLauncherDirectory(root.path()));
    // Results are canonical paths, while the temporary directory may itself be reached through a
    // link. Without this step the expected entries could name the same place by another path and
    // the comparison would fail.
    const QString canonicalRoot = QDir(root.path()).canonicalPath();
    for (QString &element : elements)
        element = expand(element, canonicalRoot);
    // Elements go in with forward slashes, as they are written in the parameters; the results come
    // back with the separators of this OS, so only the expected side is converted.
    for (QString &entry : expected)
        entry = QDir::toNativeSeparators(expand(entry, canonicalRoot));

    // The launcher directory is passed by its plain path, not the canonical one, so the function
    // has to resolve that part too.
    QCOMPARE(resolvePathList(elements, QDir(root.filePath(QStringLiteral("launcher")))), expected);
}

void VmCreationTest::expandsClassPathWildcards_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QStringList>("expected");   // @ for the launcher directory

    // The order is by character code, with upper case before lower case: "." (0x2e), "Z" (0x5a),
    // "a" (0x61), "b" (0x62). An order that ignored case would put Z.jar last. The endings ".jar"
    // and ".JAR" count, the mixed ".Jar" of the fixture does not.
    const QStringList libJars = texts({ "lib/.hidden.jar", "lib/Z.jar", "lib/a.JAR", "lib/b.jar" });
    QTest::newRow("a directory's jars, hidden ones too, in the order of their names")
            << texts({ "lib/*" }) << libJars;
    // The order of a class path decides which of two classes of the same name is loaded, so the
    // jars take exactly the place of their wildcard: three elements become 1 + 4 + 1 = 6 entries.
    QTest::newRow("among other entries, in its place")
            << texts({ "first.jar", "lib/*", "last" }) << texts({ "first.jar" }) + libJars + texts({ "last" });
    // The part before the "*" is kept as it was written: an absolute element gives absolute jars
    // and a relative one gives relative jars, which still have to be resolved against the launcher
    // directory afterwards.
    QTest::newRow("an absolute directory")
            << texts({ "@/lib/*" })
            << texts({ "@/lib/.hidden.jar", "@/lib/Z.jar", "@/lib/a.JAR", "@/lib/b.jar" });
    // With nothing before the "*", the jar's bare name is the entry. The working directory holds
    // planted.jar besides a top.jar of its own, so a search there would give two entries instead
    // of one.
    QTest::newRow("* alone: the launcher directory's jars, never the working directory's")
            << texts({ "*" }) << texts({ "top.jar" });
    // A wildcard without jars vanishes here and does not become an empty entry, which the JVM
    // would read as the working directory.
    QTest::newRow("an empty directory stands for nothing") << texts({ "empty/*", "x" }) << texts({ "x" });
    QTest::newRow("a missing directory stands for nothing") << texts({ "missing/*" }) << QStringList();
    QTest::newRow("a file stands for nothing") << texts({ "top.jar/*" }) << QStringList();
    // On Unix the file is "x:y.jar". Handed over as one entry, it would reach the JVM as "split/x"
    // and "y.jar", the second one relative to the working directory.
    QTest::newRow("a jar whose name holds the path-list separator is left out, as java leaves it out")
            << texts({ "split/*" }) << texts({ "split/a.jar" });
    QTest::newRow("a * elsewhere is an ordinary character")
            << texts({ "lib/*.jar", "*/b.jar", "lib*", "lib/*/" }) << texts({ "lib/*.jar", "*/b.jar", "lib*", "lib/*/" });
#ifdef Q_OS_WIN
    // The separator before the "*" is kept too, so the jars carry the backslash of the element,
    // not the forward slash of Qt's paths.
    QTest::newRow("a backslash before the *") << texts({ "lib\\*" })
            << texts({ "lib\\.hidden.jar", "lib\\Z.jar", "lib\\a.JAR", "lib\\b.jar" });
#endif
}

// Beside the jars: a ".Jar", a text file, a directory named like a jar, a jar in a
// subdirectory; none of them is taken. In split/, a jar whose name the JVM would cut in two,
// "x" and the relative "y.jar".
static bool makeWildcardFixture(const QDir &launcher)
{
    // Nothing in this function makes split, lib or lib/sub before files go into them, so it relies
    // on writeFile to create parent directories. Only the directories that hold no file,
    // folder.jar and empty, are made with mkpath.
    const QString splitName = QStringLiteral("split/x") + QDir::listSeparator() + QStringLiteral("y.jar");
    if (!writeFile(launcher.filePath(splitName), "PK") || !writeFile(launcher.filePath(QStringLiteral("split/a.jar")), "PK"))
        return false;
    for (const char *file : { "lib/b.jar", "lib/Z.jar", "lib/a.JAR", "lib/.hidden.jar", "lib/c.Jar",
                              "lib/notes.txt", "lib/sub/d.jar", "top.jar" }) {
        if (!writeFile(launcher.filePath(QString::fromUtf8(file)), "PK"))
            return false;
    }
    return launcher.mkpath(QStringLiteral("lib/folder.jar")) && launcher.mkpath(QStringLiteral("empty"));
}

void VmCreationTest::expandsClassPathWildcards()
{
    QFETCH(QStringList, elements);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    const QDir launcher(QDir(root.path()).filePath(QStringLiteral("launcher")));
    QVERIFY(makeWildcardFixture(launcher));
    // The same layout in the working directory, with a jar of its own.
    QVERIFY(makeWildcardFixture(QDir(root.path())));
    QVERIFY(writeFile(root.filePath(QStringLiteral("planted.jar")), "PK"));
    const QString workingDirectory = QDir::currentPath();
    // Declared after the temporary directory, the guard runs before that directory is destroyed.
    // The process has then left it, which matters on Windows, where a process's current directory
    // can't be removed.
    const auto restoreWorkingDirectory = qScopeGuard([&] { QDir::setCurrent(workingDirectory); });
    QVERIFY(QDir::setCurrent(root.path()));
    // Here "@" is the path as launcher holds it, not its canonical form: the wildcard step keeps
    // the text of an element and resolves no links.
    for (QString &element : elements)
        element.replace(u'@', launcher.path());
    for (QString &entry : expected)
        entry.replace(u'@', launcher.path());

    QCOMPARE(expandClassPathWildcards(elements, launcher), expected);
}

// The JVM does not expand a wildcard: the launcher hands it the jars.
void VmCreationTest::runsFromTheJarsOfAWildcard()
{
    REQUIRE_REAL_JVM();
    QTemporaryDir root;
    const QDir launcher(root.path());
    QVERIFY(launcher.mkpath(QStringLiteral("app")));
    QProcess jar;
    // Packs the compiled fixture classes with the jar tool of the same JDK that will run them;
    // "-C" makes the entries relative to the classes directory, so that packages start at the
    // jar's root. A tool that does not start, or needs longer than a minute, fails the test at the
    // wait below.
    jar.start(realJavaHome() + QStringLiteral("/bin/jar"),
              { QStringLiteral("cf"), launcher.filePath(QStringLiteral("app/fixture.jar")),
                QStringLiteral("-C"), fixtureClassesDirectory(), QStringLiteral(".") });
    QVERIFY(jar.waitForFinished(60000));
    QCOMPARE(jar.exitCode(), 0);
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    // Replaces the class path of the fixture parameters. The wildcard is then the only source of
    // the main class, so a printed result proves that the jar was found and used.
    parameters.insert(qint64(ClassPath), textArray(texts({ "app/*" })));
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Dfixture.show=java.class.path") });
    LauncherStart start;
    start.workingDirectory = strayClassesDirectory();

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    // The property shows the one jar by its absolute, canonical path, with no "*" left in it.
    QCOMPARE(run.standardOutput, "arguments: 0\njava.class.path="
                     + QFile::encodeName(QDir(root.path()).canonicalPath()) + "/app/fixture.jar\n");
    QCOMPARE(run.exitCode, 0);
}

void VmCreationTest::refusesAPathTheJvmWouldSplit_data()
{
    QTest::addColumn<QString>("launcherDirectory");
    QTest::addColumn<QString>("javaHomeLink");       // empty: the test-double JVM's home itself
    QTest::addColumn<QCborMap>("paths");
    QTest::addColumn<QString>("namedPath");          // relative to the test's directory

    // On Unix this is "a:b", on Windows "a;b": legal in a file name, yet cut in two by the JVM
    // inside a path list.
    const QString split = QStringLiteral("a") + QDir::listSeparator() + QStringLiteral("b");
    const QCborMap appJar{ { qint64(ClassPath), textArray(texts({ "app.jar" })) } };
    QTest::newRow("the launcher directory holds it") << split << QString() << appJar << split + QStringLiteral("/app.jar");
    // Neither this jar nor app.jar in the first row is created. A class path of missing entries
    // only is still named to the JVM, so such an entry has to be checked like an existing one.
    QTest::newRow("a class path entry holds it")
            << QStringLiteral("app") << QString() << QCborMap{ { qint64(ClassPath), textArray({ split + QStringLiteral(".jar") }) } }
            << QStringLiteral("app/") + split + QStringLiteral(".jar");
    QTest::newRow("a module path entry holds it")
            << QStringLiteral("app") << QString() << QCborMap{ { qint64(ModulePath), textArray({ split }) } }
            << QStringLiteral("app/") + split;
#ifdef Q_OS_UNIX
    // The home is reached through a link that carries the separator, because the test double's
    // real directory has a fixed name. Windows is left out since QFile::link makes a shortcut file
    // there.
    QTest::newRow("the Java home holds it") << QStringLiteral("app") << split << appJar << split;
#endif
}

// The JVM cuts a path list at every separator, so "/x/a:b/app.jar" would become "/x/a" and
// the relative "b/app.jar", taken from the working directory; a Java home so named gives the
// JVM a relative library path of its own. The launcher stops before it loads the JVM.
void VmCreationTest::refusesAPathTheJvmWouldSplit()
{
    QFETCH(QString, launcherDirectory);
    QFETCH(QString, javaHomeLink);
    QFETCH(QCborMap, paths);
    QFETCH(QString, namedPath);
    QTemporaryDir temporary;
    const QDir root(QDir(temporary.path()).canonicalPath());
    // The second directory makes the module path entry exist. Were it missing, it would be left
    // out of the options before it could split anything, and the row would see no refusal.
    QVERIFY(root.mkpath(launcherDirectory) && root.mkpath(launcherDirectory + QStringLiteral("/a") + QDir::listSeparator() + QStringLiteral("b")));
    QString javaHome = fakeJavaHome();
    if (!javaHomeLink.isEmpty()) {
        QVERIFY(QFile::link(javaHome, root.filePath(javaHomeLink)));
        javaHome = root.filePath(javaHomeLink);
    }
    QCborMap parameters = fixtureParameters(javaHome, QStringLiteral("fixture.PrintArguments"));
    // The fixture's own class path goes first, so the paths of the row are the only ones the
    // launcher sees; the module path row has no class path at all.
    parameters.remove(qint64(ClassPath));
    for (const auto &[key, value] : paths)
        parameters.insert(key, value);
    const QString logPath = root.filePath(QStringLiteral("jvm.log"));
    LauncherStart start;
    start.environment = fakeJvmEnvironment(logPath);

    const LauncherRun run = runStampedLauncher(root.filePath(launcherDirectory), parameters, start);

    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.standardError, childLines("Unable to hand the path " + QDir::toNativeSeparators(root.filePath(namedPath)).toUtf8()
                                           + " to the JVM: it holds the separator of a path list\n"));
    QCOMPARE(run.exitCode, failureExitCode());
    // The double writes its log when it is used, so a log file here would mean that the launcher
    // went on to the JVM despite its message.
    QVERIFY2(!QFileInfo::exists(logPath), "the JVM was loaded");
}

// Each row gives the parameters and the arguments after the program name, then the expected
// options, the arguments left for main and the JNI version. Options are written in the notation of
// expand and always listed in the order in which the JVM gets them, since for many options a later
// one overrides an earlier one.
void VmCreationTest::buildsJvmOptions_data()
{
    QTest::addColumn<QCborMap>("parameters");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QByteArrayList>("programArguments");
    QTest::addColumn<int>("jniVersion");

    const QCborArray modules = textArray(texts({ "modules" }));
    const QByteArray modulePathOption = "--module-path=@/modules";
    const QByteArray defaultModules = "--add-modules=ALL-MODULE-PATH,ALL-DEFAULT";

    // 0x10008 is JNI 1.8, with the major version in the upper 16 bits and the minor one in the
    // lower. It is the default when no version is requested.
    QTest::newRow("nothing configured")
            << QCborMap() << QByteArrayList() << QByteArrayList() << QByteArrayList() << 0x10008;
    // The four elements resolve to an empty entry, the classes directory, the launcher directory
    // and another empty entry. Dropping the empty ones leaves two; kept, they would each stand for
    // the working directory.
    QTest::newRow("class path joined, missing entries left out")
            << parametersOf({ { ClassPath, textArray(texts({ "missing", "classes", "", "gone" })) } })
            << QByteArrayList() << QByteArrayList{ "-Djava.class.path=@/classes%@" }
            << QByteArrayList() << 0x10008;
    // A number read as text gives an empty string, and an empty element is the launcher directory.
    // The entry therefore stays in the list and does not disappear as a missing one would.
    QTest::newRow("wrong-typed path element reads as empty: the launcher directory")
            << parametersOf({ { ClassPath, QCborArray{ 5, QStringLiteral("classes") } } })
            << QByteArrayList() << QByteArrayList{ "-Djava.class.path=@%@/classes" }
            << QByteArrayList() << 0x10008;
    // Left out, the class path would default to the working directory.
    QTest::newRow("a class path of missing entries only is named anyway, absolute")
            << parametersOf({ { ClassPath, textArray(texts({ "missing.jar", "sub/../gone.jar" })) } })
            << QByteArrayList() << QByteArrayList{ "-Djava.class.path=@/missing.jar%@/gone.jar" }
            << QByteArrayList() << 0x10008;
    // The classes directory has no jars, so the expansion leaves nothing. The element is then
    // named literally: it matches no class, but it keeps the JVM from falling back to the working
    // directory.
    QTest::newRow("a wildcard of no jars is named anyway, absolute")
            << parametersOf({ { ClassPath, textArray(texts({ "classes/*" })) } })
            << QByteArrayList() << QByteArrayList{ "-Djava.class.path=@/classes/*" }
            << QByteArrayList() << 0x10008;
    // Unlike the class path, an all-missing library path is not named. What the JVM gets in its
    // place is covered by standsInForTheDefaultLibraryPath.
    QTest::newRow("a library path of missing entries only gives no option")
            << parametersOf({ { LibraryPath, textArray(texts({ "gone" })) } })
            << QByteArrayList() << QByteArrayList() << QByteArrayList() << 0x10008;
    // The order is class path, module path, library path, and the default modules last. The
    // requested 0x150000 is JNI 21, yet the result is 0x10008, because a module path sets the
    // version whatever was asked for.
    QTest::newRow("class, module and library path; the module path sets version and default")
            << parametersOf({ { ClassPath, textArray(texts({ "classes" })) },
                              { ModulePath, modules },
                              { LibraryPath, textArray(texts({ "native", "missing", "classes" })) },
                              { MinimumJNIVersion, 0x150000 } })
            << QByteArrayList()
            << QByteArrayList{ "-Djava.class.path=@/classes", modulePathOption,
                               "-Djava.library.path=@/native%@/classes", defaultModules }
            << QByteArrayList() << 0x10008;
    // The presence of a module path decides, not whether its entries exist: no --module-path
    // option results, but the version and the default modules are set as usual.
    QTest::newRow("module path of a missing entry still sets version and default")
            << parametersOf({ { ModulePath, textArray(texts({ "missing" })) }, { MinimumJNIVersion, 0x150000 } })
            << QByteArrayList() << QByteArrayList{ defaultModules } << QByteArrayList() << 0x10008;
    QTest::newRow("requested version without a module path")
            << parametersOf({ { MinimumJNIVersion, 0x150000 } }) << QByteArrayList() << QByteArrayList()
            << QByteArrayList() << 0x150000;
    // Options have to be byte strings. The text "-Dtext" and the number 5 are of other types and
    // are skipped like the empty one. A space inside an option does not divide it.
    QTest::newRow("options in order, empty and wrong-typed ones skipped")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-Xss1m"), QByteArray(),
                                                        QStringLiteral("-Dtext"), 5,
                                                        QByteArray("-Da=b c"), QByteArray("vfprintf") } } })
            << QByteArrayList() << QByteArrayList{ "-Xss1m", "-Da=b c", "vfprintf" } << QByteArrayList()
            << 0x10008;
    // Only the exact, upper-case $APPDIR is replaced, and only in the stamped options. What the
    // user types on the command line reaches the JVM or the program byte for byte.
    QTest::newRow("$APPDIR in an option is the launcher directory, each time; routed arguments keep it")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-Dhome=$APPDIR"),
                                                        QByteArray("-Dtwice=$APPDIR,$APPDIR"),
                                                        QByteArray("-Dnot=$appdir $APPDI $ APPDIR") } },
                              { JvmArgumentPrefixes, textArray(texts({ "-D" })) } })
            << QByteArrayList{ "-Drouted=$APPDIR", "$APPDIR" }
            << QByteArrayList{ "-Dhome=@", "-Dtwice=@,@", "-Dnot=$appdir $APPDI $ APPDIR", "-Drouted=$APPDIR" }
            << QByteArrayList{ "$APPDIR" } << 0x10008;
    // In "$$$APPDIR" the first dollar is ordinary and the remaining "$$APPDIR" becomes "$APPDIR",
    // which gives "$$APPDIR". The inserted text is not looked at again, or it would turn into the
    // directory after all. A "$$" before anything else, as in "$$5", is no escape.
    QTest::newRow("$$APPDIR is the text $APPDIR; other dollars stay")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-Dliteral=$$APPDIR"),
                                                        QByteArray("-Dthree=$$$APPDIR"),
                                                        QByteArray("-Dprice=$$5 $ $$") } } })
            << QByteArrayList()
            << QByteArrayList{ "-Dliteral=$APPDIR", "-Dthree=$$APPDIR", "-Dprice=$$5 $ $$" }
            << QByteArrayList() << 0x10008;
    // A stamped --add-modules is an explicit choice of root modules, so the launcher adds none of
    // its own.
    QTest::newRow("add-modules among the options holds the default back")
            << parametersOf({ { ModulePath, modules },
                              { JvmOptions, QCborArray{ QByteArray("--add-modules=fixture.module") } } })
            << QByteArrayList() << QByteArrayList{ modulePathOption, "--add-modules=fixture.module" }
            << QByteArrayList() << 0x10008;
    QTest::newRow("add-modules compared case-sensitively")
            << parametersOf({ { ModulePath, modules },
                              { JvmOptions, QCborArray{ QByteArray("--ADD-MODULES=x") } } })
            << QByteArrayList() << QByteArrayList{ modulePathOption, "--ADD-MODULES=x", defaultModules }
            << QByteArrayList() << 0x10008;
    // The default depends on the stamped options alone. The routed option comes before it in the
    // list, and both are handed over.
    QTest::newRow("add-modules routed from the command line does not hold the default back")
            << parametersOf({ { ModulePath, modules },
                              { JvmArgumentPrefixes, textArray(texts({ "--add-modules=" })) } })
            << QByteArrayList{ "--add-modules=x" }
            << QByteArrayList{ modulePathOption, "--add-modules=x", defaultModules } << QByteArrayList()
            << 0x10008;
    // With the prefixes "-X" and "-D", the bare "-X" is routed as well, since it begins with a
    // prefix, while "last" behind it is not taken for its value. The remaining arguments keep
    // their order.
    QTest::newRow("routed arguments after the options, each tested by itself, in order")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-Dfirst") } },
                              { JvmArgumentPrefixes, textArray(texts({ "-X", "-D" })) } })
            << QByteArrayList{ "-Xmx64m", "plain", "-Dsecond", "-X", "last" }
            << QByteArrayList{ "-Dfirst", "-Xmx64m", "-Dsecond", "-X" }
            << QByteArrayList{ "plain", "last" } << 0x10008;
    // The launcher shows the splash itself; the JVM would refuse the option.
    QTest::newRow("-splash: left out, stamped or routed; one no prefix routes is the program's")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-splash:$APPDIR/s.png"), QByteArray("-Da") } },
                              { JvmArgumentPrefixes, textArray(texts({ "-splash:", "-D" })) } })
            << QByteArrayList{ "-splash:t.png", "-Db" } << QByteArrayList{ "-Da", "-Db" }
            << QByteArrayList() << 0x10008;
    QTest::newRow("prefix compared case-sensitively")
            << parametersOf({ { JvmArgumentPrefixes, textArray(texts({ "-x" })) } })
            << QByteArrayList{ "-Xmx1g", "-xy" } << QByteArrayList{ "-xy" } << QByteArrayList{ "-Xmx1g" }
            << 0x10008;
    // Every string begins with the empty one, so main gets nothing. The empty argument becomes an
    // option of its own here, although an empty stamped option is skipped.
    QTest::newRow("empty prefix routes every argument")
            << parametersOf({ { JvmArgumentPrefixes, textArray(texts({ "" })) } })
            << QByteArrayList{ "a", "" } << QByteArrayList{ "a", "" } << QByteArrayList() << 0x10008;
    // The number 7 reads as an empty text and so acts like the empty prefix of the row before: it
    // routes everything and is not ignored.
    QTest::newRow("wrong-typed prefix reads as empty")
            << parametersOf({ { JvmArgumentPrefixes, QCborArray{ 7 } } }) << QByteArrayList{ "a" }
            << QByteArrayList{ "a" } << QByteArrayList() << 0x10008;
    QTest::newRow("no prefixes: every argument to main, an empty one in its place")
            << QCborMap() << QByteArrayList{ "", "-Dx", "z" } << QByteArrayList()
            << QByteArrayList{ "", "-Dx", "z" } << 0x10008;
    // The prefix is the single character U+00E9. The byte e9 is that character in Latin-1, so the
    // first argument matches. The UTF-8 form c3 a9 reads as two other characters, so the second
    // one goes to main.
    QTest::newRow("argument bytes read as Latin-1 against the prefix")
            << parametersOf({ { JvmArgumentPrefixes, textArray(texts({ "\u00e9" })) } })
            << QByteArrayList{ "\xe9t\xe9", "\xc3\xa9t\xc3\xa9" } << QByteArrayList{ "\xe9t\xe9" }
            << QByteArrayList{ "\xc3\xa9t\xc3\xa9" } << 0x10008;
}

void VmCreationTest::buildsJvmOptions()
{
    QFETCH(QCborMap, parameters);
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, options);
    QFETCH(QByteArrayList, programArguments);
    QFETCH(int, jniVersion);
    QTemporaryDir root;
    QVERIFY(makeLauncherDirectory(root.path()));
    const QString launcherDirectory = QDir(root.path()).canonicalPath() + QStringLiteral("/launcher");
    // Laid out like the argv of main: the program's name comes first and is neither routed nor
    // passed on. There is no closing null pointer, so the count handed over below is the only
    // bound.
    QList<char *> argv{ const_cast<char *>("Launcher") };
    // The loop takes references because argv points into these byte arrays: pointers into copies
    // would dangle after each round. The list must stay unchanged as long as launch is in use.
    for (QByteArray &argument : arguments)
        argv.append(argument.data());

    const JvmLaunch launch =
            buildJvmOptions(readRuntimeParameters(parameters), QDir(launcherDirectory), int(argv.size()), argv.data());

    QCOMPARE(launch.jvmOptions, expand(options, QDir::toNativeSeparators(launcherDirectory)));
    QByteArrayList passed;
    for (const char *argument : launch.programArguments)
        passed.append(QByteArray(argument));
    QCOMPARE(passed, programArguments);
    // The program arguments are the argv strings themselves.
    for (const char *argument : launch.programArguments)
        QVERIFY(argv.contains(argument));
    QCOMPARE(launch.jniVersion, jniVersion);
}

void VmCreationTest::standsInForTheDefaultLibraryPath_data()
{
    QTest::addColumn<QCborMap>("parameters");
    QTest::addColumn<QStringList>("defaultLibraryPath");
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QByteArray>("defaultOption");

    const QStringList standIn = texts({ "C:\\jdk\\bin", "C:\\Windows\\system32" });
    const QByteArray standInOption = "-Djava.library.path=C:\\jdk\\bin%C:\\Windows\\system32";
    QTest::newRow("no library path: the stand-in, not shown among the options")
            << QCborMap() << standIn << QByteArrayList() << standInOption;
    QTest::newRow("a library path of missing entries only: the stand-in")
            << parametersOf({ { LibraryPath, textArray(texts({ "gone" })) } }) << standIn
            << QByteArrayList() << standInOption;
    // An existing entry means that the user's library path is set, and a second java.library.path
    // would compete with it. The default option is then empty, which stands for none.
    QTest::newRow("a library path: no stand-in")
            << parametersOf({ { LibraryPath, textArray(texts({ "native" })) } }) << standIn
            << QByteArrayList{ "-Djava.library.path=@/native" } << QByteArray();
    // A java.library.path given as a plain option counts as a choice too, although the LibraryPath
    // parameter is not set.
    QTest::newRow("java.library.path among the options: no stand-in")
            << parametersOf({ { JvmOptions, QCborArray{ QByteArray("-Djava.library.path=x") } } })
            << standIn << QByteArrayList{ "-Djava.library.path=x" } << QByteArray();
    QTest::newRow("no stand-in (Unix): nothing")
            << QCborMap() << QStringList() << QByteArrayList() << QByteArray();
}

void VmCreationTest::standsInForTheDefaultLibraryPath()
{
    QFETCH(QCborMap, parameters);
    QFETCH(QStringList, defaultLibraryPath);
    QFETCH(QByteArrayList, options);
    QFETCH(QByteArray, defaultOption);
    QTemporaryDir root;
    QVERIFY(makeLauncherDirectory(root.path()));
    const QString launcherDirectory = QDir(root.path()).canonicalPath() + QStringLiteral("/launcher");
    char program[] = "Launcher";
    char *argv[] = { program };

    const JvmLaunch launch = buildJvmOptions(readRuntimeParameters(parameters), QDir(launcherDirectory), 1, argv, {{}, {}, defaultLibraryPath});

    QCOMPARE(launch.jvmOptions, expand(options, QDir::toNativeSeparators(launcherDirectory)));
    QCOMPARE(launch.defaultLibraryPathOption,
             defaultOption.replace('%', QString(QDir::listSeparator()).toUtf8()));
}

// The JVM's own default on Windows ends with the current directory, and takes PATH's entries
// as they are, relative ones too, so that System.loadLibrary could load a DLL planted where the
// user stands. There is no Windows JDK here to load one: the stand-in itself is checked.
void VmCreationTest::defaultLibraryPathNamesNoCurrentDirectory()
{
#ifdef Q_OS_WIN
    const QByteArray path = qgetenv("PATH");
    // The guard refers to the local path, which was declared before it and therefore outlives it.
    // PATH is restored even when a comparison below fails and returns early.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    // Of the seven entries only C:\tools and the network share are absolute and survive. The empty
    // entry, ".", "bin" and ".\lib" depend on the current directory, and so does "C:relative",
    // which despite its drive letter is relative to the current directory of that drive.
    qputenv("PATH", "C:\\tools;.;bin;;C:relative;\\\\server\\share\\lib;.\\lib");
    wchar_t system[MAX_PATH];
    wchar_t windows[MAX_PATH];
    // The expected directories are asked of the system, because Windows need not be installed in
    // C:\Windows. Both functions return 0 on failure.
    QVERIFY(GetSystemDirectoryW(system, MAX_PATH) > 0);
    QVERIFY(GetWindowsDirectoryW(windows, MAX_PATH) > 0);

    // The home is given with forward slashes and a trailing one, and must still yield a clean
    // native "runtime\bin". The JVM's own directory comes first, then the system's two, then what
    // is left of PATH in its order.
    QCOMPARE(defaultJavaLibraryPath(QStringLiteral("C:/apps/demo/runtime/")),
             QStringList({ QStringLiteral("C:\\apps\\demo\\runtime\\bin"), QString::fromWCharArray(system),
                           QString::fromWCharArray(windows), QStringLiteral("C:\\tools"),
                           QStringLiteral("\\\\server\\share\\lib") }));
#else
    // The JVM's default on Unix names system directories only.
    QCOMPARE(defaultJavaLibraryPath(realJavaHome()), QStringList());
#endif
}

// What the launcher hands the JVM, which the test double logs.
void VmCreationTest::handsTheDefaultLibraryPathToTheJvm()
{
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    LauncherStart start;
    // The name after the log selects what the double does in this run; here it writes a "library
    // path" line for the option it received.
    start.environment = fakeJvmEnvironment(log, "report-library-path");
    start.workingDirectory = root.path();

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QByteArrayList shown;
    for (const QByteArray &line : readFile(log).split('\n')) {
        // "library path " is 13 characters long, so the rest of the line is the value alone.
        if (line.startsWith("library path "))
            shown.append(line.mid(13));
    }
#ifdef Q_OS_WIN
    // Exactly one line means that the path was handed over once. Each entry is then tested by the
    // same rule for absolute paths, because PATH of the machine that runs the test decides which
    // entries follow the first.
    QCOMPARE(shown.size(), 1);
    const QByteArrayList entries = shown.constFirst().split(';');
    QCOMPARE(entries.constFirst(),
             QDir::toNativeSeparators(QDir(fakeJavaHome()).absoluteFilePath(QStringLiteral("bin"))).toUtf8());
    for (const QByteArray &entry : entries)
        QVERIFY2(isAbsoluteSearchPath(QString::fromUtf8(entry)), shown.constFirst().constData());
#else
    QCOMPARE(shown, QByteArrayList());
#endif
}

void VmCreationTest::setsPropertiesFromOptionsAndCommandLine()
{
    REQUIRE_REAL_JVM();
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    // The empty option and the number are skipped even between two good ones. The last option has
    // a space in its value and must arrive as one option, not two.
    parameters.insert(qint64(JvmOptions),
                      QCborArray{ QByteArray("-Dfixture.show=fixture.option,fixture.routed,java.class.path"),
                                  QByteArray(), 3, QByteArray("-Dfixture.option=from options") });
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-D" })));
    LauncherStart start;
    start.arguments = texts({ "-Dfixture.routed=from the command line", "plain" });

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    // "-Dfixture.routed" went to the JVM, so main counts one argument; its bytes 70 6c 61 69 6e
    // spell "plain".
    QCOMPARE(run.standardOutput,
             "arguments: 1\n[ 70 6c 61 69 6e ]\nfixture.option=from options\n"
             "fixture.routed=from the command line\njava.class.path="
                     + fixtureClassesDirectory().toUtf8() + '\n');
    QCOMPARE(run.exitCode, 0);
}

void VmCreationTest::missingEntriesLeaveWorkingDirectoryOut_data()
{
    QTest::addColumn<QStringList>("classPath");
    QTest::addColumn<QByteArray>("shownClassPath");   // @ for the launcher directory, % for the separator

    // Once the missing entry is left out, only the existing directory remains, with no separator
    // before it: a leading separator would be an empty entry.
    QTest::newRow("a missing entry before one that exists")
            << QStringList{ QStringLiteral("missing"), fixtureClassesDirectory() }
            << fixtureClassesDirectory().toUtf8();
    QTest::newRow("every entry missing")
            << texts({ "app.jar", "lib/other.jar" }) << QByteArray("@/app.jar%@/lib/other.jar");
}

void VmCreationTest::missingEntriesLeaveWorkingDirectoryOut()
{
    REQUIRE_REAL_JVM();
    QFETCH(QStringList, classPath);
    QFETCH(QByteArray, shownClassPath);
    // Stray.class lies in the working directory only. Had the missing entries become empty
    // ones, or the option been left out, the JVM would take the working directory and load it.
    QTemporaryDir root;
    // The run is meant to fail. Finding the main class would show that the working directory had
    // slipped into the class path.
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("Stray"));
    parameters.insert(qint64(ClassPath), textArray(classPath));
    LauncherStart start;
    start.workingDirectory = strayClassesDirectory();

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(withoutJdkFrames(run.standardError),
             "Exception occurred while loading main class:\n"
             "Exception in thread \"main\" java.lang.NoClassDefFoundError: Stray\n"
             "Caused by: java.lang.ClassNotFoundException: Stray\n"
             "JVM options: -Djava.class.path="
                     + expand(QByteArrayList{ shownClassPath }, QDir(root.path()).canonicalPath()).constFirst() + '\n');
    // The VM was created and the failure came later, while the main class was loaded; the launcher
    // reports that with status 255.
    QCOMPARE(run.exitCode, 255);
}

void VmCreationTest::runsAModuleFromTheModulePath()
{
    REQUIRE_REAL_JVM();
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.modular.Hello"));
    parameters.remove(qint64(ClassPath));
    // No --add-modules is given, so the run depends on the launcher's default: a module that
    // merely lies on the module path is not resolved unless something names it as a root. Without
    // the default the main class would not be found.
    parameters.insert(qint64(ModulePath), textArray({ fixtureModulesDirectory() }));

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.standardOutput, QByteArray("hello from module fixture.module\n"));
    QCOMPARE(run.exitCode, 0);
}

void VmCreationTest::createsAVmWithoutOptions()
{
    REQUIRE_REAL_JVM();
    // Without a class path option the JVM takes its classes from the working directory.
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    // The parameter is absent here, not filled with missing entries. No class path option results
    // at all, and the JVM's own default applies.
    parameters.remove(qint64(ClassPath));
    LauncherStart start;
    start.workingDirectory = fixtureClassesDirectory();

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.standardOutput, QByteArray("arguments: 0\n"));
    QCOMPARE(run.exitCode, 0);
}

void VmCreationTest::checksTheJniVersion_data()
{
    QTest::addColumn<QCborValue>("version");
    QTest::addColumn<bool>("modulePath");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<int>("exitCode");

    // The undefined value means that the test leaves the version parameter out, so the launcher
    // has to use its default.
    QTest::newRow("default version accepted") << QCborValue() << false << QByteArray() << 0;
    QTest::newRow("JNI 1.8 accepted") << QCborValue(0x10008) << false << QByteArray() << 0;
    // The JVM refuses the version when it is asked for the default arguments, before any VM
    // exists. The message shows the number in hexadecimal without a prefix, as 7fff0000.
    QTest::newRow("version no JDK knows refused")
            << QCborValue(0x7fff0000) << false
            << "Unable to get default init args for Java Virtual Machine.\n"
               "MinimumJNIVersion: 7fff0000\n"
               "JVM options: " + classPathOption() + '\n'
            << 255;
    // The same refused number passes here, since with a module path the launcher asks for 0x10008
    // instead.
    QTest::newRow("module path overrides the version") << QCborValue(0x7fff0000) << true << QByteArray() << 0;
}

void VmCreationTest::checksTheJniVersion()
{
    REQUIRE_REAL_JVM();
    QFETCH(QCborValue, version);
    QFETCH(bool, modulePath);
    QFETCH(QByteArray, standardError);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    if (!version.isUndefined())
        parameters.insert(qint64(MinimumJNIVersion), version);
    if (modulePath)
        parameters.insert(qint64(ModulePath), textArray({ fixtureModulesDirectory() }));

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    QCOMPARE(run.standardError, standardError);
    QCOMPARE(run.standardOutput, exitCode == 0 ? QByteArray("arguments: 0\n") : QByteArray());
    QCOMPARE(run.exitCode, exitCode);
}

// Each row gives the stamped options, what the JVM itself reports and how the launcher shows the
// options afterwards. In the row with the zero byte the length 22 is 15 characters up to "1", the
// zero and the 6 of "hidden"; without an explicit length the byte array would end at the zero.
void VmCreationTest::reportsVmCreationFailure_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QByteArray>("jvmReport");
    QTest::addColumn<QByteArray>("shownOptions");

    QTest::newRow("unrecognised option")
            << QByteArrayList{ "--bogus" } << QByteArray("Unrecognized option: --bogus\n")
            << QByteArray("--bogus");
    // The JVM takes "vfprintf" as its output hook, not as an unknown option, and reports
    // through it. (Whether the hook itself is handed over, handsOverTheInitArgs shows.)
    QTest::newRow("unknown flag reported through the hook")
            << QByteArrayList{ "vfprintf", "-XX:+NoSuchFlag" }
            << QByteArray("Unrecognized VM option 'NoSuchFlag'\n")
            << QByteArray("vfprintf -XX:+NoSuchFlag");
    // The hook is recognised by the whole option, not by its beginning. Treated as the hook, this
    // one would be accepted and the VM created.
    QTest::newRow("an option that merely begins with vfprintf")
            << QByteArrayList{ "vfprintfx" } << QByteArray("Unrecognized option: vfprintfx\n")
            << QByteArray("vfprintfx");
    // The line is meant for the eyes of a user or a log, so the value is replaced by four
    // asterisks while the name stays readable. The JVM itself gets the real value.
    QTest::newRow("a password property: its value masked")
            << QByteArrayList{ "-Djavax.net.ssl.keyStorePassword=hunter2", "--bogus" }
            << QByteArray("Unrecognized option: --bogus\n")
            << QByteArray("-Djavax.net.ssl.keyStorePassword=**** --bogus");
    // Another writer may put a zero byte into an option: the JVM reads the option up to it,
    // and the line shows what the JVM read, and every option after it.
    QTest::newRow("an option with a zero byte inside")
            << QByteArrayList{ QByteArray("-Dfixture.cut=1\0hidden", 22), "--bogus" }
            << QByteArray("Unrecognized option: --bogus\n")
            << QByteArray("-Dfixture.cut=1 --bogus");
}

void VmCreationTest::reportsVmCreationFailure()
{
    REQUIRE_REAL_JVM();
    QFETCH(QByteArrayList, options);
    QFETCH(QByteArray, jvmReport);
    QFETCH(QByteArray, shownOptions);
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintArguments"));
    parameters.insert(qint64(JvmOptions), byteArrayArray(options));

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    // The JVM's report comes first and the launcher's message after it. The class path option,
    // built from the parameters, stands before the stamped ones, as in the list handed over.
    QCOMPARE(run.standardError,
             jvmReport + "Unable to create Java Virtual Machine\nJVM options: " + classPathOption() + ' '
                     + shownOptions + '\n');
    QCOMPARE(run.exitCode, 255);
    QVERIFY(!run.crashed);
}

// The expected size is in bytes, and 0 means that no thread of its own is needed: the VM then runs
// on the thread that is already there.
void VmCreationTest::threadStackSize_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<qint64>("stackSize");

    const qint64 kibibyte = 1024;
    const qint64 mebibyte = kibibyte * kibibyte;
    QTest::newRow("no -Xss: the first thread") << QByteArrayList{ "-Xmx64m" } << qint64(0);
    QTest::newRow("megabytes") << QByteArrayList{ "-Xss512m" } << 512 * mebibyte;
    QTest::newRow("gigabytes, upper case") << QByteArrayList{ "-Xss1G" } << 1024 * mebibyte;
    QTest::newRow("kilobytes") << QByteArrayList{ "-Xss4096k" } << 4 * mebibyte;
    QTest::newRow("bytes") << QByteArrayList{ "-Xss1048576" } << mebibyte;
    QTest::newRow("the last one wins, as in the JVM")
            << QByteArrayList{ "-Xss1m", "-Dx=1", "-Xss3M" } << 3 * mebibyte;
    // The last -Xss counts even when it can't be read; the size does not fall back to the 1 MiB
    // before it. The option still reaches the JVM, which reports it, so the thread it would have
    // run on does not matter.
    QTest::newRow("a last one unread: the JVM refuses it")
            << QByteArrayList{ "-Xss1m", "-Xss1x" } << qint64(0);
    QTest::newRow("no size") << QByteArrayList{ "-Xss" } << qint64(0);
    QTest::newRow("only a unit") << QByteArrayList{ "-Xssm" } << qint64(0);
    // A size of zero asks for the JVM's default, which the test supplies as 1 MiB; it does not
    // mean the first thread.
    QTest::newRow("zero: the JVM's default, 1 MiB here") << QByteArrayList{ "-Xss0" } << mebibyte;
    QTest::newRow("zero with a unit") << QByteArrayList{ "-Xss4m", "-Xss0k" } << mebibyte;
    QTest::newRow("negative") << QByteArrayList{ "-Xss-1m" } << qint64(0);
    // The digits fit into 64 bits, but times 2^30 they give about 1.07e20, beyond the 9.2e18 of a
    // signed 64-bit number. The overflow has to be noticed, or a wrapped, arbitrary size would
    // result.
    QTest::newRow("beyond 64 bits") << QByteArrayList{ "-Xss99999999999g" } << qint64(0);
    QTest::newRow("a unit of terabytes") << QByteArrayList{ "-Xss1t" } << qint64(0);
    // 1k is 1024 bytes and is raised to 65536. The floor applies only to a size that was read, not
    // to the 0 of an unread one.
    QTest::newRow("too small for a thread: 64 KiB") << QByteArrayList{ "-Xss1k" } << 64 * kibibyte;
    QTest::newRow("compared case-sensitively") << QByteArrayList{ "-xss8m" } << qint64(0);
    QTest::newRow("another option of the same start")
            << QByteArrayList{ "-XX:ThreadStackSize=8192" } << qint64(0);
}

void VmCreationTest::threadStackSize()
{
    QFETCH(QByteArrayList, options);
    QFETCH(qint64, stackSize);
    // The JVM is asked for its default only for -Xss0.
    bool asked = false;
    // Notes whether it was called, since the caller should obtain the JVM's default only when it
    // is needed.
    const auto jvmDefault = [&asked] {
        asked = true;
        return qint64(1024 * 1024);
    };
    QCOMPARE(vmThreadStackSize(options, jvmDefault), stackSize);
    // Takes the last option as the deciding one, so each row must have at least one option and,
    // when it tests -Xss0, must put that last.
    QCOMPARE(asked, options.constLast().startsWith("-Xss0"));
    // A default of 0 means that the JVM could not tell its size. -Xss0 then gives 0, the first
    // thread, and is not raised to 64 KiB; the other rows must not change.
    QCOMPARE(vmThreadStackSize(options, [] { return qint64(0); }),
             options.constLast().startsWith("-Xss0") ? 0 : stackSize);
}

void VmCreationTest::mainThreadHasTheRequestedStack_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("overflows");

    const QStringList deep = { QStringLiteral("1000000") };
    QTest::newRow("-Xss512m among the options") << QByteArrayList{ "-Xss512m" } << deep << false;
    // Routed arguments follow the stamped options, so a user's -Xss overrides the stamped one by
    // the rule that the last wins.
    QTest::newRow("-Xss512m routed from the command line")
            << QByteArrayList() << QStringList{ QStringLiteral("-Xss512m") } + deep << false;
    QTest::newRow("-Xss1m after it: the last wins") << QByteArrayList{ "-Xss512m", "-Xss1m" } << deep
                                                    << true;
    // Proves that the depth is a real test: the same recursion that fits into 512 MiB does not fit
    // into the stack a thread has without the option.
    QTest::newRow("no -Xss: the first thread's stack") << QByteArrayList() << deep << true;
    // java -Xss0 overflows at 20,000 calls: it runs main on a thread of the JVM's default 1 MiB.
    // On the process's first thread, the JVM reads -Xss0 as no limit of its own and leaves it
    // the system's 8 MB, where 50,000 calls fit.
    QTest::newRow("-Xss0: the JVM's default, as java")
            << QByteArrayList{ "-Xss512m", "-Xss0" } << QStringList{ QStringLiteral("50000") } << true;
}

// java runs a recursion a million calls deep with -Xss512m; the launcher's main method must
// have that stack too, not the 8 MB the system gives the process's first thread.
void VmCreationTest::mainThreadHasTheRequestedStack()
{
    REQUIRE_REAL_JVM();
    QFETCH(QByteArrayList, options);
    QFETCH(QStringList, arguments);
    QFETCH(bool, overflows);
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.DeepRecursion"));
    parameters.insert(qint64(JvmOptions), byteArrayArray(options));
    // Only -Xss is routed, so the number of calls, also given on the command line, reaches main as
    // its argument.
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-Xss" })));
    LauncherStart start;
    start.arguments = arguments;

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    if (overflows) {
        // Only the beginning is compared, because the stack trace that follows is long. The
        // failure text is cut to 200 characters for the same reason.
        QVERIFY2(run.standardError.startsWith("Exception occurred while executing main method:\n"
                                              "Exception in thread \"main\" java.lang.StackOverflowError\n"),
                 run.standardError.left(200).constData());
        QCOMPARE(run.exitCode, 255);
    } else {
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.standardOutput, QByteArray("depth 1000000\n"));
        QCOMPARE(run.exitCode, 0);
    }
}

void VmCreationTest::vmRunsOnAThreadOfThatStack_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("stackKib");   // 0: the thread that loaded the library

    QTest::newRow("no -Xss: the first thread") << QByteArrayList{ "-Xmx64m" } << QStringList() << 0;
    QTest::newRow("-Xss3m") << QByteArrayList{ "-Xss3m" } << QStringList() << 3 * 1024;
    // The order stamped, then routed, makes 5 MiB the last size. A launcher that looked at the
    // stamped options alone would give 3 MiB, which the range check below tells apart.
    QTest::newRow("-Xss5m routed from the command line, after -Xss3m")
            << QByteArrayList{ "-Xss3m" } << QStringList{ QStringLiteral("-Xss5m") } << 5 * 1024;
    QTest::newRow("-Xss0: the JVM's default, 2 MiB in the double")
            << QByteArrayList{ "-Xss3m" } << QStringList{ QStringLiteral("-Xss0") } << 2 * 1024;
}

// The test double shows what the real JVM does not tell: which thread creates and destroys the
// VM, and the size of its stack; on Windows, where there is no JDK here, it is the only check.
void VmCreationTest::vmRunsOnAThreadOfThatStack()
{
    QFETCH(QByteArrayList, options);
    QFETCH(QStringList, arguments);
    QFETCH(int, stackKib);
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    parameters.insert(qint64(JvmOptions), byteArrayArray(options));
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-Xss" })));
    LauncherStart start;
    start.arguments = arguments;
    start.environment = fakeJvmEnvironment(log, "report-threads");

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QByteArrayList threads;
    for (const QByteArray &line : readFile(log).split('\n')) {
        if (line.contains(" thread"))
            threads.append(line);
    }
    QCOMPARE(threads.size(), 2);
    // "CreateJavaVM " has 13 characters and "DestroyJavaVM " has 14, so the rests, from "on" to
    // the end, must be equal. The VM has to be destroyed on the thread that created it, which is
    // still attached as its main thread.
    QVERIFY2(threads.at(0).startsWith("CreateJavaVM on ") && threads.at(1).startsWith("DestroyJavaVM on ")
                     && threads.at(0).mid(13) == threads.at(1).mid(14),
             threads.join('\n').constData());
    if (stackKib == 0) {
        QCOMPARE(threads.at(0), QByteArray("CreateJavaVM on the loading thread"));
        return;
    }
    // The system rounds a stack up, to pages or to its allocation granularity.
    const QByteArray prefix = "CreateJavaVM on another thread, stack ";
    QVERIFY2(threads.at(0).startsWith(prefix) && threads.at(0).endsWith(" KiB"), threads.at(0).constData());
    // Without the prefix and the 4 characters of " KiB" only the number is left. Anything else
    // would read as 0 and fail the range check.
    const int reported = threads.at(0).mid(prefix.size()).chopped(4).toInt();
    // For -Xss3m any value from 3072 to 4095 passes. The margin of less than 1 MiB allows for
    // rounding but is narrower than the steps between the rows, so a size from the wrong option is
    // still caught.
    QVERIFY2(reported >= stackKib && reported < stackKib + 1024, threads.at(0).constData());
}

void VmCreationTest::handsOverTheInitArgs()
{
    // The real JVM does not show what it was handed: the test double logs it, and calls the
    // hook it finds, which must print through the launcher's vfprintf.
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    parameters.insert(qint64(MinimumJNIVersion), 0x150000);
    // Only the exact, lower-case "vfprintf" must carry the hook in extraInfo; the longer and the
    // upper-case spelling go over as ordinary options.
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("vfprintf"), QByteArray("vfprintfx"),
                                                      QByteArray("VFPRINTF"), QByteArray("-Dfixture.option=1") });
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log);

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    // The 42 is a formatted argument, so the line shows that the hook receives the format and its
    // arguments intact and writes to standard error.
    QCOMPARE(run.standardError, childLines("hook of vfprintf: 42\n"));
    QCOMPARE(run.exitCode, 0);
    const QByteArray events = readFile(log);
    // The log is cut where the search for the main class begins, which belongs to other tests. Up
    // to there it shows the version in hexadecimal, the options in order and the same argument
    // structure used for both calls.
    QCOMPARE(events.left(events.indexOf("FindClass")),
             QByteArray("GetDefaultJavaVMInitArgs version 150000, 4 options, ignoreUnrecognized 0\n"
                        "option vfprintf, extraInfo set\n"
                        "option vfprintfx, extraInfo null\n"
                        "option VFPRINTF, extraInfo null\n"
                        "option -Dfixture.option=1, extraInfo null\n"
                        "CreateJavaVM, env null, same init args\n"));
}

void VmCreationTest::reportsTheJvmsOwnExit_data()
{
    QTest::addColumn<QString>("javaHome");
    QTest::newRow("JDK 17") << realJavaHome();
    QTest::newRow("JDK 25") << QStringLiteral("/usr/lib/jvm/temurin-25-jdk-amd64");
}

// The JVM ends the process itself when its initialization fails, with status 1 as under java;
// its report, which it gives on standard output, and the launcher's own message come first,
// on standard error.
void VmCreationTest::reportsTheJvmsOwnExit()
{
    REQUIRE_REAL_JVM();
    QFETCH(QString, javaHome);
    // The second JDK is looked up at a fixed path, so on a machine without it the row is skipped
    // and does not fail.
    if (!QFileInfo::exists(javaHome + QStringLiteral("/bin/java")))
        QSKIP("this JDK is not installed here");
    QTemporaryDir root;
    QCborMap parameters = fixtureParameters(javaHome, QStringLiteral("fixture.PrintArguments"));
    // A heap of 1 MiB is below the JVM's minimum. The option is well formed and passes the
    // parsing, so the failure comes during initialization, where the JVM exits and does not return
    // an error.
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Xmx1m") });

    const LauncherRun run = runStampedLauncher(root.path(), parameters);

    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.standardError,
             "Error occurred during initialization of VM\nToo small maximum heap\n"
             "Unable to create Java Virtual Machine\nJVM options: " + classPathOption() + " -Xmx1m\n");
    // Status 1 is the JVM's own, where the launcher's failures give 255. It shows that the process
    // ended inside the creation call, so the launcher's message must have been written before
    // control was lost.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.crashed);
}

// The same on the test double, which calls the hook as the JVM does: on Windows, where there
// is no JDK here, the only check.
void VmCreationTest::reportsTheJvmsOwnExitOnTheDouble()
{
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    // The value of a property named "token" is masked in the message like that of a password.
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Dfixture.token=hunter2") });
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log, "create-exits");

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    const QByteArray jvmReport = "Error occurred during initialization of VM\nToo small maximum heap\n";
#ifdef Q_OS_WIN
    // A JDK's jvm.dll has a C runtime of its own: with standard error usable, the launcher hands
    // it no hook, and the JVM reports on its own standard output (tst_failurebox shows the box).
    QCOMPARE(run.standardOutput, childLines(jvmReport));
    QCOMPARE(run.standardError, QByteArray());
#else
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.standardError,
             jvmReport + "Unable to create Java Virtual Machine\nJVM options: -Dfixture.token=****\n");
#endif
    QCOMPARE(run.exitCode, 1);
}

void VmCreationTest::tearsDownAfterFailure_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QByteArray>("events");

    // The part of the log common to all three rows: the version and the single option are handed
    // over before anything can fail.
    const QByteArray handedOver = "GetDefaultJavaVMInitArgs version 10008, 1 options, ignoreUnrecognized 0\n"
                                  "option -Dfixture.option=1, extraInfo null\n";
    // The refusal is the real JVM's too; only the double shows that nothing else was called.
    QTest::newRow("default init args refused")
            << QByteArray("default-args-refused")
            << QByteArray("Unable to get default init args for Java Virtual Machine.\n"
                          "MinimumJNIVersion: 10008\nJVM options: -Dfixture.option=1\n")
            << handedOver + "unloaded\n";
    // No DestroyJavaVM may appear, as there is no VM to destroy, but the library has to be
    // unloaded as the last step.
    QTest::newRow("creation fails")
            << QByteArray("create-fails")
            << QByteArray("Unable to create Java Virtual Machine\nJVM options: -Dfixture.option=1\n")
            << handedOver + "CreateJavaVM, env null, same init args\nunloaded\n";
    // The call reports success but leaves no VM behind. The launcher has to test the result itself
    // besides the returned code, or it would go on with a null pointer.
    QTest::newRow("creation succeeds without a VM")
            << QByteArray("create-leaves-no-vm")
            << QByteArray("Unable to create Java Virtual Machine\nJVM options: -Dfixture.option=1\n")
            << handedOver + "CreateJavaVM, env null, same init args\nunloaded\n";
}

void VmCreationTest::tearsDownAfterFailure()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QByteArray, standardError);
    QFETCH(QByteArray, events);
    QTemporaryDir root;
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    parameters.insert(qint64(JvmOptions), QCborArray{ QByteArray("-Dfixture.option=1") });
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log, scenario);

    const LauncherRun run = runStampedLauncher(root.path(), parameters, start);

    QCOMPARE(run.standardError, childLines(standardError));
    QCOMPARE(run.exitCode, failureExitCode());
    // The whole log is compared, so any additional call into the JVM after the failure would show,
    // as would an unload that did not happen or came too early.
    QCOMPARE(readFile(log), events);
}

// The generated main creates no application object, so a test added here can't count on a running
// event loop or on the application's paths. The moc output is included below because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(VmCreationTest)
#include "tst_vmcreation.moc"
