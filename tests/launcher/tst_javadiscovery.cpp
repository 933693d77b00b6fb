/*
 * Tests the search for an installed Java, from registry values held in memory and environment
 * variables, over fake javas whose starts are logged, up to runs of whole launchers. A search test
 * makes a SearchFixture, writes fake javas and their homes below it, sets the variables, runs the
 * search and compares the home found. Many also compare the programs started, since the same home
 * can come from a registry value, a release file or a probe, and the log tells these apart. The
 * variables have to be set before the search is called, because the fixture copies them at that
 * moment. The launcher tests stamp parameters into an executable, run it in a prepared environment
 * and compare its output and exit code.
 */
#include "fakejava.h"
#include "javadiscovery.h"
#include "javaregistry.h"
#include "jvmfixture.h"
#include "launcherfixture.h"
#include "libraryimage.h"
#include "runtimeparameters.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <signal.h>
#endif

using namespace ParameterBlock;
using namespace Qt::StringLiterals;

// The end-to-end runs use this machine's OpenJDK, a Linux build.
#ifdef Q_OS_WIN
#define REQUIRE_OPENJDK() QSKIP("the end-to-end runs use the Linux OpenJDK")
#else
// The do/while makes the macro one statement that takes a semicolon. QSKIP returns from the
// function it is expanded in, so this belongs in the body of a test itself: in a helper it would
// leave only the helper. It may name openJdkHome before that is declared, as the name is looked up
// where the macro is used.
#define REQUIRE_OPENJDK()                         \
    do {                                          \
        if (!QFileInfo::exists(openJdkHome))      \
            QSKIP("OpenJDK 17 is not installed"); \
    } while (false)
#endif

// Also the expected text in the end-to-end tests, which compare it with the java.home that the
// running JVM prints. It therefore has to be the path as the JVM reports it, not a link leading
// there.
static const QString openJdkHome = u"/usr/lib/jvm/java-17-openjdk-amd64"_s;
// The java launcher's file name, for the paths of the fixtures: java.exe on Windows.
static const QString java = javaLauncherFileName();
// The variables the search reads, which the launcher runs of the tests take out of the
// environment they are given.
static const char *const searchVariables[] = { "JAVADIR",  "JAVAHOME", "JDK_HOME",
                                               "JAVA_HOME", "JAVA_DIR", "PATH" };

// A registry held in memory: there is none on this machine, and the real one of a Windows
// machine cannot be filled by a test. Entries are "full value path=text", the full path being
// the key path, the subkey (left out for a value of the key itself) and the value name; the
// subkeys of a key are the names that follow its path with more after them, in name order.
// Each key path asked about is recorded once, in the order of the first question.
static RegistryReader registryOver(const QStringList &entries, QStringList *askedKeys = nullptr)
{
    // The map keeps the full paths sorted, and that order is what gives the third function its
    // subkeys in name order. A path that is listed twice keeps the later text.
    QMap<QString, QString> values;
    for (const QString &entry : entries) {
        // The split is at the first equals sign, so the text may contain more of them but the path
        // may not.
        const qsizetype equals = entry.indexOf(u'=');
        values.insert(entry.left(equals), entry.mid(equals + 1));
    }
    // Shared by the three functions below. It holds the caller's list by pointer, so that list
    // must live as long as the reader is used; the values are copied into each function and need
    // no such care.
    const auto ask = [askedKeys](const QString &keyPath) {
        if (askedKeys && !askedKeys->contains(keyPath))
            askedKeys->append(keyPath);
    };
    return { [values, ask](const QString &keyPath, const QString &subkey, const QString &name) {
                 ask(keyPath);
                 // With key path K, subkey 17 and name JavaHome this reads K\17\JavaHome; with an
                 // empty subkey it reads K\JavaHome. A path that is not in the map gives a null
                 // string.
                 const QString key = subkey.isEmpty() ? keyPath : keyPath + u'\\' + subkey;
                 return values.value(key + u'\\' + name);
             },
             [values, ask](const QString &keyPath, const QString &name) {
                 ask(keyPath);
                 // Asks for the entry and not for its text, so an entry with nothing after its
                 // equals sign still counts as present, although the function above returns an
                 // empty string for it.
                 return values.contains(keyPath + u'\\' + name);
             },
             [values, ask](const QString &keyPath) {
                 ask(keyPath);
                 const QString prefix = keyPath + u'\\';
                 QStringList subkeys;
                 // For key K the prefix is K\. The path K\17\JavaHome has its next backslash after
                 // 17, so the subkey is 17. A value of the key itself, such as K\CurrentVersion,
                 // has no further backslash: end is -1 and the entry is dropped. The backslash in
                 // the prefix keeps a key whose name merely begins like K from matching. A subkey
                 // with several values is listed once.
                 for (auto it = values.keyBegin(); it != values.keyEnd(); ++it) {
                     const qsizetype end = it->indexOf(u'\\', prefix.size());
                     const QString subkey = it->mid(prefix.size(), end - prefix.size());
                     if (it->startsWith(prefix) && end > prefix.size() && !subkeys.contains(subkey))
                         subkeys.append(subkey);
                 }
                 return subkeys;
             } };
}

// An absolute path of this OS: C:\name on Windows, /name elsewhere. The search takes no
// relative home from the registry or a variable.
static QString rootPath(const QString &name)
{
#ifdef Q_OS_WIN
    return u"C:\\"_s + name;
#else
    return u'/' + name;
#endif
}

// Entries "NAME=value"; a name that is not listed is unset.
static EnvironmentReader environmentOf(const QByteArrayList &entries)
{
    // The list is copied into the reader, so it may outlive the caller's list.
    return [entries](const char *name) {
        // The equals sign is part of what is compared, so JAVA_HOME is not answered by a longer
        // name that starts the same. The first matching entry wins. A name with nothing after the
        // sign gives an empty value, while an unlisted one gives the null array below.
        const QByteArray prefix = QByteArray(name) + '=';
        for (const QByteArray &entry : entries) {
            if (entry.startsWith(prefix))
                return entry.mid(prefix.size());
        }
        return QByteArray();
    };
}

// What a search test sets up: a temporary directory for the fake javas and their homes, the log
// the fakes record their starts in, and the variables that the search is given in place of
// this process's environment (the rest unset). A test that enters the directory, or another,
// as the current one is back where it was when the fixture goes.
struct SearchFixture : QTemporaryDir
{
    // The base class is constructed before this member, so the directory's path is known here. The
    // file is not created: without any start there is no log, which startsIn() reads as an empty
    // list.
    const QString log = filePath(u"starts.log"_s);
    // Name to value. What is not in here is unset for the search, whatever the machine running the
    // test has.
    QMap<QByteArray, QByteArray> variables;
    // Empty as long as the test has not changed the current directory.
    QString previousDirectory;

    // Runs before the base class's destructor removes the directory. Windows does not remove a
    // directory that is a process's current one, and later tests need a current directory that
    // exists.
    ~SearchFixture()
    {
        if (!previousDirectory.isEmpty())
            QDir::setCurrent(previousDirectory);
    }

    bool enterAsCurrentDirectory(const QString &directory)
    {
        // Only the first call remembers where the test came from. If a second call did so too, the
        // destructor would go back to a directory of the test instead of the original one.
        if (previousDirectory.isEmpty())
            previousDirectory = QDir::currentPath();
        return QDir::setCurrent(directory);
    }

    // Copies the variables as they stand at this call; a reader already made does not see later
    // changes to them.
    EnvironmentReader environment() const
    {
        QByteArrayList entries;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            entries.append(it.key() + '=' + it.value());
        return environmentOf(entries);
    }

    // Builds the environment reader anew for each call, so a test has to fill `variables` first.
    // The default time limit is long enough that a slow start of a fake java on a loaded machine
    // does not look like a hanging one.
    InstalledJavaSearch search(const RegistryReader &registry, qint64 minimumVersion,
                               int probeTimeoutMs = 30000) const
    {
        return searchInstalledJavaHome(registry, environment(), minimumVersion, probeTimeoutMs);
    }

    // The programs in the log in the order of their starts, a program started twice being listed
    // twice. That is how a test sees a java probed again.
    QStringList started() const;
};

// The lines of a java's property report as far as the probe matters, set among other properties
// that the reader must pass over. An empty argument leaves its whole line out, which stands for a
// java that does not report the property. So propertyLines("/j", "") has a java.home line and no
// version line. The last line has no line end.
static QByteArray propertyLines(const QByteArray &javaHome, const QByteArray &version)
{
    QByteArray lines = "Property settings:\n    file.encoding = UTF-8\n";
    if (!javaHome.isEmpty())
        lines += "    java.home = " + javaHome + '\n';
    if (!version.isEmpty())
        lines += "    java.specification.version = " + version + '\n';
    return lines + "    user.dir = /tmp";
}

// One line of the log that the fake javas write: the process id, a space, and the path of the
// program.
struct Start
{
    qint64 pid = 0;
    QString program;
};

// A log that cannot be opened is no error here: no fake java has been started yet, and
// hangingJavaDiesWithTheLauncher() calls this repeatedly until one has.
static QList<Start> startsIn(const QString &startsLog)
{
    QFile log(startsLog);
    QList<Start> starts;
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    const QByteArrayList lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Splitting at the first space keeps spaces within the path: "4711 /tmp/a b/java" gives
        // the id 4711 and the program "/tmp/a b/java". The empty piece after the last line end has
        // no space and is dropped.
        const qsizetype space = line.indexOf(' ');
        // The path is brought to forward slashes, since the tests compare it with paths that
        // QTemporaryDir and QDir build, which use them on Windows too.
        if (space > 0)
            starts.append({ line.left(space).toLongLong(),
                            QDir::fromNativeSeparators(QFile::decodeName(line.mid(space + 1))) });
    }
    return starts;
}

static QStringList programsStarted(const QString &startsLog)
{
    QStringList programs;
    const QList<Start> starts = startsIn(startsLog);
    for (const Start &start : starts)
        programs.append(start.program);
    return programs;
}

QStringList SearchFixture::started() const
{
    return programsStarted(log);
}

// Makes the directory `name` below the test's own for a fake java to report as its java.home
// (only an existing directory is a Java home), and returns the path as that java reports it.
static QByteArray madeHome(const QTemporaryDir &work, const QString &name)
{
    const QString path = work.filePath(name);
    // mkpath() also succeeds for a directory that exists already. If the directory cannot be made,
    // the fake java gets a text that is no absolute path, so the search does not accept it and the
    // test fails on its result.
    return QDir().mkpath(path) ? QFile::encodeName(path) : QByteArray("(not made)");
}

// Makes an empty file with the directories above it. The tests use it for a java that is there but
// cannot run, so a test that passes with such a file shows that the file's presence was enough, or
// that it was rightly not started.
static bool makeFile(const QString &path, QFile::Permissions permissions)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    // Set after writing, because a file that is read-only from the start could not be opened for
    // writing above.
    return file.setPermissions(permissions);
}

// Each test builds what it needs in its own fixture and the class has no data members, so the
// tests do not depend on one another's order. A function ending in _data fills the rows for the
// test of the same name, which Qt Test then runs once per row.
class JavaDiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void registryKeysAskedInOrder();
    void registryResult_data();
    void registryResult();
    void registryVersion_data();
    void registryVersion();
    void candidateList_data();
    void candidateList();
    void probeOutput_data();
    void probeOutput();
    void probeOutputInPieces_data();
    void probeOutputInPieces();
    void probeAcceptance_data();
    void probeAcceptance();
    void programForCandidates_data();
    void programForCandidates();
    void javaInWorkingDirectoryNotStarted_data();
    void javaInWorkingDirectoryNotStarted();
    void minimumVersion_data();
    void minimumVersion();
    void registryResultAgainstProbes_data();
    void registryResultAgainstProbes();
    void emptyRegistryResultIsNoHome();
    void probeWithoutAJavaHomeIsNotAccepted_data();
    void probeWithoutAJavaHomeIsNotAccepted();
    void javaHomeDecodedAsUtf8();
    void hangingJavaKilled();
    void hangingJavaDiesWithTheLauncher_data();
    void hangingJavaDiesWithTheLauncher();
    void probeText_data();
    void probeText();
    void javaHomeInTheSystemCodePage();
    void releaseVersion_data();
    void releaseVersion();
    void releaseFileInPlaceOfAProbe_data();
    void releaseFileInPlaceOfAProbe();
    void anotherProcessorPassedOver_data();
    void anotherProcessorPassedOver();
    void vendorKeysRead_data();
    void vendorKeysRead();
    void vendorKeysLast_data();
    void vendorKeysLast();
    void foundList_data();
    void foundList();
    void turnedDownJavas();
    void launcherSaysWhatJavaItNeeds_data();
    void launcherSaysWhatJavaItNeeds();
    void launcherPassesOverAJavaForAnotherProcessor();
    void launcherChecksTheRunningJvmsVersion_data();
    void launcherChecksTheRunningJvmsVersion();
    void childStartsCounted();
    void eachJavaProbedOnce_data();
    void eachJavaProbedOnce();
    void launcherRunsOnInstalledJava();
    void launcherWithoutJavaOfTheVersion();
};

