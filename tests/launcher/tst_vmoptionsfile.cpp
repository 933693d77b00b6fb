/*
 * Tests how a launcher reads JVM options from text files and adds them to the options it starts a
 * JVM with. The parsing rows call parseVmOptionsText() directly with a made-up environment. The
 * other tests stamp a launcher executable with parameters, put options files around it in a
 * temporary directory, run it as a process and look at its error output, exit code and effects.
 * Most of those runs use a test-double JVM, whose log shows the options and their order; the last
 * test uses a real JVM, whose program prints the values that won. In both, the order is the
 * stamp's options, the file in the launcher's folder, the user's file, then the command line.
 */
#include "jvmfixture.h"
#include "runtimeparameters.h"
#include "vmoptionsfile.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace ParameterBlock;

namespace {

// The variables the parsing tests see, in place of the process's.
std::optional<QByteArray> testEnvironment(const QByteArray &name)
{
    if (name == "LOCALAPPDATA")
        return QByteArray("C:\\Users\\u\\AppData\\Local");
    // Set but empty, which is not the same as unset: the optional holds a value here, and only the
    // nullopt at the end stands for an unset variable.
    if (name == "EMPTY")
        return QByteArray();
    // This value looks like text with references of its own, so a parser that expanded its own
    // output would give itself away.
    if (name == "REFERENCES")
        return QByteArray("$APPDIR ${LOCALAPPDATA}");
    // Any other name is unset. The rows with NOT_SET depend on this.
    return std::nullopt;
}

// The variable that names the directory of the user's settings, on this system.
QString userSettingsVariable()
{
#ifdef Q_OS_WIN
    return QStringLiteral("APPDATA");
#else
    return QStringLiteral("XDG_CONFIG_HOME");
#endif
}

// Where the launcher "Launcher" finds its options files: in its folder, and below the user's
// settings.
QString folderFile(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("Launcher.vmoptions"));
}

QString userFile(const QString &settings)
{
    return QDir(settings).filePath(QStringLiteral("Launcher/Launcher.vmoptions"));
}

// A null text writes no file.
bool writeOptionsFile(const QString &path, const QByteArray &text)
{
    // Null and empty differ here: QByteArray() leaves the file out and still counts as success,
    // while QByteArray("") would write an empty file.
    return text.isNull() || writeFile(path, text);
}

// "@" in a fixture's text stands for the directory the test runs the launcher in.
QByteArray withRoot(QByteArray text, const QString &root)
{
    // Every "@" is replaced, so a fixture's text cannot hold one of its own. The separators are
    // the system's, as in the paths the launcher is expected to print and to put in for $APPDIR.
    return text.replace('@', QDir::toNativeSeparators(root).toUtf8());
}

// What the test-double JVM was handed: its log's option lines.
QByteArrayList loggedOptions(const QString &log)
{
    QByteArrayList options;
    for (const QByteArray &line : readFile(log).split('\n')) {
        // The prefix has 7 characters and the suffix 16, so "option -Dx=user, extraInfo null"
        // gives "-Dx=user". Lines of any other form, such as those for the calls the JVM received,
        // are passed over, and the order of the log is kept.
        if (line.startsWith("option ") && line.endsWith(", extraInfo null"))
            options.append(line.mid(7).chopped(16));
    }
    return options;
}

QCborMap withUserOptions(QCborMap parameters, const QCborValue &userOptions)
{
    // An undefined value leaves the key out of the parameters altogether, which tests the
    // launcher's default. False and true are written as they are.
    if (!userOptions.isUndefined())
        parameters.insert(qint64(UserOptions), userOptions);
    return parameters;
}

} // namespace

// Qt Test runs each slot once for every row of the slot with the same name and "_data", and a slot
// without one just once. The rows hold the cases and the slots the steps, so a new case mostly
// needs only a new row whose values follow the order of the columns.
class VmOptionsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheText_data();
    void parsesTheText();
    void optionsGoBetweenStampAndCommandLine_data();
    void optionsGoBetweenStampAndCommandLine();
    void findsTheUsersFile_data();
    void findsTheUsersFile();
    void namedAfterTheExecutableFile();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void runsOnTheRealJvm_data();
    void runsOnTheRealJvm();
};