void JavaDiscoveryTest::registryKeysAskedInOrder()
{
    // With an empty registry nothing ends the search, so the list shows all the keys it asks
    // about. Several questions about one key are recorded once, hence eight entries and not one
    // per value read.
    QStringList asked;
    QCOMPARE(registryJava(registryOver({}, &asked), 17).home, QString());
    // The order is the order of preference: the machine's keys before the user's, and under both
    // the two runtime keys before the two development kit keys.
    const QStringList expected = {
        u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\Java Runtime Environment"_s,
        u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JRE"_s,
        u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\Java Development Kit"_s,
        u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JDK"_s,
        u"HKEY_CURRENT_USER\\Software\\JavaSoft\\Java Runtime Environment"_s,
        u"HKEY_CURRENT_USER\\Software\\JavaSoft\\JRE"_s,
        u"HKEY_CURRENT_USER\\Software\\JavaSoft\\Java Development Kit"_s,
        u"HKEY_CURRENT_USER\\Software\\JavaSoft\\JDK"_s,
    };
    QCOMPARE(asked, expected);

    // A hit on the third key leaves the later ones unopened.
    asked.clear();
    // The hit lies under the third key, index 2, so exactly the first three keys may have been
    // asked about.
    const QString hit = expected.at(2) + u"\\17\\JavaHome="_s + rootPath(u"jdk-17"_s);
    QCOMPARE(registryJava(registryOver({ hit }, &asked), 17).home, rootPath(u"jdk-17"_s));
    QCOMPARE(asked, expected.mid(0, 3));
}

// An empty expected home means that the registry has no answer. The rows list entries in whatever
// order suits them: they end up in a map, so the order of entries has no influence and what wins
// is decided by the order of the questions alone.
void JavaDiscoveryTest::registryResult_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<QString>("expected");

    const QString machine = u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\"_s;
    const QString user = u"HKEY_CURRENT_USER\\Software\\JavaSoft\\"_s;
    const QString jdk17 = rootPath(u"jdk-17"_s);
    QTest::newRow("nothing recorded") << QStringList() << qint64(17) << QString();
    QTest::newRow("subkey of the minimum version")
            << QStringList{ machine + u"JDK\\17\\JavaHome="_s + jdk17 } << qint64(17) << jdk17;
    // Minimum 0, which asks for any Java, is looked up like other minimums, as a subkey named 0.
    QTest::newRow("subkey 0 for minimum 0")
            << QStringList{ user + u"JRE\\0\\JavaHome="_s + rootPath(u"jre"_s) } << qint64(0)
            << rootPath(u"jre"_s);
    // A minimum cut to 32 bits would look for another subkey: 9876543210 less twice 4294967296 is
    // 1286608618. The home is found only if the number keeps its 64 bits until it is written into
    // the key path.
    QTest::newRow("subkey of a 64-bit minimum")
            << QStringList{ user + u"JRE\\9876543210\\JavaHome="_s + rootPath(u"far"_s) }
            << qint64(9876543210) << rootPath(u"far"_s);
    // Only the subkey named after the minimum and the one that CurrentVersion names are looked at.
    // With neither there, another version that is installed is not noticed.
    QTest::newRow("subkey of another version is not read")
            << QStringList{ machine + u"JDK\\11\\JavaHome="_s + rootPath(u"jdk-11"_s) } << qint64(17)
            << QString();
    // A JRE 8 installer leaves CurrentVersion "1.8": it must not stand for a Java 17.
    QTest::newRow("CurrentVersion below the minimum gives nothing")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome="_s + rootPath(u"jre8"_s) }
            << qint64(17) << QString();
    // The machine's 1.8 counts as 8, which is below 17, so that key has no answer and the user's
    // key is asked. There CurrentVersion is 21, which is high enough, and the home is read from
    // the subkey of that name.
    QTest::newRow("CurrentVersion below the minimum: the search goes on")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome="_s + rootPath(u"jre8"_s),
                            user + u"JDK\\CurrentVersion=21"_s,
                            user + u"JDK\\21\\JavaHome="_s + rootPath(u"jdk21"_s) }
            << qint64(17) << rootPath(u"jdk21"_s);
    QTest::newRow("CurrentVersion 1.8 meets minimum 8")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome="_s + rootPath(u"jre8"_s) }
            << qint64(8) << rootPath(u"jre8"_s);
    // The number compared with the minimum is 17, but the subkey opened is the full text, 17.0.2.
    // A subkey named after the number alone would not be found here.
    QTest::newRow("CurrentVersion 17.0.2 meets minimum 17")
            << QStringList{ machine + u"JDK\\CurrentVersion=17.0.2"_s,
                            machine + u"JDK\\17.0.2\\JavaHome="_s + jdk17 }
            << qint64(17) << jdk17;
    // Even minimum 0 does not let this in: a text that does not start with a number counts as
    // version -1, see registryVersion_data().
    QTest::newRow("CurrentVersion that is no version gives nothing")
            << QStringList{ machine + u"JDK\\CurrentVersion=latest"_s,
                            machine + u"JDK\\latest\\JavaHome="_s + rootPath(u"latest"_s) }
            << qint64(0) << QString();
    // The minimum's own subkey has a home, so the too old CurrentVersion of the same key does not
    // matter.
    QTest::newRow("minimum subkey before CurrentVersion")
            << QStringList{ machine + u"JRE\\17\\JavaHome="_s + rootPath(u"jre17"_s),
                            machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome="_s + rootPath(u"jre8"_s) }
            << qint64(17) << rootPath(u"jre17"_s);
    QTest::newRow("CurrentVersion naming no home goes on")
            << QStringList{ machine + u"JRE\\CurrentVersion=9"_s,
                            user + u"JDK\\17\\JavaHome="_s + rootPath(u"user-jdk"_s) }
            << qint64(17) << rootPath(u"user-jdk"_s);
    QTest::newRow("machine JRE before user JDK")
            << QStringList{ user + u"JDK\\17\\JavaHome="_s + rootPath(u"user-jdk"_s),
                            machine + u"JRE\\17\\JavaHome="_s + rootPath(u"machine-jre"_s) }
            << qint64(17) << rootPath(u"machine-jre"_s);
    // Both keys hold a usable home. Java Runtime Environment is asked before JDK under the same
    // root, so its home is the answer.
    QTest::newRow("first product key wins")
            << QStringList{ machine + u"JDK\\21\\JavaHome="_s + rootPath(u"jdk"_s),
                            machine + u"Java Runtime Environment\\21\\JavaHome="_s + rootPath(u"jre"_s) }
            << qint64(21) << rootPath(u"jre"_s);

    // Values as people write them.
    QTest::newRow("JavaHome in quotes")
            << QStringList{ machine + u"JDK\\17\\JavaHome=\""_s + jdk17 + u'"' } << qint64(17) << jdk17;
    // The text after the equals sign is two spaces, the quoted path, a space, the separator and
    // another space. White space, separator and quotes all have to come off before the path is
    // looked at, or it would not be absolute.
    QTest::newRow("JavaHome with spaces around and a trailing path-list separator")
            << QStringList{ machine + u"JDK\\17\\JavaHome=  \""_s + jdk17 + u"\" "_s
                            + QLatin1Char(QDir::listSeparator().toLatin1()) + u' ' }
            << qint64(17) << jdk17;
    // Without its quotes the value is empty and counts as not recorded, so the search goes on to
    // the user's key.
    QTest::newRow("JavaHome of quotes only is none")
            << QStringList{ machine + u"JDK\\17\\JavaHome=\"\""_s,
                            user + u"JDK\\17\\JavaHome="_s + rootPath(u"user-jdk"_s) }
            << qint64(17) << rootPath(u"user-jdk"_s);
    // A relative home would name a place below wherever the user stands.
    QTest::newRow("relative JavaHome is none: the next key answers")
            << QStringList{ machine + u"JDK\\17\\JavaHome=jdk-17"_s,
                            user + u"JDK\\17\\JavaHome="_s + rootPath(u"user-jdk"_s) }
            << qint64(17) << rootPath(u"user-jdk"_s);
    // An unusable home under subkey 17 does not end the work on its key: CurrentVersion is still
    // consulted, 17.0.1 counts as 17, and the home is taken from that subkey.
    QTest::newRow("relative JavaHome is none: the key's CurrentVersion answers")
            << QStringList{ machine + u"JDK\\17\\JavaHome=.\\jdk"_s,
                            machine + u"JDK\\CurrentVersion=17.0.1"_s,
                            machine + u"JDK\\17.0.1\\JavaHome="_s + jdk17 }
            << qint64(17) << jdk17;
    // The home reached through CurrentVersion is held to the same rule as that of the minimum's
    // subkey, and the quotes do not hide that it is relative.
    QTest::newRow("relative JavaHome that CurrentVersion names is none")
            << QStringList{ machine + u"JDK\\CurrentVersion=17.0.1"_s,
                            machine + u"JDK\\17.0.1\\JavaHome=\"jdk\""_s }
            << qint64(17) << QString();
#ifdef Q_OS_WIN
    QTest::newRow("C:jdk, relative to drive C's current directory, is none")
            << QStringList{ machine + u"JDK\\17\\JavaHome=C:jdk"_s } << qint64(17) << QString();
#endif
}

void JavaDiscoveryTest::registryResult()
{
    QFETCH(QStringList, entries);
    QFETCH(qint64, minimumVersion);
    QFETCH(QString, expected);
    QCOMPARE(registryJava(registryOver(entries), minimumVersion).home, expected);
}

// The version is the leading number, except after "1." where it is the number that follows:
// 1.8.0_301 gives 8, 17.0.2 gives 17. What comes after that number is ignored, as in 21-ea. -1
// means that the text has no version.
void JavaDiscoveryTest::registryVersion_data()
{
    QTest::addColumn<QString>("subkey");
    QTest::addColumn<qint64>("version");

    QTest::newRow("1.8") << u"1.8"_s << qint64(8);
    QTest::newRow("1.8.0_301") << u"1.8.0_301"_s << qint64(8);
    QTest::newRow("17") << u"17"_s << qint64(17);
    QTest::newRow("17.0.2") << u"17.0.2"_s << qint64(17);
    QTest::newRow("21-ea") << u"21-ea"_s << qint64(21);
    QTest::newRow("1 alone") << u"1"_s << qint64(1);
    // The dot promises a second number and none follows, so the text is turned down instead of
    // being read as version 1.
    QTest::newRow("1. with nothing after it") << u"1."_s << qint64(-1);
    QTest::newRow("no leading number") << u"v17"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    // Larger than the greatest signed 64-bit number, 9223372036854775807. It has to give -1 and
    // not some number that is left after an overflow, which might meet a minimum.
    QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << qint64(-1);
}

void JavaDiscoveryTest::registryVersion()
{
    QFETCH(QString, subkey);
    QFETCH(qint64, version);
    QCOMPARE(javaVersionNumber(subkey), version);
}