void VmOptionsFileTest::parsesTheText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("detail");

    const int none = int(VmOptionsProblem::None);
    QTest::newRow("one option a line") << QByteArray("-Xmx512m\n-Dx=1\n")
                                       << QByteArrayList{ "-Xmx512m", "-Dx=1" } << none << 0 << QByteArray();
    QTest::newRow("white space trimmed; blank lines and comments skipped, a # inside kept")
            << QByteArray(" \t-Xmx1g  \n\n   \n# a comment\n  # indented\n-Dx=a # b\n")
            << QByteArrayList{ "-Xmx1g", "-Dx=a # b" } << none << 0 << QByteArray();
    QTest::newRow("CR LF line ends, and none after the last line")
            << QByteArray("-Xmx1g\r\n\r\n-Dx=2") << QByteArrayList{ "-Xmx1g", "-Dx=2" } << none << 0 << QByteArray();
    // Were the mark kept, it would become the first three bytes of the option, and the JVM would
    // not know the option.
    QTest::newRow("a byte order mark before the first option")
            << QByteArray("\xEF\xBB\xBF-Xmx1g\n") << QByteArrayList{ "-Xmx1g" } << none << 0 << QByteArray();
    // Here a mark left in place would hide the "#", and the comment would be taken for an option.
    QTest::newRow("a byte order mark before a comment")
            << QByteArray("\xEF\xBB\xBF# heap\n-Xmx1g\n") << QByteArrayList{ "-Xmx1g" } << none << 0 << QByteArray();
    QTest::newRow("an empty file") << QByteArray("") << QByteArrayList() << none << 0 << QByteArray();
    QTest::newRow("non-ASCII text") << QByteArray("-Dname=J\xC3\xA4v\xC3\xA4 \xE6\x97\xA5")
                                    << QByteArrayList{ "-Dname=J\xC3\xA4v\xC3\xA4 \xE6\x97\xA5" } << none << 0 << QByteArray();
    // Only "$$APPDIR" as a whole is an escape, not "$$" by itself. In "$$$APPDIR" the first dollar
    // sign stays and the rest becomes "$APPDIR", which makes "$$APPDIR"; a general "$$" escape
    // would give "$C:\App" instead.
    QTest::newRow("$$APPDIR is the text $APPDIR")
            << QByteArray("-Dx=$$APPDIR $$$APPDIR") << QByteArrayList{ "-Dx=$APPDIR $$APPDIR" }
            << none << 0 << QByteArray();
    // What follows the name is left alone, so the slash stays a slash even after a directory
    // written with backslashes.
    QTest::newRow("$APPDIR each time")
            << QByteArray("-Dx=$APPDIR/a;$APPDIR/b") << QByteArrayList{ "-Dx=C:\\App/a;C:\\App/b" }
            << none << 0 << QByteArray();
    QTest::newRow("${NAME} from the environment")
            << QByteArray("-Xlog:gc:file=${LOCALAPPDATA}/MyApp/gc.log")
            << QByteArrayList{ "-Xlog:gc:file=C:\\Users\\u\\AppData\\Local/MyApp/gc.log" } << none << 0 << QByteArray();
    // REFERENCES holds both kinds of reference, and both come out as plain text. A variable's
    // value thus cannot bring in further variables or fail for one that is unset.
    QTest::newRow("a value is taken as it is, never read again")
            << QByteArray("-Dx=${REFERENCES}") << QByteArrayList{ "-Dx=$APPDIR ${LOCALAPPDATA}" }
            << none << 0 << QByteArray();
    // The first line is empty only after its variable is replaced, and an empty option must not
    // reach the JVM. The second still has "-Dx=", which sets x to the empty string and is kept.
    QTest::newRow("an empty value; a line that leaves nothing adds no option")
            << QByteArray("${EMPTY}\n-Dx=${EMPTY}\n") << QByteArrayList{ "-Dx=" } << none << 0 << QByteArray();
    // Without braces only APPDIR is replaced, so $HOME stays. The name needs no boundary after it:
    // $APPDIRS is $APPDIR followed by an "S", which gives "C:\AppS".
    QTest::newRow("a dollar sign before anything else stays")
            << QByteArray("-Dx=$5 $HOME $APPDIRS $") << QByteArrayList{ "-Dx=$5 $HOME C:\\AppS $" }
            << none << 0 << QByteArray();
    // The limit is inclusive: 32768 bytes pass, and the row further down with 32769 fails.
    QTest::newRow("a line of 32 KiB") << QByteArray(32 * 1024, 'a') << QByteArrayList{ QByteArray(32 * 1024, 'a') }
                                      << none << 0 << QByteArray();
    // The text has 32770 bytes, but the line end does not count towards the limit.
    QTest::newRow("a line of 32 KiB and a CR LF")
            << QByteArray(32 * 1024, 'a') + "\r\n" << QByteArrayList{ QByteArray(32 * 1024, 'a') }
            << none << 0 << QByteArray();

    // One bad line, wherever it is, and the file gives no option at all.
    QTest::newRow("a line of 32 KiB and one byte")
            << "-Xmx1g\n" + QByteArray(32 * 1024 + 1, 'a') << QByteArrayList()
            << int(VmOptionsProblem::LineTooLong) << 2 << QByteArray();
    // Trimmed, this line would be a single "#". It fails because the length is that of the line as
    // it stands in the file, 1 + 32768 bytes, and because comments are held to the limit too.
    QTest::newRow("a comment of 32 KiB and one byte")
            << "#" + QByteArray(32 * 1024, ' ') << QByteArrayList() << int(VmOptionsProblem::LineTooLong) << 1 << QByteArray();
    QTest::newRow("an unset variable")
            << QByteArray("-Xmx1g\n-Dx=${NOT_SET}\n-Dy=1\n") << QByteArrayList()
            << int(VmOptionsProblem::UnsetVariable) << 2 << QByteArray("NOT_SET");
    // References in a comment are not looked up, though the length and the encoding of a comment
    // are still checked.
    QTest::newRow("an unset variable in a comment is no matter")
            << QByteArray("# ${NOT_SET}\n-Xmx1g") << QByteArrayList{ "-Xmx1g" } << none << 0 << QByteArray();
    QTest::newRow("a ${ without its }") << QByteArray("-Dx=${LOCALAPPDATA") << QByteArrayList()
                                       << int(VmOptionsProblem::MalformedVariable) << 1 << QByteArray();
    // Blank lines count in the line number, so the bad line here is 3 and matches what an editor
    // shows.
    QTest::newRow("a ${} without a name") << QByteArray("\n\n-Dx=${}") << QByteArrayList()
                                         << int(VmOptionsProblem::MalformedVariable) << 3 << QByteArray();
    // The byte E9 is an accented e in Latin-1. In UTF-8 it opens a sequence of three bytes, and
    // the line end that follows cannot continue one.
    QTest::newRow("not UTF-8") << QByteArray("-Xmx1g\n-Dx=caf\xE9\n") << QByteArrayList()
                               << int(VmOptionsProblem::InvalidUtf8) << 2 << QByteArray();
    QTest::newRow("not UTF-8 in a comment") << QByteArray("# caf\xE9\n-Xmx1g\n") << QByteArrayList()
                                            << int(VmOptionsProblem::InvalidUtf8) << 1 << QByteArray();
    // These three bytes follow the bit pattern of UTF-8 but encode U+D800, a surrogate, which
    // UTF-8 does not allow.
    QTest::newRow("an encoded surrogate") << QByteArray("-Dx=\xED\xA0\x80") << QByteArrayList()
                                          << int(VmOptionsProblem::InvalidUtf8) << 1 << QByteArray();
    // The length is passed because the text holds zero bytes, at which the constructor would
    // otherwise stop. The line has both faults, and the invalid UTF-8 is the one reported: the
    // byte FF occurs nowhere in UTF-8.
    QTest::newRow("a file saved as UTF-16") << QByteArray("\xFF\xFE-\0X\0", 6) << QByteArrayList()
                                            << int(VmOptionsProblem::InvalidUtf8) << 1 << QByteArray();
    // The 15 bytes are 7 for the first line and its end, then 8 for "-Dx=a", the zero, "b" and the
    // line end. Without the length the text would end at the "a" and parse well.
    QTest::newRow("a zero character") << QByteArray("-Xmx1g\n-Dx=a\0b\n", 15) << QByteArrayList()
                                      << int(VmOptionsProblem::ZeroCharacter) << 2 << QByteArray();
}