// The list is in the order of the search: for each home variable its bin and its jre/bin, then one
// java per PATH entry, then an empty string. That last one stands for the bare name java, which
// programForCandidate() looks up on PATH. An unset PATH still counts as one empty entry, which
// gives a java directly below the root.
void JavaDiscoveryTest::candidateList_data()
{
    QTest::addColumn<QByteArrayList>("environment");
    QTest::addColumn<QStringList>("expected");

#ifdef Q_OS_WIN
    QTest::newRow("JAVA_HOME and PATH")
            << QByteArrayList{ "JAVA_HOME=C:\\jdk-21", "PATH=C:\\Windows;C:\\tools" }
            << QStringList{ u"C:\\jdk-21\\bin\\java.exe"_s, u"C:\\jdk-21\\jre\\bin\\java.exe"_s,
                            u"C:\\Windows\\java.exe"_s, u"C:\\tools\\java.exe"_s, QString() };
    QTest::newRow("one trailing separator removed")
            << QByteArrayList{ "JAVA_HOME=C:\\jdk-21\\" }
            << QStringList{ u"C:\\jdk-21\\bin\\java.exe"_s, u"C:\\jdk-21\\jre\\bin\\java.exe"_s,
                            u"\\java.exe"_s, QString() };
    QTest::newRow("second trailing separator kept")
            << QByteArrayList{ "JAVA_HOME=C:\\jdk-21\\\\" }
            << QStringList{ u"C:\\jdk-21\\\\bin\\java.exe"_s, u"C:\\jdk-21\\\\jre\\bin\\java.exe"_s,
                            u"\\java.exe"_s, QString() };
    QTest::newRow("nothing set") << QByteArrayList() << QStringList{ u"\\java.exe"_s, QString() };
    QTest::newRow("PATH pieces as they are, relative ones left out")
            << QByteArrayList{ "PATH=;C:\\bin\\;;.;bin;.\\bin;C:bin;\\tools;\\\\server\\java" }
            << QStringList{ u"\\java.exe"_s, u"C:\\bin\\\\java.exe"_s, u"\\java.exe"_s,
                            u"\\tools\\java.exe"_s, u"\\\\server\\java\\java.exe"_s, QString() };
#else
    QTest::newRow("JAVA_HOME and PATH")
            << QByteArrayList{ "JAVA_HOME=/opt/jdk-21", "PATH=/usr/bin:/opt/tools" }
            << QStringList{ u"/opt/jdk-21/bin/java"_s, u"/opt/jdk-21/jre/bin/java"_s,
                            u"/usr/bin/java"_s, u"/opt/tools/java"_s, QString() };
    QTest::newRow("one trailing separator removed")
            << QByteArrayList{ "JAVA_HOME=/opt/jdk-21/" }
            << QStringList{ u"/opt/jdk-21/bin/java"_s, u"/opt/jdk-21/jre/bin/java"_s, u"/java"_s,
                            QString() };
    // Only the last slash goes: /opt/jdk-21// becomes /opt/jdk-21/, and adding /bin/java to it
    // gives the double slash expected here.
    QTest::newRow("second trailing separator kept")
            << QByteArrayList{ "JAVA_HOME=/opt/jdk-21//" }
            << QStringList{ u"/opt/jdk-21//bin/java"_s, u"/opt/jdk-21//jre/bin/java"_s, u"/java"_s,
                            QString() };
    QTest::newRow("nothing set") << QByteArrayList() << QStringList{ u"/java"_s, QString() };
    // The seven pieces are an empty one, /usr/bin/, another empty one, then ".", "bin", "./bin"
    // and "../bin". The last four are relative and dropped; an empty one gives /java, and
    // /usr/bin/ keeps its slash.
    QTest::newRow("PATH pieces as they are, relative ones left out")
            << QByteArrayList{ "PATH=:/usr/bin/::.:bin:./bin:../bin" }
            << QStringList{ u"/java"_s, u"/usr/bin//java"_s, u"/java"_s, QString() };
#endif
    // An empty home variable is like an unset one. An empty PATH gives the same single candidate
    // as an unset one.
    QTest::newRow("empty variables add nothing")
            << QByteArrayList{ "JAVA_HOME=", "PATH=" }
            << QStringList{ pathCandidatePattern().arg(QString()), QString() };

    // Two distinct values in a variable's place, so an order mix-up shows.
    const auto homeCandidates = [](const QString &home) {
        // Builds the expected candidates from the launcher's own patterns, so the rows from here
        // on hold on both systems. What the patterns themselves look like is pinned by the rows
        // above, which spell the paths out.
        QStringList candidates;
        for (const QString &pattern : javaHomeCandidatePatterns())
            candidates.append(pattern.arg(home));
        return candidates;
    };
    // The candidate that remains when PATH is unset; it stands before the closing empty string in
    // the rows without a PATH.
    const QString noPath = pathCandidatePattern().arg(QString());
    const auto variable = [](const char *name, const QString &value) {
        return QByteArray(name) + '=' + value.toLocal8Bit();
    };
    // The variables are listed in the reverse of the expected order, so a search that followed the
    // environment's order instead of its own would give e first and fail.
    QTest::newRow("variables in their order")
            << QByteArrayList{ variable("JAVA_DIR", rootPath(u"e"_s)), variable("JAVA_HOME", rootPath(u"d"_s)),
                               variable("JDK_HOME", rootPath(u"c"_s)), variable("JAVAHOME", rootPath(u"b"_s)),
                               variable("JAVADIR", rootPath(u"a"_s)) }
            << homeCandidates(rootPath(u"a"_s)) + homeCandidates(rootPath(u"b"_s))
                    + homeCandidates(rootPath(u"c"_s)) + homeCandidates(rootPath(u"d"_s))
                    + homeCandidates(rootPath(u"e"_s)) + QStringList{ noPath, QString() };
    // Values are in the encoding of the process's code page, which is UTF-8 here and on
    // Windows, where the launcher's manifest declares it.
    QTest::newRow("values read in the local 8-bit encoding")
            << QByteArrayList{ "JAVA_HOME=" + rootPath(u"j\u00e9"_s).toUtf8(),
                               "PATH=" + rootPath(u"p\u00e9"_s).toUtf8() }
            << homeCandidates(rootPath(u"j\u00e9"_s))
                    + QStringList{ pathCandidatePattern().arg(rootPath(u"p\u00e9"_s)), QString() };

    // Values as people write them: what they name is what counts.
    const QString jdk = rootPath(u"jdk-21"_s);
    const QByteArray separator(1, QDir::listSeparator().toLatin1());
    const QByteArray directory(1, QDir::separator().toLatin1());
    QTest::newRow("value in quotes") << QByteArrayList{ variable("JAVA_HOME", u'"' + jdk + u'"') }
                                     << homeCandidates(jdk) + QStringList{ noPath, QString() };
    QTest::newRow("value with a trailing path-list separator")
            << QByteArrayList{ variable("JAVA_HOME", jdk) + separator }
            << homeCandidates(jdk) + QStringList{ noPath, QString() };
    QTest::newRow("value with white space around it")
            << QByteArrayList{ "JAVA_HOME= \t" + jdk.toLocal8Bit() + "  " }
            << homeCandidates(jdk) + QStringList{ noPath, QString() };
    QTest::newRow("quotes, a separator and white space together")
            << QByteArrayList{ "JAVA_HOME= \"" + jdk.toLocal8Bit() + "\"" + separator + ' ' }
            << homeCandidates(jdk) + QStringList{ noPath, QString() };
    // The order of the steps matters. The directory separator stands inside the quotes, so it is
    // the last character only once the path-list separator and then the quotes are gone. If it
    // were looked for first, it would stay and the candidates would have it twice.
    QTest::newRow("then one trailing directory separator goes")
            << QByteArrayList{ "JAVA_HOME=\"" + jdk.toLocal8Bit() + directory + "\"" + separator }
            << homeCandidates(jdk) + QStringList{ noPath, QString() };
    QTest::newRow("quotes only add nothing") << QByteArrayList{ "JAVA_HOME=\"\"", "JDK_HOME=  " }
                                             << QStringList{ noPath, QString() };
    // A relative home would name a java wherever the user stands.
    QTest::newRow("relative values add nothing")
            << QByteArrayList{ "JAVADIR=jdk", "JAVAHOME=.", "JDK_HOME=\"jdk\"",
                               "JAVA_HOME=.." + directory + "jdk", variable("JAVA_DIR", jdk) }
            << homeCandidates(jdk) + QStringList{ noPath, QString() };
#ifdef Q_OS_WIN
    QTest::newRow("C:jdk, relative to drive C's current directory, adds nothing")
            << QByteArrayList{ "JAVA_HOME=C:jdk", "JAVA_DIR=C:" } << QStringList{ noPath, QString() };
    // The value is absolute only with its backslash; the row above turns down a plain C:. The
    // check for a relative home therefore has to come before the trailing separator is removed,
    // which leaves C: to be put into the patterns.
    QTest::newRow("a drive's root") << QByteArrayList{ "JAVA_HOME=C:\\" }
                                    << homeCandidates(u"C:"_s) + QStringList{ noPath, QString() };
#else
    // Removing the one trailing slash leaves nothing, and the patterns then give /bin/java and
    // /jre/bin/java. The empty rest must not be taken for an unset variable.
    QTest::newRow("the root") << QByteArrayList{ "JAVA_HOME=/" }
                              << homeCandidates(QString()) + QStringList{ noPath, QString() };
#endif
}

void JavaDiscoveryTest::candidateList()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QStringList, expected);
    QCOMPARE(javaCandidates(environmentOf(environment)), expected);
}

// A version of -1 means that none was read. The specification version is a whole number, or "1."
// and a number, with nothing after it; java.home is kept as the bytes that were printed.
void JavaDiscoveryTest::probeOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("javaHome");
    QTest::addColumn<int>("version");

    QTest::newRow("Java 8") << propertyLines("/usr/lib/jvm/jre8", "1.8") << QByteArray("/usr/lib/jvm/jre8")
                            << 8;
    QTest::newRow("Java 21") << propertyLines("/opt/jdk-21", "21") << QByteArray("/opt/jdk-21") << 21;
    // Stricter than the reading of registry and release file versions, where 1.8.0_301 counts as
    // 8: the text 1.8.0 is not in the form of a specification version.
    QTest::newRow("1.8.0 is no version") << propertyLines("/j", "1.8.0") << QByteArray("/j") << -1;
    QTest::newRow("text is no version") << propertyLines("/j", "seventeen") << QByteArray("/j") << -1;
    QTest::newRow("surrounding white space")
            << QByteArray(" \t java.home = /opt/jdk \t\n  java.specification.version = 17  \n")
            << QByteArray("/opt/jdk") << 17;
    QTest::newRow("CRLF line ends")
            << QByteArray("Property settings:\r\n    java.home = C:\\jdk-17\r\n"
                          "    java.specification.version = 17\r\n")
            << QByteArray("C:\\jdk-17") << 17;
    QTest::newRow("later lines replace earlier ones")
            << QByteArray("java.home = /first\njava.specification.version = 11\n"
                          "java.home = /second\njava.specification.version = 17\n")
            << QByteArray("/second") << 17;
    // The last version line counts, whether it is good or bad. An earlier 17 must not survive it.
    QTest::newRow("later bad version replaces a good one")
            << QByteArray("java.specification.version = 17\njava.specification.version = x\n")
            << QByteArray() << -1;
    QTest::newRow("no version line") << propertyLines("/opt/jdk", QByteArray()) << QByteArray("/opt/jdk")
                                     << -1;
    QTest::newRow("no java.home line") << propertyLines(QByteArray(), "17") << QByteArray() << 17;
    // Only white space may stand before a property's name. Text that merely contains the name is
    // no property line.
    QTest::newRow("prefixes only at the start of a line")
            << QByteArray("x java.home = /x\nx java.specification.version = 17\n") << QByteArray()
            << -1;
    // The name has to be followed by a space and an equals sign, so both of these lines are passed
    // over.
    QTest::newRow("no space before the equals sign")
            << QByteArray("java.home= /x\njava.specification.version=17\n") << QByteArray() << -1;
    // Reading the output does not decode it. Which encoding the bytes are in is decided later, by
    // decodeProbeText().
    QTest::newRow("UTF-8 java.home kept as bytes")
            << propertyLines("/opt/j\xc3\xa9", "17") << QByteArray("/opt/j\xc3\xa9") << 17;
    QTest::newRow("no output") << QByteArray() << QByteArray() << -1;
    // The version is only complete when the output ends, so the reader has to take what is left
    // over as a line of its own at that point.
    QTest::newRow("last line without a line end")
            << QByteArray("java.home = /opt/jdk\njava.specification.version = 17") << QByteArray("/opt/jdk")
            << 17;
    // A line longer than any property line is passed over as a whole, and reading goes on.
    QTest::newRow("overlong line passed over")
            << "java.home = /opt/jdk\njava.home = /" + QByteArray(ProbeOutputReader::maximumLineLength, 'x')
                    + "\njava.specification.version = 17\n"
            << QByteArray("/opt/jdk") << 17;
}

void JavaDiscoveryTest::probeOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, javaHome);
    QFETCH(int, version);
    const ProbeResult probe = parseProbeOutput(output);
    QCOMPARE(probe.javaHome, javaHome);
    QCOMPARE(probe.version, version);
}

void JavaDiscoveryTest::probeOutputInPieces_data()
{
    probeOutput_data();
}

// A probe's output arrives in pieces that may end anywhere in a line.
void JavaDiscoveryTest::probeOutputInPieces()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, javaHome);
    QFETCH(int, version);
    // Pieces of one byte end at every place there is, also between a carriage return and its line
    // feed. Pieces of seven end at shifting places within the lines, and 4096 takes the short
    // outputs in one go.
    for (const qsizetype pieceSize : { qsizetype(1), qsizetype(7), qsizetype(4096) }) {
        ProbeOutputReader reader;
        for (qsizetype at = 0; at < output.size(); at += pieceSize)
            readProbeOutput(reader, QByteArrayView(output).sliced(at, qMin(pieceSize, output.size() - at)));
        // Has to follow the last piece: it deals with a last line that had no line end. Without it
        // the row for such a line would miss its version. For empty output the loop above does not
        // run at all and this is the only call.
        finishProbeOutput(reader);
        QCOMPARE(reader.probe.javaHome, javaHome);
        QCOMPARE(reader.probe.version, version);
    }
}

// A version is accepted when it is greater than 0 and not below the minimum. Both conditions are
// needed: -1 is above a minimum of -5 and 0 is not below a minimum of 0, yet neither names a Java.
void JavaDiscoveryTest::probeAcceptance_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("equal to the minimum") << 8 << qint64(8) << true;
    QTest::newRow("below the minimum") << 8 << qint64(11) << false;
    QTest::newRow("any positive version for minimum 0") << 1 << qint64(0) << true;
    QTest::newRow("version 0 never") << 0 << qint64(0) << false;
    QTest::newRow("no version never") << -1 << qint64(-5) << false;
    // The minimum is 2 to the power of 32. Cut to 32 bits it would be 0, and this version, the
    // greatest an int can hold, would be accepted.
    QTest::newRow("minimum beyond 32 bits") << 2147483647 << qint64(4294967296) << false;
}

void JavaDiscoveryTest::probeAcceptance()
{
    QFETCH(int, version);
    QFETCH(qint64, minimumVersion);
    QFETCH(bool, accepted);
    QCOMPARE(acceptsVersion(version, minimumVersion), accepted);
}