void VmOptionsFileTest::parsesTheText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, options);
    QFETCH(int, problem);
    QFETCH(int, line);
    QFETCH(QByteArray, detail);

    // Directory and environment are both handed in, so these rows give the same result on every
    // system, Windows paths included.
    const VmOptionsText parsed = parseVmOptionsText(text, "C:\\App", testEnvironment);

    QCOMPARE(parsed.options, options);
    QCOMPARE(int(parsed.problem), problem);
    QCOMPARE(parsed.line, line);
    QCOMPARE(parsed.detail, detail);
}

// Each source sets the same property x to a value of its own, so the list shows both which files
// were read and where their options went.
void VmOptionsFileTest::optionsGoBetweenStampAndCommandLine_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QCborValue>("userOptions");
    QTest::addColumn<QByteArrayList>("options");

    const QByteArray folder = "-Dx=folder\n-Xmx48m\n";
    const QByteArray user = "-Dx=user\n";
    // A default-constructed QCborValue is undefined, which withUserOptions() takes as "leave the
    // key out".
    const QCborValue unwritten;
    QTest::newRow("no file") << QByteArray() << QByteArray() << unwritten
                             << QByteArrayList{ "-Dx=stamp", "-Dx=routed" };
    QTest::newRow("the folder's file alone") << folder << QByteArray() << unwritten
                                             << QByteArrayList{ "-Dx=stamp", "-Dx=folder", "-Xmx48m", "-Dx=routed" };
    QTest::newRow("the user's file alone") << QByteArray() << user << unwritten
                                           << QByteArrayList{ "-Dx=stamp", "-Dx=user", "-Dx=routed" };
    QTest::newRow("both, the folder's first")
            << folder << user << unwritten
            << QByteArrayList{ "-Dx=stamp", "-Dx=folder", "-Xmx48m", "-Dx=user", "-Dx=routed" };
    QTest::newRow("both, UserOptions on") << folder << user << QCborValue(true)
                                          << QByteArrayList{ "-Dx=stamp", "-Dx=folder", "-Xmx48m", "-Dx=user", "-Dx=routed" };
    QTest::newRow("both, UserOptions off: neither read") << folder << user << QCborValue(false)
                                                         << QByteArrayList{ "-Dx=stamp", "-Dx=routed" };
    // The variable's value has spaces in it, yet the line remains a single option: lines are not
    // split into words.
    QTest::newRow("$APPDIR and ${NAME}")
            << QByteArray("-Dx=$APPDIR/${FIXTURE_VALUE}") << QByteArray() << unwritten
            << QByteArrayList{ "-Dx=stamp", "-Dx=@/from the environment", "-Dx=routed" };
}

// On the test double, which logs the options it was handed in their order: under wine, with
// APPDATA naming the user's settings, and on Linux.
void VmOptionsFileTest::optionsGoBetweenStampAndCommandLine()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, user);
    QFETCH(QCborValue, userOptions);
    QFETCH(QByteArrayList, options);
    QTemporaryDir temporary;
    // The canonical path is free of symbolic links, so the text put in for "@" does not depend on
    // how the temporary directory was reached.
    const QString root = QDir(temporary.path()).canonicalPath();
    const QString settings = QDir(root).filePath(QStringLiteral("settings"));
    QVERIFY(writeOptionsFile(folderFile(root), folder));
    QVERIFY(writeOptionsFile(userFile(settings), user));
    const QString log = QDir(root).filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    // With no class path given, the expected lists need to name only the options under test.
    parameters.remove(qint64(ClassPath));
    parameters.insert(qint64(JvmOptions), byteArrayArray({ "-Dx=stamp" }));
    // This prefix marks arguments that go to the JVM. Through it "-Dx=routed" shows up among the
    // options, after those of the files.
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-D" })));
    LauncherStart start;
    start.arguments = texts({ "-Dx=routed" });
    // The assignment replaces the whole environment, so the variables below have to be inserted
    // after it.
    start.environment = fakeJvmEnvironment(log);
    // Set even in the rows without a user's file: it keeps a file in the real settings of whoever
    // runs the tests from being read.
    start.environment.insert(userSettingsVariable(), QDir::toNativeSeparators(settings));
    start.environment.insert(QStringLiteral("FIXTURE_VALUE"), QStringLiteral("from the environment"));

    const LauncherRun run = runStampedLauncher(root, withUserOptions(parameters, userOptions), start);

    // Error output is compared before the exit code, since the first comparison that fails ends
    // the test and the launcher's own message says more than a number.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    for (const QByteArray &option : options)
        expected.append(withRoot(option, root));
    QCOMPARE(loggedOptions(log), expected);
}