void JavaDiscoveryTest::programForCandidates_data()
{
    QTest::addColumn<QString>("candidate");   // relative to the working directory
    QTest::addColumn<QByteArray>("path");     // PATH, with @ for the working directory
    QTest::addColumn<QString>("expected");    // @ for the working directory

    // The working directory holds "java", "dir/java" (a directory), "plain/java" (not
    // executable, where files have that bit), "sub/java" and "tools/java". PATH lists are
    // written with ':' for the separator of this OS.
    QTest::newRow("executable file made absolute") << u"tools/"_s + java << QByteArray("/nowhere")
                                                   << u"@/tools/"_s + java;
    // A candidate with a path stands or falls by itself. PATH has a good java in each of these
    // rows, in tools, and it must not be taken in place of the directory, the unusable file or the
    // missing one.
    QTest::newRow("directory") << u"dir/"_s + java << QByteArray("@/tools") << QString();
#ifndef Q_OS_WIN
    QTest::newRow("file not executable") << u"plain/java"_s << QByteArray("@/tools") << QString();
#endif
    QTest::newRow("missing file") << u"none/"_s + java << QByteArray("@/tools") << QString();
    // The look-up passes over what does not help: a directory that does not exist, one where java
    // is a directory, one where java cannot be executed, until tools has a program.
    QTest::newRow("bare name found on PATH")
            << QString() << QByteArray("/nowhere:@/dir:@/plain:@/tools") << u"@/tools/"_s + java;
    QTest::newRow("bare name not found") << QString() << QByteArray("/nowhere") << QString();
    // The null array stands for a PATH that is unset, which the test tells from an empty one.
    QTest::newRow("bare name unset PATH") << QString() << QByteArray() << QString();
    // The working directory holds a runnable java, and sub does too, so in these three rows a
    // look-up that followed a dot, an empty entry or a relative entry would find one. The empty
    // result shows that none of them is followed.
    QTest::newRow("bare name beside dot in PATH") << QString() << QByteArray(".") << QString();
    QTest::newRow("bare name beside empty PATH entry") << QString() << QByteArray(":") << QString();
    QTest::newRow("bare name beside relative PATH entry") << QString() << QByteArray("sub")
                                                          << QString();
}

void JavaDiscoveryTest::programForCandidates()
{
    QFETCH(QString, candidate);
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);

    SearchFixture work;
    QVERIFY(work.isValid());
    // The java directly in the working directory is a trap: it is not the expected result of any
    // row.
    for (const QString &name : { java, u"sub/"_s + java, u"tools/"_s + java })
        QVERIFY(writeFakeJava(work.filePath(name), work.log, propertyLines("/j", "17")));
    // Makes a directory that has the java launcher's file name.
    QVERIFY(QDir(work.path()).mkpath(u"dir/"_s + java));
#ifndef Q_OS_WIN
    QVERIFY(makeFile(work.filePath(u"plain/java"_s), QFile::ReadOwner | QFile::WriteOwner));
#endif

    // The candidates in the rows are relative, so they mean the fixture's files only while this is
    // the current directory.
    QVERIFY(work.enterAsCurrentDirectory(work.path()));
    // isNull() and not isEmpty(), so that an empty PATH could still be set as such. The colons are
    // replaced before the @, because the directory's path may itself contain a colon on Windows,
    // after the drive letter, and that one has to stay.
    if (!path.isNull())
        work.variables.insert("PATH", path.replace(':', QDir::listSeparator().toLatin1())
                                           .replace('@', QFile::encodeName(work.path())));

    QCOMPARE(programForCandidate(candidate, work.environment()), expected.replace(u'@', work.path()));
}

void JavaDiscoveryTest::javaInWorkingDirectoryNotStarted_data()
{
    QTest::addColumn<QByteArray>("path");  // null: unset

    QTest::newRow("PATH unset") << QByteArray();
    // One separator alone makes two entries, both empty.
    QTest::newRow("empty PATH entries") << QByteArray(1, QDir::listSeparator().toLatin1());
    QTest::newRow("PATH without java") << QByteArray("/nowhere");
}

void JavaDiscoveryTest::javaInWorkingDirectoryNotStarted()
{
    QFETCH(QByteArray, path);
    SearchFixture work;
    QVERIFY(work.isValid());
    QVERIFY(writeFakeJava(work.filePath(javaLauncherFileName()), work.log, propertyLines("/j", "17")));

    QVERIFY(work.enterAsCurrentDirectory(work.path()));
    if (!path.isNull())
        work.variables.insert("PATH", path);

    // The minimum is 0, so the version that the fake would report is no reason to pass it over.
    // Its home /j is made up, though, and an empty result could also come from that; the log
    // compared next is what shows that it was not started.
    QCOMPARE(work.search(registryOver({}), 0, 30000).javaHome, QString());
    QCOMPARE(work.started(), QStringList());
}

void JavaDiscoveryTest::minimumVersion_data()
{
    QTest::addColumn<QByteArray>("firstVersion");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("started");

    // Where the first java is turned down, both are started, in this order. The second reports 11,
    // which meets the minimum of each row, so the search ends with it.
    const QStringList both = { u"first"_s, u"second"_s };
    QTest::newRow("8 accepts 1.8") << QByteArray("1.8") << qint64(8) << u"first-home"_s
                                   << QStringList{ u"first"_s };
    QTest::newRow("11 rejects 1.8") << QByteArray("1.8") << qint64(11) << u"second-home"_s << both;
    QTest::newRow("0 accepts 1") << QByteArray("1") << qint64(0) << u"first-home"_s
                                 << QStringList{ u"first"_s };
    QTest::newRow("version 0 rejected") << QByteArray("0") << qint64(0) << u"second-home"_s << both;
    QTest::newRow("1.8.0 rejected") << QByteArray("1.8.0") << qint64(0) << u"second-home"_s << both;
    QTest::newRow("no version rejected") << QByteArray() << qint64(0) << u"second-home"_s << both;
}

void JavaDiscoveryTest::minimumVersion()
{
    QFETCH(QByteArray, firstVersion);
    QFETCH(qint64, minimumVersion);
    QFETCH(QString, expected);
    QFETCH(QStringList, started);

    SearchFixture work;
    QVERIFY(work.isValid());
    const QString first = work.filePath(u"first/bin/"_s + java);
    const QString second = work.filePath(u"second/"_s + java);
    // The homes reported are directories apart from where the javas lie. The result can therefore
    // only come from the java.home that was printed, not from the path of the program that was
    // started.
    QVERIFY(writeFakeJava(first, work.log, propertyLines(madeHome(work, u"first-home"_s), firstVersion)));
    QVERIFY(writeFakeJava(second, work.log, propertyLines(madeHome(work, u"second-home"_s), "11")));
    work.variables = { { "JAVA_HOME", QFile::encodeName(work.filePath(u"first"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"second"_s)) } };

    QCOMPARE(work.search(registryOver({}), minimumVersion, 30000).javaHome,
             work.filePath(expected));
    QStringList expectedPrograms;
    for (const QString &name : started)
        expectedPrograms.append(name == u"first"_s ? first : second);
    QCOMPARE(work.started(), expectedPrograms);
}

// The registry's home is taken without a probe if it has a java in bin or jre/bin. Otherwise the
// candidates are probed, and the home from the registry is kept for the case that no probe is
// accepted, even if it does not exist. The minimum is 17 throughout, so a probe reporting 21 is
// accepted and one reporting 11 is not.
void JavaDiscoveryTest::registryResultAgainstProbes_data()
{
    QTest::addColumn<QString>("launcherBelowHome");  // empty: none; "-": the home does not exist
    QTest::addColumn<QByteArray>("probedVersion");
    QTest::addColumn<bool>("registryResultStands");
    QTest::addColumn<bool>("probed");

    QTest::newRow("home with bin/java") << u"bin/"_s + java << QByteArray("21") << true << false;
    QTest::newRow("home with jre/bin/java") << u"jre/bin/"_s + java << QByteArray("21") << true
                                            << false;
    QTest::newRow("home without java, no probe accepted") << QString() << QByteArray("11") << true
                                                           << true;
    QTest::newRow("missing home, no probe accepted") << u"-"_s << QByteArray("11") << true << true;
    QTest::newRow("home without java, probe accepted") << QString() << QByteArray("21") << false
                                                        << true;
}

void JavaDiscoveryTest::registryResultAgainstProbes()
{
    QFETCH(QString, launcherBelowHome);
    QFETCH(QByteArray, probedVersion);
    QFETCH(bool, registryResultStands);
    QFETCH(bool, probed);

    SearchFixture work;
    QVERIFY(work.isValid());
    const QString home = work.filePath(u"registered"_s);
    if (launcherBelowHome != u"-"_s)
        QVERIFY(QDir().mkpath(home));
    // The file is readable but not executable: for a home from the registry it is enough that the
    // launcher file is there.
    if (!launcherBelowHome.isEmpty() && launcherBelowHome != u"-"_s)
        QVERIFY(makeFile(QDir(home).filePath(launcherBelowHome), QFile::ReadOwner));
    const QString onPath = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(onPath, work.log, propertyLines(madeHome(work, u"probed-home"_s), probedVersion)));
    work.variables = { { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };

    const RegistryReader registry = registryOver(
            { u"HKEY_CURRENT_USER\\Software\\JavaSoft\\JDK\\17\\JavaHome="_s + home });
    QCOMPARE(work.search(registry, 17, 30000).javaHome,
             registryResultStands ? home : work.filePath(u"probed-home"_s));
    // A rejected probe leaves the search going, and the bare name finds PATH's java again,
    // which is not probed a second time.
    QCOMPARE(work.started(), probed ? QStringList{ onPath } : QStringList());
}

// An empty path names the working directory to QDir, so a launcher there must not make the
// registry's empty answer a Java home: the candidates are probed as for any missing result.
void JavaDiscoveryTest::emptyRegistryResultIsNoHome()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString jdk = work.filePath(u"jdk"_s);
    // Both places where a home may have its java are filled, so whichever is looked at first would
    // make the working directory pass for a Java home.
    QVERIFY(makeFile(QDir(jdk).filePath(u"bin/"_s + java), QFile::ReadOwner));
    QVERIFY(makeFile(QDir(jdk).filePath(u"jre/bin/"_s + java), QFile::ReadOwner));
    const QString onPath = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(onPath, work.log, propertyLines(madeHome(work, u"probed-home"_s), "21")));
    work.variables = { { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };
    // Entered so that an empty path, taken as a directory, would be this one.
    QVERIFY(work.enterAsCurrentDirectory(jdk));

    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome, work.filePath(u"probed-home"_s));
    QCOMPARE(work.started(), QStringList{ onPath });
}

void JavaDiscoveryTest::probeWithoutAJavaHomeIsNotAccepted_data()
{
    QTest::addColumn<QByteArray>("firstHome");
    QTest::addColumn<QByteArray>("laterVersion");
    QTest::addColumn<bool>("laterAccepted");

    // An absolute path in the form a java would report, so that it is turned down for not existing
    // and not for being relative.
    const QByteArray missing = QFile::encodeName(QDir::tempPath()) + "/korvane-no-such-home";
    QTest::newRow("empty java.home, then a Java too old: the registry result stands")
            << QByteArray() << QByteArray("11") << false;
    QTest::newRow("empty java.home, then an accepted Java") << QByteArray() << QByteArray("17") << true;
    QTest::newRow("java.home that does not exist, then a Java too old")
            << missing << QByteArray("11") << false;
    QTest::newRow("java.home that does not exist, then an accepted Java")
            << missing << QByteArray("17") << true;
    // The fixture has a directory of this name in the working directory, where the first java
    // lies. A check for existence alone would accept it, so the row shows that the path has to be
    // absolute as well.
    QTest::newRow("relative java.home, then a Java too old") << QByteArray("homeless") << QByteArray("11")
                                                             << false;
}