// The file is written in every row, also where it must not be read. No options in the log then
// means that the launcher passed it over, not that there was nothing to find.
void VmOptionsFileTest::findsTheUsersFile_data()
{
    // NAME=VALUE sets a variable, NAME alone unsets it; "@" is the test's directory, which the
    // launcher runs in.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("read");

#ifdef Q_OS_WIN
    QTest::newRow("in APPDATA") << QStringList{ QStringLiteral("APPDATA=@\\roaming") }
                                << QStringLiteral("roaming/Launcher/Launcher.vmoptions") << true;
    // The launcher runs in the test's directory, so "roaming" would lead straight to the file if
    // it were resolved against the working directory.
    QTest::newRow("a relative APPDATA is ignored") << QStringList{ QStringLiteral("APPDATA=roaming") }
                                                   << QStringLiteral("roaming/Launcher/Launcher.vmoptions") << false;
#else
    QTest::newRow("in XDG_CONFIG_HOME")
            << QStringList{ QStringLiteral("XDG_CONFIG_HOME=@/config"), QStringLiteral("HOME=@/home") }
            << QStringLiteral("config/Launcher/Launcher.vmoptions") << true;
    QTest::newRow("in ~/.config without XDG_CONFIG_HOME")
            << QStringList{ QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("HOME=@/home") }
            << QStringLiteral("home/.config/Launcher/Launcher.vmoptions") << true;
    // The variable is set here, to an empty value, and has to be treated like an unset one.
    QTest::newRow("in ~/.config with an empty XDG_CONFIG_HOME")
            << QStringList{ QStringLiteral("XDG_CONFIG_HOME="), QStringLiteral("HOME=@/home") }
            << QStringLiteral("home/.config/Launcher/Launcher.vmoptions") << true;
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored")
            << QStringList{ QStringLiteral("XDG_CONFIG_HOME=config"), QStringLiteral("HOME=@/home") }
            << QStringLiteral("config/Launcher/Launcher.vmoptions") << false;
    QTest::newRow("a relative HOME is ignored")
            << QStringList{ QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("HOME=home") }
            << QStringLiteral("home/.config/Launcher/Launcher.vmoptions") << false;
    // Having no place to look for the user's file is no error: the launcher still has to start the
    // JVM and exit with 0.
    QTest::newRow("without HOME") << QStringList{ QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("HOME") }
                                  << QStringLiteral("home/.config/Launcher/Launcher.vmoptions") << false;
#endif
}

void VmOptionsFileTest::findsTheUsersFile()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, file);
    QFETCH(bool, read);
    QTemporaryDir temporary;
    const QString root = QDir(temporary.path()).canonicalPath();
    QVERIFY(writeFile(QDir(root).filePath(file), "-Dx=user"));
    const QString log = QDir(root).filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    LauncherStart start;
    // Relative values in the rows lead to the written file only from this directory, which is what
    // makes the "ignored" rows mean something.
    start.workingDirectory = root;
    start.environment = fakeJvmEnvironment(log);
    for (const QString &variable : environment) {
        // The split is at the first "=". "HOME=@/home" has it at index 4, which gives the name
        // "HOME" and the value "@/home", with the directory then put in for "@".
        // "XDG_CONFIG_HOME=" inserts an empty value, and a name without "=" gives -1 and is
        // removed.
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        if (equals < 0)
            start.environment.remove(variable);
        else
            start.environment.insert(variable.left(equals),
                                     QString::fromUtf8(withRoot(variable.mid(equals + 1).toUtf8(), root)));
    }

    const LauncherRun run = runStampedLauncher(root, parameters, start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(loggedOptions(log), read ? QByteArrayList{ "-Dx=user" } : QByteArrayList());
}