// A probe is accepted only with a java.home that is an existing directory: the search goes on.
void JavaDiscoveryTest::probeWithoutAJavaHomeIsNotAccepted()
{
    QFETCH(QByteArray, firstHome);
    QFETCH(QByteArray, laterVersion);
    QFETCH(bool, laterAccepted);

    SearchFixture work;
    QVERIFY(work.isValid());
    // This java reports version 17, which meets the minimum. Its home is the only reason to turn
    // it down.
    const QString homeless = work.filePath(u"homeless/bin/"_s + java);
    const QString later = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(homeless, work.log, propertyLines(firstHome, "17")));
    QVERIFY(writeFakeJava(later, work.log, propertyLines(madeHome(work, u"later-home"_s), laterVersion)));
    // A home variable comes before PATH, so the java without a usable home is probed first and the
    // search has to go on from it to the other.
    work.variables = { { "JDK_HOME", QFile::encodeName(work.filePath(u"homeless"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };
    // A relative java.home would name a directory below the working directory, which has one.
    QVERIFY(work.enterAsCurrentDirectory(work.path()));

    // The registry names a directory without java: its result stands unless a probe is accepted.
    const RegistryReader registry = registryOver(
            { u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JRE\\17\\JavaHome="_s + work.path() });
    // The directory recorded in the registry exists but has no bin/java, so probes take place. If
    // the later java reports 17, its home wins; if it reports 11, the recorded directory is
    // returned.
    QCOMPARE(work.search(registry, 17, 30000).javaHome,
             laterAccepted ? work.filePath(u"later-home"_s) : work.path());
    // Both are probed; the bare name, which leads to PATH's java again when nothing ended the
    // search, is not.
    QCOMPARE(work.started(), (QStringList{ homeless, later }));
}

void JavaDiscoveryTest::javaHomeDecodedAsUtf8()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    const QByteArray home = madeHome(work, u"j\u00e9"_s);
    QVERIFY(home.endsWith("/j\xc3\xa9"));
    QVERIFY(writeFakeJava(work.filePath(u"tools/"_s + java), work.log, propertyLines(home, "17")));
    work.variables = { { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };
    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome, work.filePath(u"j\u00e9"_s));
}

void JavaDiscoveryTest::hangingJavaKilled()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString hanging = work.filePath(u"hanging/bin/"_s + java);
    const QString next = work.filePath(u"tools/"_s + java);
    QVERIFY(writeHangingJava(hanging, work.log));
    QVERIFY(writeFakeJava(next, work.log, propertyLines(madeHome(work, u"next-home"_s), "17")));
    work.variables = { { "JAVA_HOME", QFile::encodeName(work.filePath(u"hanging"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };

    // A warning would reach the launcher's standard error, where only its own messages go.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    // The limit only has to outlast the fake's start and its first line; the search then
    // moves on. Under wine a new process can take most of a second to start on a loaded
    // machine; the shell script of Unix starts in milliseconds.
#ifdef Q_OS_WIN
    const int limitMs = 5000;
#else
    const int limitMs = 1000;
#endif
    // The result is that of the java after the hanging one, so running into the limit counts as a
    // turned down probe and does not end the search.
    QCOMPARE(work.search(registryOver({}), 17, limitMs).javaHome, work.filePath(u"next-home"_s));
    const QList<Start> starts = startsIn(work.log);
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts.at(0).program, hanging);
    QCOMPARE(starts.at(1).program, next);
#ifndef Q_OS_WIN
    // Killed and reaped: not even a zombie is left behind.
    QCOMPARE(::kill(pid_t(starts.at(0).pid), 0), -1);
    // Signal 0 is not delivered; the call only asks whether the process exists. A zombie still
    // counts as existing and would give 0, and another error, such as a lack of permission, would
    // mean that some process has this id. So the error code has to be checked as well.
    QCOMPARE(errno, ESRCH);
#endif
}

void JavaDiscoveryTest::childStartsCounted()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    // JAVADIR: bin/java runs, jre/bin/java is missing. JAVAHOME: bin/java is a directory.
    // JAVA_HOME: jre/bin/java is not executable. PATH: one java, a directory without one, an
    // empty entry; the bare name then finds PATH's java again, probed already.
    const QString javadir = work.filePath(u"javadir/bin/"_s + java);
    const QString onPath = work.filePath(u"tools/"_s + java);
    // Both javas report 11 where 17 is needed. No probe is accepted, so the search goes through
    // all the candidates and the log is complete.
    QVERIFY(writeFakeJava(javadir, work.log, propertyLines("/javadir-home", "11")));
    QVERIFY(QDir(work.path()).mkpath(u"javahome/bin/"_s + java));
    QVERIFY(makeFile(work.filePath(u"java_home/jre/bin/"_s + java), QFile::ReadOwner));
    QVERIFY(writeFakeJava(onPath, work.log, propertyLines("/tools-home", "11")));
    QVERIFY(QDir(work.path()).mkpath(u"empty"_s));
    const QByteArray root = QFile::encodeName(work.path());
    const char separator = QDir::listSeparator().toLatin1();
    // The slash at the end of JAVAHOME and the separator at the end of PATH are meant: the first
    // is to be removed, the second makes the empty entry.
    work.variables = { { "JAVADIR", root + "/javadir" },
                                                { "JAVAHOME", root + "/javahome/" },
                                                { "JAVA_HOME", root + "/java_home" },
                                                { "PATH", root + "/tools" + separator + root + "/empty" + separator } };

    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome, QString());
    QCOMPARE(work.started(), (QStringList{ javadir, onPath }));
}

void JavaDiscoveryTest::eachJavaProbedOnce_data()
{
    // All paths are below the working directory, which holds jdk/bin/java, reporting Java 11,
    // and other/java, reporting 17. Links are "link -> target".
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QByteArray>("javaHome");   // empty: unset
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QString>("expected");

    // The java in jdk is too old, so the search goes on after it and meets it again by another way
    // in each row. It must then be recognised as probed already, and the next different java be
    // started as usual.
    const QString jdkJava = u"jdk/bin/"_s + java;
    const QString otherJava = u"other/"_s + java;
    QTest::newRow("JAVA_HOME's java on PATH too, and as the bare name")
            << QStringList() << QByteArray("jdk") << QStringList{ u"jdk/bin"_s }
            << QStringList{ jdkJava } << QString();
    QTest::newRow("then another java, accepted")
            << QStringList() << QByteArray("jdk") << QStringList{ u"jdk/bin"_s, u"other"_s }
            << QStringList{ jdkJava, otherJava } << u"other-home"_s;
    QTest::newRow("one PATH entry twice")
            << QStringList() << QByteArray() << QStringList{ u"jdk/bin"_s, u"jdk/bin"_s }
            << QStringList{ jdkJava } << QString();
    // Qt makes Windows shortcut files for links, which are no directories or programs.
#ifndef Q_OS_WIN
    QTest::newRow("a PATH entry that links to another")
            << QStringList{ u"bin -> jdk/bin"_s } << QByteArray() << QStringList{ u"jdk/bin"_s, u"bin"_s }
            << QStringList{ jdkJava } << QString();
    // The link and the java it leads to are one file, so the second is not started. The one start
    // is recorded under the link's name, as that is the path PATH gave; the program's real place
    // is only used to recognise it.
    QTest::newRow("a link to the java file, started by the link's name")
            << QStringList{ u"tools/java -> jdk/bin/java"_s } << QByteArray()
            << QStringList{ u"tools"_s, u"jdk/bin"_s, u"other"_s }
            << QStringList{ u"tools/java"_s, otherJava } << u"other-home"_s;
#endif
}

// The results are those of probing every candidate; only the starts are fewer.
void JavaDiscoveryTest::eachJavaProbedOnce()
{
    QFETCH(QStringList, links);
    QFETCH(QByteArray, javaHome);
    QFETCH(QStringList, path);
    QFETCH(QStringList, started);
    QFETCH(QString, expected);

    SearchFixture work;
    QVERIFY(work.isValid());
    const QDir root(work.path());
    QVERIFY(writeFakeJava(root.filePath(u"jdk/bin/"_s + java), work.log, propertyLines(madeHome(work, u"jdk-home"_s), "11")));
    QVERIFY(writeFakeJava(root.filePath(u"other/"_s + java), work.log, propertyLines(madeHome(work, u"other-home"_s), "17")));
    for (const QString &link : links) {
        // The left part is the link, the right part what it leads to, both below the test's
        // directory. QFile::link() takes them the other way round. The target is given as an
        // absolute path, as a relative one would be resolved from the link's own directory.
        const QStringList ends = link.split(u" -> "_s);
        QVERIFY(root.mkpath(QFileInfo(root.filePath(ends.at(0))).path()));
        QVERIFY(QFile::link(root.filePath(ends.at(1)), root.filePath(ends.at(0))));
    }
    if (!javaHome.isEmpty())
        work.variables.insert("JAVA_HOME", QFile::encodeName(root.filePath(QString::fromLatin1(javaHome))));
    QByteArrayList entries;
    for (const QString &entry : path)
        entries.append(QFile::encodeName(QDir::toNativeSeparators(root.filePath(entry))));
    work.variables.insert("PATH", entries.join(QDir::listSeparator().toLatin1()));

    // The empty case is set apart, since filePath() of an empty name is the directory itself and
    // not an empty path.
    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome,
             expected.isEmpty() ? QString() : root.filePath(expected));
    QStringList expectedPrograms;
    for (const QString &program : started)
        expectedPrograms.append(root.filePath(program));
    QCOMPARE(work.started(), expectedPrograms);
}

// A class printing the Java home it runs in, compiled with the JDK's javac into `directory`.
static bool compileJavaHomePrinter(const QString &directory)
{
    // The class has no package, so the directory that receives the compiled class can be used as
    // the class path as it is.
    QFile source(QDir(directory).filePath(u"JavaHomePrinter.java"_s));
    if (!source.open(QIODevice::WriteOnly))
        return false;
    source.write("public class JavaHomePrinter {\n"
                 "    public static void main(String[] args) {\n"
                 "        System.out.println(\"running in \" + System.getProperty(\"java.home\"));\n"
                 "    }\n"
                 "}\n");
    // Closed before the compiler starts, so that all of the text is in the file by then.
    source.close();
    QProcess javac;
    // The compiler's messages go to the output of the test, where they explain a failure that the
    // return value alone would not.
    javac.setProcessChannelMode(QProcess::ForwardedChannels);
    javac.start(openJdkHome + u"/bin/javac"_s, { u"-d"_s, directory, source.fileName() });
    // Waiting fails both when the compiler does not start and when two minutes are not enough. The
    // exit status is checked before the exit code, because the code means nothing for a process
    // that crashed.
    return javac.waitForFinished(120000) && javac.exitStatus() == QProcess::NormalExit
            && javac.exitCode() == 0;
}

// The other variables are removed because the search asks them before PATH, and one set on the
// machine would win. The rest of the environment stays, and so does the rest of PATH, after the
// JDK's bin directory. The colon as separator suits the tests that use this, which need the Linux
// JDK.
static QProcessEnvironment environmentWithJavaFirstOnPath()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : searchVariables)
        environment.remove(QLatin1String(name));
    environment.insert(u"PATH"_s, openJdkHome + u"/bin:"_s + qEnvironmentVariable("PATH"));
    return environment;
}

// Whether a process has ended, within the time given: gone, or (Unix) a zombie that its new
// parent has not reaped yet.
static bool processEnds(qint64 pid, int timeoutMs)
{
#ifdef Q_OS_WIN
    // Waiting needs no more than the right to synchronise. A process that cannot be opened is
    // taken to have ended.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, DWORD(timeoutMs)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    // Polls, since the process is no child of this one and cannot be waited for. Its directory in
    // /proc disappears once it has been reaped.
    return QTest::qWaitFor([pid] {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        // The line reads like "4711 (java) Z 1", the state being the letter after the name in
        // parentheses. The name may itself contain spaces and parentheses, so the letter is looked
        // for two places after the last closing one. If the process disappears before it is read,
        // the text is empty, this gives false, and the next poll finds the file gone.
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
    }, timeoutMs);
#endif
}

// Clears up after a test and reports nothing: when the test has passed, the process has ended
// already and there is nothing left to stop.
static void killProcess(qint64 pid)
{
#ifdef Q_OS_WIN
    // The handle gives only the right to terminate, and the name is known within the if alone, so
    // it is closed there too.
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

void JavaDiscoveryTest::hangingJavaDiesWithTheLauncher_data()
{
    QTest::addColumn<int>("signal");   // 0: TerminateProcess, as Task Manager ends a program
#ifdef Q_OS_WIN
    QTest::newRow("launcher terminated") << 0;
#else
    // A program can catch SIGTERM and end its child itself. SIGKILL cannot be caught, so there the
    // java has to end without any help from code that the launcher still runs.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
#endif
}

// The launcher is killed while it waits for a java that hangs: the java must not run on.
void JavaDiscoveryTest::hangingJavaDiesWithTheLauncher()
{
    QFETCH(int, signal);
    SearchFixture work;
    QVERIFY(work.isValid());
    QVERIFY(writeHangingJava(work.filePath(u"tools/"_s + java), work.log));
    const QString launcher = work.filePath(executableFileName(u"Waiting"_s));
    // There is no main class in the parameters: the launcher stays in its search for Java until it
    // is killed and does not come to need one.
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), 17);
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    QProcess running;
    // As in environmentWithJavaFirstOnPath(), the variables that the search reads are taken out,
    // so the hanging java on PATH is the first one it can find.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : searchVariables)
        environment.remove(QLatin1String(name));
    environment.insert(u"PATH"_s, childSearchPath({ work.filePath(u"tools"_s) }));
    running.setProcessEnvironment(environment);
    running.start(launcher, {});
    QVERIFY(running.waitForStarted(30000));
    // The guards stop the two processes on every way out, also when a check below fails and
    // returns early. They run in reverse order, the java first and then the launcher.
    const auto stopLauncher = qScopeGuard([&running] {
        running.kill();
        running.waitForFinished();
    });
    // The java writes its log line when it runs. Killing the launcher earlier might come before it
    // has started the java, and the test would pass without having shown anything.
    QVERIFY(QTest::qWaitFor([&work] { return !startsIn(work.log).isEmpty(); }, 30000));
    const qint64 hanging = startsIn(work.log).at(0).pid;
    const auto stopJava = qScopeGuard([hanging] { killProcess(hanging); });

#ifdef Q_OS_WIN
    Q_UNUSED(signal);
    running.kill();
#else
    // If the launcher has ended by itself, there is nothing to kill and the test would blame the
    // wrong thing; its own message is shown instead.
    QVERIFY2(running.state() == QProcess::Running, running.readAllStandardError().constData());
    QCOMPARE(::kill(pid_t(running.processId()), signal), 0);
#endif
    // The launcher's end is awaited first, so the time allowed for the java begins only after it.
    QVERIFY(running.waitForFinished(30000));
    QVERIFY2(processEnds(hanging, 10000), "the probed java runs on without the launcher");
}