// Started by another name, through a link on PATH from a directory holding files of that
// name, the launcher reads the files of the executable file's own name and folder.
void VmOptionsFileTest::namedAfterTheExecutableFile()
{
#ifdef Q_OS_WIN
    QSKIP("Qt makes shortcut files for links on Windows");
#else
    QTemporaryDir temporary;
    const QDir root(QDir(temporary.path()).canonicalPath());
    // One directory each for the executable, for the link to it and for the working directory, so
    // that a lookup in the wrong one cannot succeed by chance.
    QVERIFY(root.mkpath(QStringLiteral("app")) && root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("cwd")));
    const QString log = root.filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    const QString launcher = root.filePath(QStringLiteral("app/Launcher"));
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));
    // A relative target is resolved from the link's own directory, so from "bin" it leads to
    // "app/Launcher".
    QVERIFY(QFile::link(QStringLiteral("../app/Launcher"), root.filePath(QStringLiteral("bin/Other"))));
    QVERIFY(writeFile(root.filePath(QStringLiteral("app/Launcher.vmoptions")), "-Dx=folder"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("config/Launcher/Launcher.vmoptions")), "-Dx=user"));
    // Each of these would be found by a different mistake: using the link's folder and name, the
    // working directory with either name, or the link's name below the user's settings. Reading
    // one puts "-Dx=planted" in the log.
    for (const char *planted : { "bin/Other.vmoptions", "cwd/Other.vmoptions", "cwd/Launcher.vmoptions",
                                 "config/Other/Other.vmoptions" })
        QVERIFY(writeFile(root.filePath(QLatin1String(planted)), "-Dx=planted"));
    LauncherStart start;
    start.workingDirectory = root.filePath(QStringLiteral("cwd"));
    // A bare name, as a shell passes it for a program found on PATH. It tells neither the folder
    // nor the name of the executable file.
    start.argv0 = "Other";
    start.environment = fakeJvmEnvironment(log);
    start.environment.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")));
    start.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));

    // Started through the link with runLauncher(), because the stamped launcher is already in
    // place under "app".
    const LauncherRun run = runLauncher(root.filePath(QStringLiteral("bin/Other")), start);

    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(loggedOptions(log), QByteArrayList({ "-Dx=folder", "-Dx=user" }));
#endif
}

// An empty message stands for a file that is accepted. The others are the second line of the
// launcher's error output; the first names the file.
void VmOptionsFileTest::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("standardError");

    QTest::newRow("a directory") << QStringLiteral("directory") << QByteArray("It is not a file.\n");
    QTest::newRow("a file over 1 MiB") << QStringLiteral("huge") << QByteArray("It is larger than 1 MiB.\n");
    QTest::newRow("a file of exactly 1 MiB of comment lines") << QStringLiteral("1 MiB") << QByteArray();
#ifdef Q_OS_UNIX
    // Opened for reading as a file, a FIFO would keep the launcher waiting for a writer.
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QByteArray("It is not a file.\n");
    // A kind that starts with a slash is the target of a link put in the options file's place. The
    // refusal is for what the link leads to.
    QTest::newRow("a link to a device that never ends") << QStringLiteral("/dev/zero") << QByteArray("It is not a file.\n");
    // The process's own memory: a file that opens, but whose first bytes cannot be read.
    QTest::newRow("a file whose reading fails")
            << QStringLiteral("/proc/self/mem") << QByteArray("It cannot be read: Input/output error\n");
#endif
}

void VmOptionsFileTest::refusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, standardError);
    QTemporaryDir temporary;
    const QString root = QDir(temporary.path()).canonicalPath();
    const QString path = folderFile(root);
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("huge")) {
        // 1048577 line ends would parse as nothing but blank lines, so the size is the only ground
        // for refusing this file.
        QVERIFY(writeFile(path, QByteArray(1024 * 1024 + 1, '\n')));
    } else if (kind == QLatin1String("1 MiB")) {
        QByteArray lines;
        // Each round adds 1023 "#" and a line end, 1024 bytes, so the loop stops after 1024 rounds
        // at exactly 1048576 bytes. The lines stay far below the limit of 32 KiB for one line.
        while (lines.size() < 1024 * 1024)
            lines += QByteArray(1023, '#') + '\n';
        QVERIFY(writeFile(path, lines));
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else {
        // What is left are the rows whose kind is a path.
        QVERIFY(QFile::link(kind, path));
#endif
    }
    const QString log = QDir(root).filePath(QStringLiteral("jvm.log"));
    QCborMap parameters = fixtureParameters(fakeJavaHome(), QStringLiteral("a.b.Main"));
    parameters.remove(qint64(ClassPath));
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log);
    // A launcher that waited on the FIFO or read the device without end should fail its row, not
    // hold up the whole test run.
    start.timeoutMs = 20000;

    const LauncherRun run = runStampedLauncher(root, parameters, start);

    // The accepted file has only comments, so a normal start is all there is to check.
    if (standardError.isEmpty()) {
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.exitCode, 0);
        return;
    }
    // The first line carries no line number, unlike the messages about a bad line: here the file
    // is refused as a whole, before any line is looked at.
    QCOMPARE(run.standardError,
             childLines("Unable to use JVM options file " + QDir::toNativeSeparators(path).toUtf8() + '\n'
                        + standardError));
    QCOMPARE(run.exitCode, failureExitCode());
    // The JVM is never asked to start.
    QVERIFY(!readFile(log).contains("GetDefaultJavaVMInitArgs"));
}