// Bytes that are valid UTF-8 as a whole are read as UTF-8. On Windows other bytes are read in the
// system's ANSI code page, the whole line at once and not byte by byte, so a line does not come
// out in two encodings.
void JavaDiscoveryTest::probeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("C:\\jdk-17") << u"C:\\jdk-17"_s;
    QTest::newRow("UTF-8") << QByteArray("/home/Jos\xc3\xa9/jdk") << u"/home/Jos\u00e9/jdk"_s;
    QTest::newRow("UTF-8 of three bytes") << QByteArray("/opt/\xe6\x97\xa5") << u"/opt/\u65e5"_s;
#ifdef Q_OS_WIN
    // Wine's system locale here is en-US, whose ANSI code page is 1252.
    QTest::newRow("code page 1252") << QByteArray("C:\\Users\\Jos\xe9") << u"C:\\Users\\Jos\u00e9"_s;
    // One invalid byte makes the whole line the code page's.
    QTest::newRow("1252 bytes after bytes that would be UTF-8")
            << QByteArray("C:\\\xc3\xa9\\\xe9") << u"C:\\\u00c3\u00a9\\\u00e9"_s;
#endif
}

void JavaDiscoveryTest::probeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeProbeText(bytes), text);
}

// A java.exe whose standard error is a pipe writes -XshowSettings in the system's ANSI code
// page, whatever the launcher's own code page is: a home below C:\Users\José comes in 1252.
void JavaDiscoveryTest::javaHomeInTheSystemCodePage()
{
#ifndef Q_OS_WIN
    QSKIP("only a Windows java.exe writes to a pipe in the ANSI code page");
#else
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString home = QDir::toNativeSeparators(work.filePath(u"Jos\u00e9"_s));
    QVERIFY(QDir().mkpath(home));
    const QByteArray base = QDir::toNativeSeparators(work.path()).toLatin1();
    QVERIFY2(QString::fromLatin1(base) == QDir::toNativeSeparators(work.path()), "the temporary directory's path is not Latin-1");
    QVERIFY(writeFakeJava(work.filePath(u"tools/java.exe"_s), work.log, propertyLines(base + "\\Jos\xe9", "17")));
    work.variables = { { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } };

    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome, home);
#endif
}

void JavaDiscoveryTest::releaseVersion_data()
{
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<qint64>("version");

    // JAVA_RUNTIME_VERSION comes before the line that counts and JAVA_VERSION_DATE after it, so
    // the name has to match as a whole up to the equals sign.
    QTest::newRow("as a JDK writes it")
            << QByteArray("IMPLEMENTOR=\"Debian\"\nJAVA_RUNTIME_VERSION=\"21.0.15+6-Debian-1deb12u1\"\n"
                          "JAVA_VERSION=\"21.0.15\"\nJAVA_VERSION_DATE=\"2025-04-15\"\n")
            << qint64(21);
    QTest::newRow("Java 8") << QByteArray("JAVA_VERSION=\"1.8.0_392\"\nOS_NAME=\"Windows\"\n") << qint64(8);
    QTest::newRow("CRLF line ends") << QByteArray("IMPLEMENTOR=\"x\"\r\nJAVA_VERSION=\"21\"\r\n") << qint64(21);
    QTest::newRow("without quotes") << QByteArray("JAVA_VERSION=11.0.2\n") << qint64(11);
    // If the beginning of the name were enough, this would give 2025, which meets any sensible
    // minimum.
    QTest::newRow("only JAVA_VERSION_DATE") << QByteArray("JAVA_VERSION_DATE=\"2025-04-15\"\n") << qint64(-1);
    QTest::newRow("no JAVA_VERSION") << QByteArray("IMPLEMENTOR=\"x\"\n") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // A row with a release file as a real JDK has it, on machines where there is one. On others
    // the row is left out and the rows above still run.
    if (QFileInfo::exists(openJdkHome + u"/release"_s)) {
        QFile real(openJdkHome + u"/release"_s);
        QVERIFY(real.open(QIODevice::ReadOnly));
        QTest::newRow("this machine's JDK 17") << real.readAll() << qint64(17);
    }
}

void JavaDiscoveryTest::releaseVersion()
{
    QFETCH(QByteArray, release);
    QFETCH(qint64, version);
    // Two steps: the text of JAVA_VERSION is taken from the file, then read by the same rules as a
    // version in the registry. No text gives -1, like an empty subkey name.
    QCOMPARE(javaVersionNumber(releaseJavaVersion(release)), version);
}

// Writes the test-double JVM library below a Java home, as built or patched for another
// processor; the double stands for a JVM library of any Java here.
static bool writeJvmLibrary(const QString &home, bool foreign)
{
    QByteArray library = readFile(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)));
    // Without the test double's library there is nothing to write, and returning false makes the
    // calling test fail at its preparation.
    if (library.isEmpty())
        return false;
    // The other processor is chosen from the one that the library was built for, so the result is
    // foreign on whatever processor the tests are built for.
    if (foreign)
        library = withImageMachine(library, foreignImageMachine(library));
    const QString path = QDir(home).filePath(jvmLibraryBelowHome(u"server"_s));
    QFile file(path);
    // The order of the conditions is the order of the steps: the directories have to exist before
    // the file can be opened, and it has to be open to be written. A partly written library counts
    // as a failure. The file is closed on return.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
            && file.write(library) == library.size();
}


// The release file spares the start only if all of this holds: the java lies in the home's bin,
// the file gives a version that meets the minimum of 17, and the home has a JVM library. In all
// other rows the java is started once and its own word counts.
void JavaDiscoveryTest::releaseFileInPlaceOfAProbe_data()
{
    QTest::addColumn<QString>("javaBelowHome");
    QTest::addColumn<QByteArray>("release");       // "-": none; "dir": a directory
    QTest::addColumn<bool>("library");
    QTest::addColumn<bool>("throughPathLink");
    QTest::addColumn<int>("starts");

    const QString bin = u"bin/"_s + java;
    const QByteArray java17 = "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"17.0.2\"\n";
    QTest::newRow("release file of Java 17") << bin << java17 << true << false << 0;
    if (QFileInfo::exists(openJdkHome + u"/release"_s)) {
        QFile real(openJdkHome + u"/release"_s);
        QVERIFY(real.open(QIODevice::ReadOnly));
        QTest::newRow("this machine's JDK's release file") << bin << real.readAll() << true << false << 0;
    }
    QTest::newRow("no release file") << bin << QByteArray("-") << true << false << 1;
    QTest::newRow("release file that is a directory") << bin << QByteArray("dir") << true << false << 1;
    // Too old a version in the release file does not turn the home down: it only means that the
    // java is asked. The fake reports 17, and the home is accepted after one start.
    QTest::newRow("release file of Java 8") << bin << QByteArray("JAVA_VERSION=\"1.8.0_392\"\n") << true
                                            << false << 1;
    QTest::newRow("release file without JAVA_VERSION") << bin << QByteArray("IMPLEMENTOR=\"x\"\n") << true
                                                       << false << 1;
    QTest::newRow("JAVA_VERSION that is no version") << bin << QByteArray("JAVA_VERSION=\"next\"\n") << true
                                                     << false << 1;
    // Java 8's java lies in jre/bin, its java.home is the jre: only the probe tells.
    QTest::newRow("java in jre/bin below a home with a release file")
            << u"jre/bin/"_s + java << java17 << true << false << 1;
    // The probe's java would fail without it, and the search go on.
    QTest::newRow("release file of Java 17, no JVM library") << bin << java17 << false << false << 1;
#ifndef Q_OS_WIN
    // As /usr/bin/java leads to /usr/lib/jvm/<jdk>/bin/java.
    QTest::newRow("PATH's java a link into a home with a release file")
            << bin << java17 << true << true << 0;
    QTest::newRow("PATH's java a link into a home without one") << bin << QByteArray("-") << true << true << 1;
#endif
}

// The fake java reports what the release file says, so the result is the same either way; only
// the JVM starts differ.
void JavaDiscoveryTest::releaseFileInPlaceOfAProbe()
{
    QFETCH(QString, javaBelowHome);
    QFETCH(QByteArray, release);
    QFETCH(bool, library);
    QFETCH(bool, throughPathLink);
    QFETCH(int, starts);

    SearchFixture work;
    QVERIFY(work.isValid());
    // The canonical path, because a search that follows a link to the java arrives at the home
    // with all links resolved. If the temporary directory itself lay behind a link, a plain path
    // would differ from the result.
    const QString home = QDir(work.path()).canonicalPath() + u"/jdk"_s;
    QVERIFY(QDir().mkpath(home));
    const QString reported = QDir::toNativeSeparators(home);
    QVERIFY(writeFakeJava(QDir(home).filePath(javaBelowHome), work.log, propertyLines(reported.toUtf8(), "17")));
    if (release == "dir")
        QVERIFY(QDir().mkpath(home + u"/release"_s));
    else if (release != "-")
        QVERIFY(writeFile(home + u"/release"_s, release));
    if (library)
        QVERIFY(writeJvmLibrary(home, false));
    // PATH has only a link, in a directory apart from the home. The release file is found only if
    // the search follows the link to where the java really lies.
    if (throughPathLink) {
        QVERIFY(makeLink(QDir(home).filePath(javaBelowHome), work.filePath(u"usr/bin/java"_s)));
        work.variables.insert("PATH", QFile::encodeName(work.filePath(u"usr/bin"_s)));
    } else {
        work.variables.insert("JAVA_HOME", QFile::encodeName(QDir::toNativeSeparators(home)));
    }

    QCOMPARE(work.search(registryOver({}), 17, 30000).javaHome, reported);
    QCOMPARE(work.started().size(), starts);
}

void JavaDiscoveryTest::anotherProcessorPassedOver_data()
{
    // Java homes below the test's directory, each with a fake java reporting it as Java 17:
    // "good" and "foreign" with the test double's JVM library, patched for another processor in
    // the foreign one; "nolibrary" without one; "notalibrary" with a file that is none.
    QTest::addColumn<QString>("registered");   // the registry's JavaHome
    QTest::addColumn<QString>("javaHome");     // JAVA_HOME
    QTest::addColumn<QString>("onPath");       // the home whose bin is PATH
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turnedDown");   // @ for the test's directory, % for the processor

    // Each fake java reports 17 and each home exists, so the processor of the JVM library is the
    // only difference that can turn a home down. One turned down for it is listed with its
    // processor, as the launcher's message is to name it.
    QTest::newRow("JAVA_HOME's Java for another processor: PATH's")
            << QString() << u"foreign"_s << u"good"_s << u"good"_s << u"@/foreign (Java 17 for %)"_s;
    QTest::newRow("only a Java for another processor")
            << QString() << u"foreign"_s << QString() << QString() << u"@/foreign (Java 17 for %)"_s;
    QTest::newRow("the registry's Java for another processor: JAVA_HOME's")
            << u"foreign"_s << u"good"_s << QString() << u"good"_s << u"@/foreign (Java 17 for %)"_s;
    // The recorded home has a java and is for this processor, so the search ends there. The home
    // in JAVA_HOME is not looked at and does not appear among those turned down.
    QTest::newRow("the registry's Java for this processor") << u"good"_s << u"foreign"_s << QString()
                                                             << u"good"_s << QString();
    // Without a library to read, the home is taken as before: loading it reports what is wrong.
    QTest::newRow("a home without a JVM library") << QString() << u"nolibrary"_s << u"good"_s
                                                  << u"nolibrary"_s << QString();
    QTest::newRow("a JVM library that is no library") << QString() << u"notalibrary"_s << u"good"_s
                                                      << u"notalibrary"_s << QString();
}

void JavaDiscoveryTest::anotherProcessorPassedOver()
{
    QFETCH(QString, registered);
    QFETCH(QString, javaHome);
    QFETCH(QString, onPath);
    QFETCH(QString, expected);
    QFETCH(QString, turnedDown);

    SearchFixture work;
    QVERIFY(work.isValid());
    for (const QString &name : { u"good"_s, u"foreign"_s, u"nolibrary"_s, u"notalibrary"_s }) {
        const QString home = work.filePath(name);
        QVERIFY(writeFakeJava(home + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(home), "17")));
    }
    QVERIFY(writeJvmLibrary(work.filePath(u"good"_s), false));
    QVERIFY(writeJvmLibrary(work.filePath(u"foreign"_s), true));
    QVERIFY(writeFile(QDir(work.filePath(u"notalibrary"_s)).filePath(jvmLibraryBelowHome(u"server"_s)), "not a library"));
    if (!javaHome.isEmpty())
        work.variables.insert("JAVA_HOME", QFile::encodeName(work.filePath(javaHome)));
    // Set in every row: without a home for PATH it names a directory that does not exist, so
    // nothing is found there.
    work.variables.insert("PATH", onPath.isEmpty() ? QByteArray("/nowhere") : QFile::encodeName(work.filePath(onPath + u"/bin"_s)));
    QStringList entries;
    if (!registered.isEmpty())
        entries.append(u"HKEY_CURRENT_USER\\Software\\JavaSoft\\JDK\\17\\JavaHome="_s + work.filePath(registered));

    const InstalledJavaSearch search = work.search(registryOver(entries), 17, 30000);
    QCOMPARE(search.javaHome, expected.isEmpty() ? QString() : work.filePath(expected));
    // The list is compared as the text that the launcher prints. The placeholders are filled in
    // here, because the directory and the processor are known only when the test runs.
    QCOMPARE(foundJavaList(search.turnedDown),
             turnedDown.replace(u'@', work.path()).replace(u'%', foreignProcessorName()));
}