// The real JVM shows what the order of the options is for: of several -Xmx, or several -D for one
// property, the last one counts. The expected output therefore holds just the value of the last
// source that was read.
void VmOptionsFileTest::runsOnTheRealJvm_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QCborValue>("userOptions");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("unreadable");           // the folder's file
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");  // "@" for the launcher's directory

    // The stamp gives a heap of 32 MiB and x=stamp; each file, and the command line, another.
    const QByteArray folder = "-Xmx48m\n-Dx=folder\n";
    const QByteArray user = "-Xmx64m\n-Dx=user\n";
    const QCborValue unwritten;
    // Heap sizes are printed in bytes: 32 MiB is 32 * 1048576 = 33554432. In the same way 48 gives
    // 50331648, 64 gives 67108864 and 80 gives 83886080.
    const QByteArray stamped = "MaxHeapSize=33554432\nx=stamp\n";
    const QByteArray fromFolder = "MaxHeapSize=50331648\nx=folder\n";
    const QByteArray fromUser = "MaxHeapSize=67108864\nx=user\n";
    QTest::newRow("no file: the stamp's") << QByteArray() << QByteArray() << unwritten << QStringList() << false
                                          << stamped << QByteArray();
    QTest::newRow("the folder's file over the stamp")
            << folder << QByteArray() << unwritten << QStringList() << false << fromFolder << QByteArray();
    QTest::newRow("the user's file over the stamp")
            << QByteArray() << user << unwritten << QStringList() << false << fromUser << QByteArray();
    QTest::newRow("the user's file over the folder's")
            << folder << user << unwritten << QStringList() << false << fromUser << QByteArray();
    QTest::newRow("the command line over both")
            << folder << user << unwritten << texts({ "-Xmx80m", "-Dx=routed" }) << false
            << QByteArray("MaxHeapSize=83886080\nx=routed\n") << QByteArray();
    // Written quite differently, this file must have the same effect as the plain one in "folder".
    QTest::newRow("comments, blank lines, CR LF and a byte order mark")
            << QByteArray("\xEF\xBB\xBF# more heap\r\n\r\n  -Xmx48m  \r\n\t# and x\r\n-Dx=folder\r\n") << QByteArray()
            << unwritten << QStringList() << false << fromFolder << QByteArray();
    // The file sets no heap, so the stamp's 32 MiB stays while x is replaced: options are
    // overridden one by one, not source by source.
    QTest::newRow("$APPDIR and ${NAME}")
            << QByteArray("-Dx=$APPDIR/${FIXTURE_VALUE}") << QByteArray() << unwritten << QStringList() << false
            << QByteArray("MaxHeapSize=33554432\nx=@/from the environment\n") << QByteArray();
    QTest::newRow("UserOptions off, both files there: neither read")
            << folder << user << QCborValue(false) << QStringList() << false << stamped << QByteArray();

    // A good file in the launcher's folder does not make up for a bad one of the user's. The
    // launcher stops, the program prints nothing, and the message names the file at fault.
    QTest::newRow("an unset variable in the user's file")
            << folder << QByteArray("-Xmx64m\n-Dx=${FIXTURE_UNSET}\n") << unwritten << QStringList() << false
            << QByteArray()
            << QByteArray("Unable to use JVM options file @/config/Launcher/Launcher.vmoptions, line 2\n"
                          "The environment variable FIXTURE_UNSET is not set.\n");
    QTest::newRow("not UTF-8") << QByteArray("-Xmx48m\n-Dx=caf\xE9\n") << user << unwritten << QStringList() << false
                               << QByteArray()
                               << QByteArray("Unable to use JVM options file @/Launcher.vmoptions, line 2\n"
                                             "The line is not valid UTF-8.\n");
    QTest::newRow("a zero character") << QByteArray("-Xmx48m\n\n-Dx=a\0b\n", 17) << user << unwritten
                                      << QStringList() << false << QByteArray()
                                      << QByteArray("Unable to use JVM options file @/Launcher.vmoptions, line 3\n"
                                                    "The line holds a zero character.\n");
    // The four characters "-Dx=" take the line to 32772 bytes, over the limit of 32768.
    QTest::newRow("a line over 32 KiB") << "-Dx=" + QByteArray(32 * 1024, 'a') << user << unwritten
                                        << QStringList() << false << QByteArray()
                                        << QByteArray("Unable to use JVM options file @/Launcher.vmoptions, line 1\n"
                                                      "The line is longer than 32 KiB.\n");
    // The reading fails before there are lines to count, so the message has no line number and
    // gives the system's reason instead.
    QTest::newRow("an unreadable file") << folder << user << unwritten << QStringList() << true << QByteArray()
                                        << QByteArray("Unable to use JVM options file @/Launcher.vmoptions\n"
                                                      "It cannot be read: Permission denied\n");
}