void JavaDiscoveryTest::vendorKeysRead_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");   // "home=version", in the order of preference

    // The registry of the tests compares names exactly, unlike the one of Windows, which ignores
    // case. The keys here are therefore spelled SOFTWARE and those of JavaSoft Software, each as
    // the search asks for them.
    const QString machine = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\"_s;
    const QString user = u"HKEY_CURRENT_USER\\SOFTWARE\\"_s;
    const auto at = [](const QString &name) { return rootPath(name); };
    QTest::newRow("nothing recorded") << QStringList() << QStringList();
    QTest::newRow("each vendor's key")
            << QStringList{ machine + u"Eclipse Adoptium\\JDK\\17.0.2.8\\hotspot\\MSI\\Path="_s + at(u"adoptium"_s),
                            machine + u"Eclipse Adoptium\\JRE\\11.0.1.13\\openj9\\MSI\\Path="_s + at(u"adoptium-jre"_s),
                            machine + u"AdoptOpenJDK\\JDK\\16.0.0.36\\hotspot\\MSI\\Path="_s + at(u"adopt"_s),
                            machine + u"AdoptOpenJDK\\JRE\\14.0.2.12\\openj9\\MSI\\Path="_s + at(u"adopt-jre"_s),
                            machine + u"Eclipse Foundation\\JDK\\15.0.1.9\\hotspot\\MSI\\Path="_s + at(u"foundation"_s),
                            machine + u"Microsoft\\JDK\\21.0.1.12\\hotspot\\MSI\\Path="_s + at(u"microsoft"_s),
                            machine + u"Azul Systems\\Zulu\\zulu-8\\InstallationPath="_s + at(u"zulu\\"_s),
                            machine + u"BellSoft\\Liberica\\Liberica JDK 22\\InstallationPath="_s + at(u"liberica"_s) }
            << QStringList{ at(u"liberica=22"_s), at(u"microsoft=21"_s), at(u"adoptium=17"_s),
                            at(u"adopt=16"_s), at(u"foundation=15"_s), at(u"adopt-jre=14"_s),
                            at(u"adoptium-jre=11"_s), at(u"zulu\\=8"_s) };
    // The version decides first, so the user's 25 is ahead of the machine's 17. Only between the
    // two 17s does the machine's entry go first, although the other key is listed earlier here.
    QTest::newRow("the user's keys too; among equal versions the machine's first")
            << QStringList{ user + u"Eclipse Adoptium\\JDK\\25.0.1.8\\hotspot\\MSI\\Path="_s + at(u"user-25"_s),
                            user + u"Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI\\Path="_s + at(u"user-17"_s),
                            machine + u"Azul Systems\\Zulu\\zulu-17\\InstallationPath="_s + at(u"machine-17"_s) }
            << QStringList{ at(u"user-25=25"_s), at(u"machine-17=17"_s), at(u"user-17=17"_s) };
    QTest::newRow("values as people write them")
            << QStringList{ machine + u"Microsoft\\JDK\\21.0.1\\hotspot\\MSI\\Path= \""_s + at(u"microsoft"_s) + u"\""_s }
            << QStringList{ at(u"microsoft=21"_s) };
    // Each entry lacks one thing: the homes for 21 and 20 are relative and empty, 19 has no MSI
    // key, 18 has its home under the value name of the other layout, and the last has no number in
    // its name and a home that does not exist.
    QTest::newRow("left out: a relative home, none, a version subkey without MSI, a name without a version")
            << QStringList{ machine + u"Microsoft\\JDK\\21.0.1\\hotspot\\MSI\\Path=jdk-21"_s,
                            machine + u"Microsoft\\JDK\\20.0.1\\hotspot\\MSI\\Path="_s,
                            machine + u"Eclipse Adoptium\\JDK\\19.0.1\\hotspot\\Other="_s + at(u"other"_s),
                            machine + u"Eclipse Adoptium\\JDK\\18.0.1\\hotspot\\MSI\\InstallationPath="_s + at(u"named"_s),
                            machine + u"Azul Systems\\Zulu\\zulu\\InstallationPath="_s + at(u"nowhere-zulu"_s) }
            << QStringList();
}

void JavaDiscoveryTest::vendorKeysRead()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    // Home and version are joined into one text, so that a failing comparison shows both and the
    // order in one list.
    QStringList found;
    const QList<FoundJava> javas = vendorJavas(registryOver(entries));
    for (const FoundJava &vendorJava : javas)
        found.append(vendorJava.home + u'=' + QString::number(vendorJava.version));
    QCOMPARE(found, expected);
}

void JavaDiscoveryTest::vendorKeysLast_data()
{
    // Entries with @ for the test's directory, below which each home has a fake java reporting
    // it with the version in its name and the test double's JVM library: vendor17, vendor21,
    // vendor11, foreign21 (library for another processor), release21 (the version only in its
    // release file), nojava (library, no java), registered17; missing is no directory.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("javaOnPath");   // pathjava17 on PATH
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turnedDown");

    const QString adoptium = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\"_s;
    const QString microsoft = u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\JDK\\"_s;
    const QString liberica = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\BellSoft\\Liberica\\"_s;
    const QString javaSoft = u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JDK\\17\\JavaHome="_s;
    // The version in the key agrees with the one in the directory's name. Here and in the next
    // line the lower one is the machine's and the higher one the user's, so the highest version
    // wins only if the version counts more than the root key.
    const QString v17 = adoptium + u"17.0.2.8\\hotspot\\MSI\\Path=@/vendor17"_s;
    const QString v21 = microsoft + u"21.0.1.12\\hotspot\\MSI\\Path=@/vendor21"_s;
    QTest::newRow("nothing else found: the vendor's Java") << QStringList{ v17 } << false << u"vendor17"_s
                                                           << QString();
    QTest::newRow("the highest version") << QStringList{ v17, v21 } << false << u"vendor21"_s << QString();
    QTest::newRow("the highest is for another processor: the next")
            << QStringList{ v17, microsoft + u"21.0.1.12\\hotspot\\MSI\\Path=@/foreign21"_s } << false
            << u"vendor17"_s << u"@/foreign21 (Java 21 for %)"_s;
    // A home without a java is passed over, and it is not listed as turned down either, since it
    // is no Java that the user could be told about.
    QTest::newRow("the highest has no java: the next")
            << QStringList{ v17, microsoft + u"21.0.1.12\\hotspot\\MSI\\Path=@/nojava"_s } << false
            << u"vendor17"_s << QString();
    QTest::newRow("below the minimum: none")
            << QStringList{ adoptium + u"11.0.2.9\\hotspot\\MSI\\Path=@/vendor11"_s } << false << QString()
            << u"@/vendor11 (Java 11)"_s;
    // The subkey's name has no number, so the version is read from the release file in the home.
    // An entry with neither is left out, as vendorKeysRead_data() has it.
    QTest::newRow("the version from the release file") << QStringList{ liberica + u"LibericaJDK\\InstallationPath=@/release21"_s }
                                                       << false << u"release21"_s << QString();
    // Where a Java was found counts more than its version: the 17 on PATH is taken although the
    // vendor's key has a 21.
    QTest::newRow("a java on PATH comes first") << QStringList{ v21 } << true << u"pathjava17"_s << QString();
    QTest::newRow("the JavaSoft key comes first") << QStringList{ v21, javaSoft + u"@/registered17"_s }
                                                  << false << u"registered17"_s << QString();
    // A registry result stands as the answer, unless it names no directory: it would fail.
    QTest::newRow("JavaSoft's home with no java stands") << QStringList{ v21, javaSoft + u"@/nojava"_s }
                                                         << false << u"nojava"_s << QString();
    QTest::newRow("JavaSoft's home that does not exist: the vendor's")
            << QStringList{ v21, javaSoft + u"@/missing"_s } << false << u"vendor21"_s << QString();
}

void JavaDiscoveryTest::vendorKeysLast()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, javaOnPath);
    QFETCH(QString, expected);
    QFETCH(QString, turnedDown);

    SearchFixture work;
    QVERIFY(work.isValid());
    // The versions that the fake javas would report. No row relies on that for a vendor's home, as
    // those are not started; they are there so that a start would succeed and be seen in the log.
    const QList<std::pair<QString, QByteArray>> homes = {
        { u"vendor17"_s, "17" }, { u"vendor21"_s, "21" }, { u"vendor11"_s, "11" }, { u"foreign21"_s, "21" },
        { u"release21"_s, "21" }, { u"registered17"_s, "17" }, { u"pathjava17"_s, "17" },
    };
    for (const auto &[name, version] : homes) {
        const QString home = work.filePath(name);
        QVERIFY(writeFakeJava(home + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(home), version)));
        // The library is patched in one home alone; nojava, made below, gets a good library and no
        // java.
        QVERIFY(writeJvmLibrary(home, name == u"foreign21"_s));
    }
    QVERIFY(writeJvmLibrary(work.filePath(u"nojava"_s), false));
    QVERIFY(writeFile(work.filePath(u"release21/release"_s), "JAVA_VERSION=\"21.0.1\"\n"));
    work.variables = QMap<QByteArray, QByteArray>(
            { { "PATH", javaOnPath ? QFile::encodeName(work.filePath(u"pathjava17/bin"_s)) : QByteArray("/nowhere") } });
    // The entries are made complete only now, since the rows were written before the test's
    // directory existed.
    for (QString &entry : entries)
        entry.replace(u'@', work.path());

    const InstalledJavaSearch search = work.search(registryOver(entries), 17, 30000);
    QCOMPARE(search.javaHome, expected.isEmpty() ? QString() : work.filePath(expected));
    QCOMPARE(foundJavaList(search.turnedDown),
             turnedDown.replace(u'@', work.path()).replace(u'%', foreignProcessorName()));
    // The vendors' homes are taken as recorded: no java of theirs is started.
    for (const QString &started : work.started())
        QVERIFY2(started.contains(u"pathjava17"_s), qPrintable(started));
}

// At most three Javas are named, and the rest are counted. The processor is named only where one
// is set, and version 0 stands for a version that is not known.
void JavaDiscoveryTest::foundList_data()
{
    QTest::addColumn<QList<FoundJava>>("javas");
    QTest::addColumn<QString>("list");

    // The three values are the home, the version and the processor; an empty processor means that
    // there is nothing to say about it.
    const FoundJava java11{ u"/a"_s, 11, {} };
    const FoundJava java8{ u"C:\\Program Files\\Java\\jre1.8.0_301"_s, 8, {} };
    const FoundJava foreign{ u"/c"_s, 17, u"x64"_s };
    QTest::newRow("none") << QList<FoundJava>() << QString();
    QTest::newRow("one") << QList<FoundJava>{ java11 } << u"/a (Java 11)"_s;
    QTest::newRow("two") << QList<FoundJava>{ java11, java8 }
                         << u"/a (Java 11), C:\\Program Files\\Java\\jre1.8.0_301 (Java 8)"_s;
    QTest::newRow("three, one for another processor")
            << QList<FoundJava>{ java11, foreign, java8 }
            << u"/a (Java 11), /c (Java 17 for x64), C:\\Program Files\\Java\\jre1.8.0_301 (Java 8)"_s;
    QTest::newRow("four") << QList<FoundJava>{ java11, foreign, java8, { u"/d"_s, 9, {} } }
                          << u"/a (Java 11), /c (Java 17 for x64), C:\\Program Files\\Java\\jre1.8.0_301 (Java 8) and 1 more"_s;
    // The list does not remove repeated entries: six give three names and "3 more". That each home
    // comes only once is up to the search, which turnedDownJavas() tests.
    QTest::newRow("six") << QList<FoundJava>{ java11, java11, java11, java11, java11, java11 }
                         << u"/a (Java 11), /a (Java 11), /a (Java 11) and 3 more"_s;
    QTest::newRow("no version known") << QList<FoundJava>{ { u"/e"_s, 0, u"ARM64"_s } }
                                      << u"/e (built for ARM64)"_s;
}

void JavaDiscoveryTest::foundList()
{
    QFETCH(QList<FoundJava>, javas);
    QFETCH(QString, list);
    QCOMPARE(foundJavaList(javas), list);
}