void VmOptionsFileTest::runsOnTheRealJvm()
{
    REQUIRE_REAL_JVM();
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, user);
    QFETCH(QCborValue, userOptions);
    QFETCH(QStringList, arguments);
    QFETCH(bool, unreadable);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);
    QTemporaryDir temporary;
    const QString root = QDir(temporary.path()).canonicalPath();
    QVERIFY(writeOptionsFile(folderFile(root), folder));
    QVERIFY(writeOptionsFile(userFile(QDir(root).filePath(QStringLiteral("config"))), user));
    // The class path is kept here, unlike in the tests on the test double, because a real JVM has
    // to load the class it is told to run.
    QCborMap parameters = fixtureParameters(realJavaHome(), QStringLiteral("fixture.PrintOptionEffects"));
    parameters.insert(qint64(JvmOptions), byteArrayArray({ "-Xmx32m", "-Dx=stamp" }));
    // "-Xmx" is needed besides "-D" for the row whose command line sets the heap; only arguments
    // with a listed prefix are meant for the JVM.
    parameters.insert(qint64(JvmArgumentPrefixes), textArray(texts({ "-D", "-Xmx" })));
    const QString launcher = QDir(root).filePath(QStringLiteral("Launcher"));
    // Written and started in separate steps, since the program that is run may turn out to be
    // setpriv with the launcher as its argument.
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(withUserOptions(parameters, userOptions))));
    LauncherStart start;
    start.arguments = arguments;
    start.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(root).filePath(QStringLiteral("config")));
    start.environment.insert(QStringLiteral("FIXTURE_VALUE"), QStringLiteral("from the environment"));
    // The row about the unset variable must fail even where the tests themselves were started with
    // such a variable.
    start.environment.remove(QStringLiteral("FIXTURE_UNSET"));
    // The JVM takes these too, and would add its own options to the ones under test.
    start.environment.remove(QStringLiteral("JAVA_TOOL_OPTIONS"));
    start.environment.remove(QStringLiteral("_JAVA_OPTIONS"));
    QString program = launcher;
#ifdef Q_OS_UNIX
    if (unreadable) {
        // No permissions at all, not even for the owner. The temporary directory can still be
        // cleaned up, as removing a file takes write access to its directory, not to the file.
        QVERIFY(QFile::setPermissions(folderFile(root), QFileDevice::Permissions()));
        // Root reads any file: the launcher runs as nobody, who must reach it and its folder.
        if (geteuid() == 0) {
            program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (program.isEmpty())
                QSKIP("running as root, and no setpriv to run the launcher as nobody with");
            // Qt writes permissions as hexadecimal digits for owner, current user, group and
            // others, so 0x7755 is rwxr-xr-x. A temporary directory is open to its owner alone,
            // and without this step nobody could not even start the launcher in it.
            QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions(0x7755)));
            // setpriv changes the user and group, drops the supplementary groups and then runs the
            // launcher in its place. The row's arguments come after the launcher's path, so they
            // reach the launcher and not setpriv.
            start.arguments = QStringList{ QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                           QStringLiteral("--clear-groups"), launcher } + arguments;
        }
    }
#else
    if (unreadable)
        QSKIP("makes a file unreadable with Unix permissions");
#endif

    const LauncherRun run = runLauncher(program, start);

    // The messages are compared whole, with the test's directory put in for "@", so a wrong path
    // or line number fails as well.
    QCOMPARE(run.standardError, withRoot(standardError, root));
    QCOMPARE(run.standardOutput, withRoot(standardOutput, root));
    // A row that expects a message also expects the launcher's failure code, so the exit code
    // needs no column of its own.
    QCOMPARE(run.exitCode, standardError.isEmpty() ? 0 : failureExitCode());
}

// The generated main() creates no application object. As the class is defined in a source file and
// uses Q_OBJECT, the output of moc is included after it.
QTEST_APPLESS_MAIN(VmOptionsFileTest)
#include "tst_vmoptionsfile.moc"