// What the search turned down, each home once: the registry's older current Java, the probes
// of too old a version, but nothing that is not a Java home.
void JavaDiscoveryTest::turnedDownJavas()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString jre8 = work.filePath(u"jre8"_s);
    QVERIFY(writeFakeJava(jre8 + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(jre8), "1.8")));
    // The home and its java belong together here: JAVA_HOME names it, and the java in its bin is
    // the first to report it.
    const QByteArray jdk11 = madeHome(work, u"jdk11"_s);
    QVERIFY(writeFakeJava(work.filePath(u"jdk11/bin/"_s + java), work.log, propertyLines(jdk11, "11")));
    // Another java that says it is the same Java, one whose home does not exist, one without a
    // version, and the JRE 8 again, which the registry names already.
    QVERIFY(writeFakeJava(work.filePath(u"alias/"_s + java), work.log, propertyLines(jdk11, "11")));
    // The home it reports has no directory, so this java must not be listed, although its version
    // alone would be a reason to turn it down.
    QVERIFY(writeFakeJava(work.filePath(u"nohome/"_s + java), work.log, propertyLines(jdk11 + "-gone", "11")));
    QVERIFY(writeFakeJava(work.filePath(u"noversion/"_s + java), work.log, propertyLines(jdk11, QByteArray())));
    const char separator = QDir::listSeparator().toLatin1();
    const QByteArray root = QFile::encodeName(work.path());
    // JAVA_HOME's java is probed first and gives the Java 11 entry. After it PATH leads to the
    // three javas that add nothing, and then to the JRE 8.
    work.variables = QMap<QByteArray, QByteArray>(
            { { "JAVA_HOME", jdk11 },
              { "PATH", root + "/alias" + separator + root + "/nohome" + separator + root + "/noversion"
                        + separator + root + "/jre8/bin" } });
    const QString product = u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JRE"_s;

    // CurrentVersion 1.8 counts as 8, below the minimum of 17. The registry therefore has no
    // answer, but the home it names is remembered as turned down, before any probe, and so comes
    // first in the list.
    const InstalledJavaSearch search = work.search(registryOver({ product + u"\\CurrentVersion=1.8"_s, product + u"\\1.8\\JavaHome="_s + jre8 }), 17, 30000);
    QCOMPARE(search.javaHome, QString());
    // Both paths are given to one call of arg(), which fills them in together. A percent sign in
    // the first path is then not taken for a place to put the second.
    QCOMPARE(foundJavaList(search.turnedDown), u"%1 (Java 8), %2 (Java 11)"_s.arg(jre8, QString::fromUtf8(jdk11)));
}

void JavaDiscoveryTest::launcherSaysWhatJavaItNeeds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<QByteArrayList>("versionsOnPath");   // a home and its java for each
    QTest::addColumn<QByteArray>("standardError");   // @ for the test's directory

    const QByteArray notFound = "Unable to find Java\n";
    QTest::newRow("Javas found, too old") << int(InstalledJava) << qint64(17) << QByteArrayList{ "11", "1.8" }
                                          << notFound + "This application needs Java 17 or later.\n"
                                                        "Found: @/java0 (Java 11), @/java1 (Java 8)\n";
    // The three named are the first on PATH, not the newest; the other two are only counted.
    QTest::newRow("five found: three named") << int(InstalledJava) << qint64(21)
                                             << QByteArrayList{ "17", "11", "1.8", "9", "10" }
                                             << notFound + "This application needs Java 21 or later.\n"
                                                           "Found: @/java0 (Java 17), @/java1 (Java 11), "
                                                           "@/java2 (Java 8) and 2 more\n";
    QTest::newRow("nothing found") << int(InstalledJava) << qint64(17) << QByteArrayList()
                                   << notFound + "This application needs Java 17 or later.\n";
    // A minimum of 0 means that any Java will do, so there is no line that says which one is
    // needed.
    QTest::newRow("nothing found for any Java") << int(InstalledJava) << qint64(0) << QByteArrayList() << notFound;
    // The java on PATH reports a home but no version. It is turned down without being listed, so
    // the message is the same as if nothing had been found.
    QTest::newRow("only Javas with no version") << int(InstalledJava) << qint64(0) << QByteArrayList{ "" }
                                                << notFound;
    // In this mode the Java comes from the parameters and not from a search. The message therefore
    // names neither a needed version nor the Java 11 that is on PATH.
    QTest::newRow("a local Java not given") << int(LocalJava) << qint64(17) << QByteArrayList{ "11" } << notFound;
}

void JavaDiscoveryTest::launcherSaysWhatJavaItNeeds()
{
    QFETCH(int, mode);
    QFETCH(qint64, minimumVersion);
    QFETCH(QByteArrayList, versionsOnPath);
    QFETCH(QByteArray, standardError);

    SearchFixture work;
    QVERIFY(work.isValid());
    QStringList path;
    // The homes are numbered in PATH order, so the names in the expected message tell which place
    // on PATH each one had.
    for (qsizetype i = 0; i < versionsOnPath.size(); ++i) {
        const QString home = work.filePath(u"java%1"_s.arg(i));
        QVERIFY(writeFakeJava(home + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(home), versionsOnPath.at(i))));
        path.append(home + u"/bin"_s);
    }
    const QString launcher = work.filePath(executableFileName(u"Needy"_s));
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(mode));
    parameters.insert(qint64(MinimumJavaVersion), minimumVersion);
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    LauncherStart start;
    // The variables of the machine are taken out before PATH is put in below. The message lists
    // what the search came across, and a Java of the machine would appear in it.
    for (const char *name : searchVariables)
        start.environment.remove(QLatin1String(name));
    start.environment.insert(u"PATH"_s, childSearchPath(path));
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, childLines(standardError.replace('@', QFile::encodeName(work.path()))));
    QCOMPARE(run.exitCode, failureExitCode());
}

// A Java home whose JVM library is for another processor, in front of a good Java: the launcher
// runs on the good one. On Linux the good one is this machine's JDK, and the other a home with
// the test double's library patched to aarch64. On Windows, where there is no JDK, both are
// test doubles, the other patched to the other processor (ARM64 in the x64 build, x64 in the
// ARM64 one).
void JavaDiscoveryTest::launcherPassesOverAJavaForAnotherProcessor()
{
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString foreign = work.filePath(u"foreign"_s);
    // This java runs and reports a version that is high enough from a home that exists. Only the
    // processor of the library can turn it down.
    QVERIFY(writeFakeJava(foreign + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(foreign), "17")));
    QVERIFY(writeJvmLibrary(foreign, true));
    const QString launcher = work.filePath(executableFileName(u"Picky"_s));
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), 17);
    LauncherStart start;
#ifdef Q_OS_WIN
    const QString good = work.filePath(u"good"_s);
    QVERIFY(writeFakeJava(good + u"/bin/java.exe"_s, work.log, propertyLines(QFile::encodeName(good), "17")));
    QVERIFY(writeJvmLibrary(good, false));
    parameters.insert(qint64(MainClass), u"a.b.Main"_s);
    const QString jvmLog = work.filePath(u"jvm.log"_s);
    start.environment = fakeJvmEnvironment(jvmLog);
    start.environment.insert(u"PATH"_s, childSearchPath({ good + u"/bin"_s }));
#else
    REQUIRE_OPENJDK();
    QVERIFY(compileJavaHomePrinter(work.path()));
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    parameters.insert(qint64(ClassPath), QCborArray{ work.path() });
    start.environment.insert(u"PATH"_s, openJdkHome + u"/bin"_s);
#endif
    // PATH has been set above and must stay. The names are compared as text, since comparing the
    // pointers would compare addresses.
    for (const char *name : searchVariables) {
        if (qstrcmp(name, "PATH") != 0)
            start.environment.remove(QLatin1String(name));
    }
    // After the loop, which removes this variable too.
    start.environment.insert(u"JAVA_HOME"_s, QDir::toNativeSeparators(foreign));
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // Shows that the foreign home was really tried first and that the good one was not just found
    // ahead of it. value(0) gives an empty string if nothing was started, so the comparison fails
    // instead of reading past the end.
    QCOMPARE(work.started().value(0), foreign + u"/bin/"_s + java);
#ifdef Q_OS_WIN
    QVERIFY2(readFile(jvmLog).contains("main main class main method"), readFile(jvmLog).constData());
#else
    QCOMPARE(run.standardOutput, "running in " + QFile::encodeName(openJdkHome) + '\n');
#endif
}

void JavaDiscoveryTest::launcherChecksTheRunningJvmsVersion_data()
{
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<bool>("runs");
    // The release file's 25 meets both minimums, so the search takes the home in both rows. The
    // JVM that then runs says 17, which is below 21 but enough for 17.
    QTest::newRow("release file meets the minimum, the JVM does not") << qint64(21) << false;
    QTest::newRow("both meet the minimum") << qint64(17) << true;
}

// A partly upgraded home: its release file says Java 25, its JVM library is Java 17's. The
// search takes the release file's word without starting a JVM; only the running VM tells. On
// Linux the library is this machine's JDK 17's, through a link; on Windows, where there is no
// JDK, the test double's, which says it is Java 17.
void JavaDiscoveryTest::launcherChecksTheRunningJvmsVersion()
{
    QFETCH(qint64, minimumVersion);
    QFETCH(bool, runs);

    SearchFixture work;
    QVERIFY(work.isValid());
    const QString home = QDir(work.path()).canonicalPath() + u"/upgraded"_s;
    // The fake is in place so that the home has a java in its bin. It would be accepted if it were
    // started, and the log would show that.
    QVERIFY(writeFakeJava(home + u"/bin/"_s + java, work.log, propertyLines(QFile::encodeName(home), "25")));
    QVERIFY(writeFile(home + u"/release"_s, "JAVA_VERSION=\"25\"\n"));
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), minimumVersion);
    LauncherStart start;
#ifdef Q_OS_WIN
    QVERIFY(writeJvmLibrary(home, false));
    parameters.insert(qint64(MainClass), u"a.b.Main"_s);
    const QString jvmLog = work.filePath(u"jvm.log"_s);
    start.environment = fakeJvmEnvironment(jvmLog);
#else
    REQUIRE_OPENJDK();
    // The JVM library is found through this link below the home. The running JVM reports the JDK
    // it really belongs to as its java.home, which is why the output below names that and not this
    // directory.
    QVERIFY(makeLink(openJdkHome + u"/lib"_s, home + u"/lib"_s));
    QVERIFY(compileJavaHomePrinter(work.path()));
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    parameters.insert(qint64(ClassPath), QCborArray{ work.path() });
#endif
    for (const char *name : searchVariables)
        start.environment.remove(QLatin1String(name));
    start.environment.insert(u"JAVA_HOME"_s, QDir::toNativeSeparators(home));
    const QString launcher = work.filePath(executableFileName(u"Upgraded"_s));
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    const LauncherRun run = runLauncher(launcher, start);
    // Holds in both rows: the release file was taken in place of a probe, also where the launcher
    // then refuses the Java.
    QCOMPARE(work.started(), QStringList());
    if (runs) {
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.exitCode, 0);
#ifdef Q_OS_WIN
        QVERIFY2(readFile(jvmLog).contains("main main class main method"), readFile(jvmLog).constData());
#else
        QCOMPARE(run.standardOutput, "running in " + QFile::encodeName(openJdkHome) + '\n');
#endif
    } else {
        // The version named is 17, from the running JVM. The 25 of the release file would
        // contradict the line before it, which asks for 21 or later.
        QCOMPARE(run.standardError,
                 childLines("Unable to find Java\nThis application needs Java 21 or later.\nFound: "
                            + QFile::encodeName(QDir::toNativeSeparators(home)) + " (Java 17)\n"));
        QCOMPARE(run.standardOutput, QByteArray());
        QCOMPARE(run.exitCode, failureExitCode());
#ifdef Q_OS_WIN
        // The JVM has been created by the time its version is known, so it has to be checked that
        // the program's main method was not called all the same.
        QVERIFY2(!readFile(jvmLog).contains("main main class main method"), readFile(jvmLog).constData());
#endif
    }
    QVERIFY(!run.crashed);
}

void JavaDiscoveryTest::launcherRunsOnInstalledJava()
{
    // On Windows this leaves the test, so what follows may use Unix paths and file names.
    REQUIRE_OPENJDK();
    SearchFixture work;
    QVERIFY(work.isValid());
    QVERIFY(compileJavaHomePrinter(work.path()));
    const QString launcher = work.filePath(u"Printer"_s);
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), 17);
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    // The directory into which the class was compiled above; the launcher has to pass it on for
    // the JVM to find the main class.
    parameters.insert(qint64(ClassPath), QCborArray{ work.path() });
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    LauncherStart start;
    start.environment = environmentWithJavaFirstOnPath();
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray());
    // The line comes from the Java program itself, so it shows both that main ran and in which
    // Java it did.
    QCOMPARE(run.standardOutput, "running in " + QFile::encodeName(openJdkHome) + '\n');
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.crashed);
}

void JavaDiscoveryTest::launcherWithoutJavaOfTheVersion()
{
    REQUIRE_OPENJDK();
    SearchFixture work;
    QVERIFY(work.isValid());
    const QString launcher = work.filePath(u"Demanding"_s);
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    // Higher than the JDK's 17, so the one Java on PATH is found and turned down, and the message
    // can be compared in full.
    parameters.insert(qint64(MinimumJavaVersion), 99);
    // The class is not compiled in this test: the launcher gives up before a JVM that could look
    // for it is started.
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    // This JDK alone on PATH, so that the message names nothing else the machine has.
    LauncherStart start;
    start.environment = environmentWithJavaFirstOnPath();
    start.environment.insert(u"PATH"_s, openJdkHome + u"/bin"_s);
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, "Unable to find Java\nThis application needs Java 99 or later.\nFound: "
                                        + QFile::encodeName(openJdkHome) + " (Java 17)\n");
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.exitCode, 255);
    QVERIFY(!run.crashed);
}

// Sets up a QCoreApplication without a GUI. QTest::qWaitFor(), with which the tests wait for other
// processes, handles its events while it polls.
QTEST_GUILESS_MAIN(JavaDiscoveryTest)
#include "tst_javadiscovery.moc"
