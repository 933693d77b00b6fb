#include "fakejava.h"
#include "javadiscovery.h"
#include "launcherfixture.h"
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

#ifndef Q_OS_WIN
#include <cerrno>
#include <signal.h>
#endif

using namespace Qt::StringLiterals;

// The end-to-end runs use this machine's OpenJDK, a Linux build.
#ifdef Q_OS_WIN
#define REQUIRE_OPENJDK() QSKIP("the end-to-end runs use the Linux OpenJDK")
#else
#define REQUIRE_OPENJDK()                         \
    do {                                          \
        if (!QFileInfo::exists(openJdkHome))      \
            QSKIP("OpenJDK 17 is not installed"); \
    } while (false)
#endif

static const QString openJdkHome = u"/usr/lib/jvm/java-17-openjdk-amd64"_s;
// The java launcher's file name, for the paths of the fixtures: java.exe on Windows.
static const QString java = javaLauncherFileName();
static const char *const searchVariables[] = { "JAVADIR",  "JAVAHOME", "JDK_HOME",
                                               "JAVA_HOME", "JAVA_DIR", "PATH" };

// A registry held in memory: there is none on this machine, and the real one of a Windows
// machine cannot be filled by a test. Entries are "full value path=text", the full path being
// the key path, the subkey (left out for a value of the key itself) and the value name.
// Each key path asked about is recorded once, in the order of the first question.
static RegistryReader registryOver(const QStringList &entries, QStringList *askedKeys = nullptr)
{
    QMap<QString, QString> values;
    for (const QString &entry : entries) {
        const qsizetype equals = entry.indexOf(u'=');
        values.insert(entry.left(equals), entry.mid(equals + 1));
    }
    const auto ask = [askedKeys](const QString &keyPath) {
        if (askedKeys && !askedKeys->contains(keyPath))
            askedKeys->append(keyPath);
    };
    return { [values, ask](const QString &keyPath, const QString &subkey, const QString &name) {
                 ask(keyPath);
                 const QString key = subkey.isEmpty() ? keyPath : keyPath + u'\\' + subkey;
                 return values.value(key + u'\\' + name);
             },
             [values, ask](const QString &keyPath, const QString &name) {
                 ask(keyPath);
                 return values.contains(keyPath + u'\\' + name);
             } };
}

// Entries "NAME=value"; a name that is not listed is unset.
static EnvironmentReader environmentOf(const QByteArrayList &entries)
{
    return [entries](const char *name) {
        const QByteArray prefix = QByteArray(name) + '=';
        for (const QByteArray &entry : entries) {
            if (entry.startsWith(prefix))
                return entry.mid(prefix.size());
        }
        return QByteArray();
    };
}

// Gives this process exactly the listed search variables for one test and restores the
// previous ones when the returned guard goes.
static auto useSearchEnvironment(const QMap<QByteArray, QByteArray> &values)
{
    QMap<QByteArray, QByteArray> saved;
    for (const char *name : searchVariables) {
        if (qEnvironmentVariableIsSet(name))
            saved.insert(name, qgetenv(name));
        qunsetenv(name);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        qputenv(it.key().constData(), it.value());
    return qScopeGuard([saved] {
        for (const char *name : searchVariables) {
            if (saved.contains(name))
                qputenv(name, saved.value(name));
            else
                qunsetenv(name);
        }
    });
}

static QByteArray propertyLines(const QByteArray &javaHome, const QByteArray &version)
{
    QByteArray lines = "Property settings:\n    file.encoding = UTF-8\n";
    if (!javaHome.isEmpty())
        lines += "    java.home = " + javaHome + '\n';
    if (!version.isEmpty())
        lines += "    java.specification.version = " + version + '\n';
    return lines + "    user.dir = /tmp";
}

struct Start
{
    qint64 pid = 0;
    QString program;
};

static QList<Start> startsIn(const QString &startsLog)
{
    QFile log(startsLog);
    QList<Start> starts;
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    const QByteArrayList lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype space = line.indexOf(' ');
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

static bool makeFile(const QString &path, QFile::Permissions permissions)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    return file.setPermissions(permissions);
}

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
    void acceptedProbeWithEmptyJavaHome_data();
    void acceptedProbeWithEmptyJavaHome();
    void javaHomeDecodedAsUtf8();
    void hangingJavaKilled();
    void childStartsCounted();
    void eachJavaProbedOnce_data();
    void eachJavaProbedOnce();
    void launcherRunsOnInstalledJava();
    void launcherWithoutJavaOfTheVersion();
};

void JavaDiscoveryTest::registryKeysAskedInOrder()
{
    QStringList asked;
    QCOMPARE(registryJavaHome(registryOver({}, &asked), 17), QString());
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
    const QString hit = expected.at(2) + u"\\17\\JavaHome=C:\\jdk-17"_s;
    QCOMPARE(registryJavaHome(registryOver({ hit }, &asked), 17), u"C:\\jdk-17"_s);
    QCOMPARE(asked, expected.mid(0, 3));
}

void JavaDiscoveryTest::registryResult_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<QString>("expected");

    const QString machine = u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\"_s;
    const QString user = u"HKEY_CURRENT_USER\\Software\\JavaSoft\\"_s;
    QTest::newRow("nothing recorded") << QStringList() << qint64(17) << QString();
    QTest::newRow("subkey of the minimum version")
            << QStringList{ machine + u"JDK\\17\\JavaHome=C:\\jdk-17"_s } << qint64(17)
            << u"C:\\jdk-17"_s;
    QTest::newRow("subkey 0 for minimum 0")
            << QStringList{ user + u"JRE\\0\\JavaHome=C:\\jre"_s } << qint64(0) << u"C:\\jre"_s;
    QTest::newRow("subkey of a 64-bit minimum")
            << QStringList{ user + u"JRE\\9876543210\\JavaHome=C:\\far"_s } << qint64(9876543210)
            << u"C:\\far"_s;
    QTest::newRow("subkey of another version is not read")
            << QStringList{ machine + u"JDK\\11\\JavaHome=C:\\jdk-11"_s } << qint64(17) << QString();
    // A JRE 8 installer leaves CurrentVersion "1.8": it must not stand for a Java 17.
    QTest::newRow("CurrentVersion below the minimum gives nothing")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome=C:\\jre8"_s }
            << qint64(17) << QString();
    QTest::newRow("CurrentVersion below the minimum: the search goes on")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome=C:\\jre8"_s,
                            user + u"JDK\\CurrentVersion=21"_s, user + u"JDK\\21\\JavaHome=C:\\jdk21"_s }
            << qint64(17) << u"C:\\jdk21"_s;
    QTest::newRow("CurrentVersion 1.8 meets minimum 8")
            << QStringList{ machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome=C:\\jre8"_s }
            << qint64(8) << u"C:\\jre8"_s;
    QTest::newRow("CurrentVersion 17.0.2 meets minimum 17")
            << QStringList{ machine + u"JDK\\CurrentVersion=17.0.2"_s,
                            machine + u"JDK\\17.0.2\\JavaHome=C:\\jdk17"_s }
            << qint64(17) << u"C:\\jdk17"_s;
    QTest::newRow("CurrentVersion that is no version gives nothing")
            << QStringList{ machine + u"JDK\\CurrentVersion=latest"_s,
                            machine + u"JDK\\latest\\JavaHome=C:\\latest"_s }
            << qint64(0) << QString();
    QTest::newRow("minimum subkey before CurrentVersion")
            << QStringList{ machine + u"JRE\\17\\JavaHome=C:\\jre17"_s,
                            machine + u"JRE\\CurrentVersion=1.8"_s,
                            machine + u"JRE\\1.8\\JavaHome=C:\\jre8"_s }
            << qint64(17) << u"C:\\jre17"_s;
    QTest::newRow("CurrentVersion naming no home goes on")
            << QStringList{ machine + u"JRE\\CurrentVersion=9"_s,
                            user + u"JDK\\17\\JavaHome=C:\\user-jdk"_s }
            << qint64(17) << u"C:\\user-jdk"_s;
    QTest::newRow("machine JRE before user JDK")
            << QStringList{ user + u"JDK\\17\\JavaHome=C:\\user-jdk"_s,
                            machine + u"JRE\\17\\JavaHome=C:\\machine-jre"_s }
            << qint64(17) << u"C:\\machine-jre"_s;
    QTest::newRow("first product key wins")
            << QStringList{ machine + u"JDK\\21\\JavaHome=C:\\jdk"_s,
                            machine + u"Java Runtime Environment\\21\\JavaHome=C:\\jre"_s }
            << qint64(21) << u"C:\\jre"_s;
}

void JavaDiscoveryTest::registryResult()
{
    QFETCH(QStringList, entries);
    QFETCH(qint64, minimumVersion);
    QFETCH(QString, expected);
    QCOMPARE(registryJavaHome(registryOver(entries), minimumVersion), expected);
}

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
    QTest::newRow("1. with nothing after it") << u"1."_s << qint64(-1);
    QTest::newRow("no leading number") << u"v17"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << qint64(-1);
}

void JavaDiscoveryTest::registryVersion()
{
    QFETCH(QString, subkey);
    QFETCH(qint64, version);
    QCOMPARE(registryVersionNumber(subkey), version);
}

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
    QTest::newRow("second trailing separator kept")
            << QByteArrayList{ "JAVA_HOME=/opt/jdk-21//" }
            << QStringList{ u"/opt/jdk-21//bin/java"_s, u"/opt/jdk-21//jre/bin/java"_s, u"/java"_s,
                            QString() };
    QTest::newRow("nothing set") << QByteArrayList() << QStringList{ u"/java"_s, QString() };
    QTest::newRow("PATH pieces as they are, relative ones left out")
            << QByteArrayList{ "PATH=:/usr/bin/::.:bin:./bin:../bin" }
            << QStringList{ u"/java"_s, u"/usr/bin//java"_s, u"/java"_s, QString() };
#endif
    QTest::newRow("empty variables add nothing")
            << QByteArrayList{ "JAVA_HOME=", "PATH=" }
            << QStringList{ pathCandidatePattern().arg(QString()), QString() };

    // Two distinct values in a variable's place, so an order mix-up shows.
    const auto homeCandidates = [](const QString &home) {
        QStringList candidates;
        for (const QString &pattern : javaHomeCandidatePatterns())
            candidates.append(pattern.arg(home));
        return candidates;
    };
    QTest::newRow("variables in their order")
            << QByteArrayList{ "JAVA_DIR=e", "JAVA_HOME=d", "JDK_HOME=c", "JAVAHOME=b", "JAVADIR=a" }
            << homeCandidates(u"a"_s) + homeCandidates(u"b"_s) + homeCandidates(u"c"_s)
                    + homeCandidates(u"d"_s) + homeCandidates(u"e"_s)
                    + QStringList{ pathCandidatePattern().arg(QString()), QString() };
    // Values are in the encoding of the process's code page, which is UTF-8 here and on
    // Windows, where the launcher's manifest declares it.
#ifdef Q_OS_WIN
    const QByteArray root = "C:\\";
#else
    const QByteArray root = "/";
#endif
    QTest::newRow("values read in the local 8-bit encoding")
            << QByteArrayList{ "JAVA_HOME=j\xc3\xa9", "PATH=" + root + "p\xc3\xa9" }
            << homeCandidates(u"j\u00e9"_s)
                    + QStringList{ pathCandidatePattern().arg(QString::fromLatin1(root) + u"p\u00e9"_s),
                                   QString() };
}

void JavaDiscoveryTest::candidateList()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QStringList, expected);
    QCOMPARE(javaCandidates(environmentOf(environment)), expected);
}

void JavaDiscoveryTest::probeOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("javaHome");
    QTest::addColumn<int>("version");

    QTest::newRow("Java 8") << propertyLines("/usr/lib/jvm/jre8", "1.8") << QByteArray("/usr/lib/jvm/jre8")
                            << 8;
    QTest::newRow("Java 21") << propertyLines("/opt/jdk-21", "21") << QByteArray("/opt/jdk-21") << 21;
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
    QTest::newRow("later bad version replaces a good one")
            << QByteArray("java.specification.version = 17\njava.specification.version = x\n")
            << QByteArray() << -1;
    QTest::newRow("no version line") << propertyLines("/opt/jdk", QByteArray()) << QByteArray("/opt/jdk")
                                     << -1;
    QTest::newRow("no java.home line") << propertyLines(QByteArray(), "17") << QByteArray() << 17;
    QTest::newRow("prefixes only at the start of a line")
            << QByteArray("x java.home = /x\nx java.specification.version = 17\n") << QByteArray()
            << -1;
    QTest::newRow("no space before the equals sign")
            << QByteArray("java.home= /x\njava.specification.version=17\n") << QByteArray() << -1;
    QTest::newRow("UTF-8 java.home kept as bytes")
            << propertyLines("/opt/j\xc3\xa9", "17") << QByteArray("/opt/j\xc3\xa9") << 17;
    QTest::newRow("no output") << QByteArray() << QByteArray() << -1;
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
    for (const qsizetype pieceSize : { qsizetype(1), qsizetype(7), qsizetype(4096) }) {
        ProbeOutputReader reader;
        for (qsizetype at = 0; at < output.size(); at += pieceSize)
            readProbeOutput(reader, QByteArrayView(output).sliced(at, qMin(pieceSize, output.size() - at)));
        finishProbeOutput(reader);
        QCOMPARE(reader.probe.javaHome, javaHome);
        QCOMPARE(reader.probe.version, version);
    }
}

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
    QTest::newRow("minimum beyond 32 bits") << 2147483647 << qint64(4294967296) << false;
}

void JavaDiscoveryTest::probeAcceptance()
{
    QFETCH(int, version);
    QFETCH(qint64, minimumVersion);
    QFETCH(bool, accepted);
    QCOMPARE(acceptsProbe(ProbeResult{ QByteArray("/j"), version }, minimumVersion), accepted);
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
    QTest::newRow("directory") << u"dir/"_s + java << QByteArray("@/tools") << QString();
#ifndef Q_OS_WIN
    QTest::newRow("file not executable") << u"plain/java"_s << QByteArray("@/tools") << QString();
#endif
    QTest::newRow("missing file") << u"none/"_s + java << QByteArray("@/tools") << QString();
    QTest::newRow("bare name found on PATH")
            << QString() << QByteArray("/nowhere:@/dir:@/plain:@/tools") << u"@/tools/"_s + java;
    QTest::newRow("bare name not found") << QString() << QByteArray("/nowhere") << QString();
    QTest::newRow("bare name unset PATH") << QString() << QByteArray() << QString();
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

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    for (const QString &name : { java, u"sub/"_s + java, u"tools/"_s + java })
        QVERIFY(writeFakeJava(work.filePath(name), log, propertyLines("/j", "17")));
    QVERIFY(QDir(work.path()).mkpath(u"dir/"_s + java));
#ifndef Q_OS_WIN
    QVERIFY(makeFile(work.filePath(u"plain/java"_s), QFile::ReadOwner | QFile::WriteOwner));
#endif

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    QMap<QByteArray, QByteArray> environment;
    if (!path.isNull())
        environment.insert("PATH", path.replace(':', pathListSeparator())
                                           .replace('@', QFile::encodeName(work.path())));
    const auto restore = useSearchEnvironment(environment);

    QCOMPARE(programForCandidate(candidate), expected.replace(u'@', work.path()));
}

void JavaDiscoveryTest::javaInWorkingDirectoryNotStarted_data()
{
    QTest::addColumn<QByteArray>("path");  // null: unset

    QTest::newRow("PATH unset") << QByteArray();
    QTest::newRow("empty PATH entries") << QByteArray(1, pathListSeparator());
    QTest::newRow("PATH without java") << QByteArray("/nowhere");
}

void JavaDiscoveryTest::javaInWorkingDirectoryNotStarted()
{
    QFETCH(QByteArray, path);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    QVERIFY(writeFakeJava(work.filePath(javaLauncherFileName()), log, propertyLines("/j", "17")));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    QMap<QByteArray, QByteArray> environment;
    if (!path.isNull())
        environment.insert("PATH", path);
    const auto restore = useSearchEnvironment(environment);

    QCOMPARE(searchInstalledJavaHome(registryOver({}), 0, 30000), QString());
    QCOMPARE(programsStarted(log), QStringList());
}

void JavaDiscoveryTest::minimumVersion_data()
{
    QTest::addColumn<QByteArray>("firstVersion");
    QTest::addColumn<qint64>("minimumVersion");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("started");

    const QStringList both = { u"first"_s, u"second"_s };
    QTest::newRow("8 accepts 1.8") << QByteArray("1.8") << qint64(8) << u"/first-home"_s
                                   << QStringList{ u"first"_s };
    QTest::newRow("11 rejects 1.8") << QByteArray("1.8") << qint64(11) << u"/second-home"_s << both;
    QTest::newRow("0 accepts 1") << QByteArray("1") << qint64(0) << u"/first-home"_s
                                 << QStringList{ u"first"_s };
    QTest::newRow("version 0 rejected") << QByteArray("0") << qint64(0) << u"/second-home"_s << both;
    QTest::newRow("1.8.0 rejected") << QByteArray("1.8.0") << qint64(0) << u"/second-home"_s << both;
    QTest::newRow("no version rejected") << QByteArray() << qint64(0) << u"/second-home"_s << both;
}

void JavaDiscoveryTest::minimumVersion()
{
    QFETCH(QByteArray, firstVersion);
    QFETCH(qint64, minimumVersion);
    QFETCH(QString, expected);
    QFETCH(QStringList, started);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    const QString first = work.filePath(u"first/bin/"_s + java);
    const QString second = work.filePath(u"second/"_s + java);
    QVERIFY(writeFakeJava(first, log, propertyLines("/first-home", firstVersion)));
    QVERIFY(writeFakeJava(second, log, propertyLines("/second-home", "11")));
    const auto restore = useSearchEnvironment({ { "JAVA_HOME", QFile::encodeName(work.filePath(u"first"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"second"_s)) } });

    QCOMPARE(searchInstalledJavaHome(registryOver({}), minimumVersion, 30000), expected);
    QStringList expectedPrograms;
    for (const QString &name : started)
        expectedPrograms.append(name == u"first"_s ? first : second);
    QCOMPARE(programsStarted(log), expectedPrograms);
}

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

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString home = work.filePath(u"registered"_s);
    if (launcherBelowHome != u"-"_s)
        QVERIFY(QDir().mkpath(home));
    if (!launcherBelowHome.isEmpty() && launcherBelowHome != u"-"_s)
        QVERIFY(makeFile(QDir(home).filePath(launcherBelowHome), QFile::ReadOwner));
    const QString log = work.filePath(u"starts.log"_s);
    const QString onPath = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(onPath, log, propertyLines("/probed-home", probedVersion)));
    const auto restore = useSearchEnvironment({ { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } });

    const RegistryReader registry = registryOver(
            { u"HKEY_CURRENT_USER\\Software\\JavaSoft\\JDK\\17\\JavaHome="_s + home });
    QCOMPARE(searchInstalledJavaHome(registry, 17, 30000),
             registryResultStands ? home : u"/probed-home"_s);
    // A rejected probe leaves the search going, and the bare name finds PATH's java again,
    // which is not probed a second time.
    QCOMPARE(programsStarted(log), probed ? QStringList{ onPath } : QStringList());
}

// An empty path names the working directory to QDir, so a launcher there must not make the
// registry's empty answer a Java home: the candidates are probed as for any missing result.
void JavaDiscoveryTest::emptyRegistryResultIsNoHome()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString jdk = work.filePath(u"jdk"_s);
    QVERIFY(makeFile(QDir(jdk).filePath(u"bin/"_s + java), QFile::ReadOwner));
    QVERIFY(makeFile(QDir(jdk).filePath(u"jre/bin/"_s + java), QFile::ReadOwner));
    const QString log = work.filePath(u"starts.log"_s);
    const QString onPath = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(onPath, log, propertyLines("/probed-home", "21")));
    const auto restore = useSearchEnvironment({ { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } });
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(jdk));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    QCOMPARE(searchInstalledJavaHome(registryOver({}), 17, 30000), u"/probed-home"_s);
    QCOMPARE(programsStarted(log), QStringList{ onPath });
}

void JavaDiscoveryTest::acceptedProbeWithEmptyJavaHome_data()
{
    QTest::addColumn<QByteArray>("laterVersion");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty home stands") << QByteArray("11") << QString();
    QTest::newRow("later home replaces it") << QByteArray("17") << u"/later-home"_s;
}

void JavaDiscoveryTest::acceptedProbeWithEmptyJavaHome()
{
    QFETCH(QByteArray, laterVersion);
    QFETCH(QString, expected);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    const QString homeless = work.filePath(u"homeless/bin/"_s + java);
    const QString later = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(homeless, log, propertyLines(QByteArray(), "17")));
    QVERIFY(writeFakeJava(later, log, propertyLines("/later-home", laterVersion)));
    const auto restore = useSearchEnvironment({ { "JDK_HOME", QFile::encodeName(work.filePath(u"homeless"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } });

    // The registry names a directory without java, so its result would stand but for the probe.
    const RegistryReader registry = registryOver(
            { u"HKEY_LOCAL_MACHINE\\Software\\JavaSoft\\JRE\\17\\JavaHome="_s + work.path() });
    QCOMPARE(searchInstalledJavaHome(registry, 17, 30000), expected);
    // Both are probed; the bare name, which leads to PATH's java again when nothing ended the
    // search, is not.
    QCOMPARE(programsStarted(log), (QStringList{ homeless, later }));
}

void JavaDiscoveryTest::javaHomeDecodedAsUtf8()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    QVERIFY(writeFakeJava(work.filePath(u"tools/"_s + java), log, propertyLines("/opt/j\xc3\xa9", "17")));
    const auto restore = useSearchEnvironment({ { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } });
    QCOMPARE(searchInstalledJavaHome(registryOver({}), 17, 30000), u"/opt/j\u00e9"_s);
}

void JavaDiscoveryTest::hangingJavaKilled()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    const QString hanging = work.filePath(u"hanging/bin/"_s + java);
    const QString next = work.filePath(u"tools/"_s + java);
    QVERIFY(writeHangingJava(hanging, log));
    QVERIFY(writeFakeJava(next, log, propertyLines("/next-home", "17")));
    const auto restore = useSearchEnvironment({ { "JAVA_HOME", QFile::encodeName(work.filePath(u"hanging"_s)) },
                                                { "PATH", QFile::encodeName(work.filePath(u"tools"_s)) } });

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
    QCOMPARE(searchInstalledJavaHome(registryOver({}), 17, limitMs), u"/next-home"_s);
    const QList<Start> starts = startsIn(log);
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts.at(0).program, hanging);
    QCOMPARE(starts.at(1).program, next);
#ifndef Q_OS_WIN
    // Killed and reaped: not even a zombie is left behind.
    QCOMPARE(::kill(pid_t(starts.at(0).pid), 0), -1);
    QCOMPARE(errno, ESRCH);
#endif
}

void JavaDiscoveryTest::childStartsCounted()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.filePath(u"starts.log"_s);
    // JAVADIR: bin/java runs, jre/bin/java is missing. JAVAHOME: bin/java is a directory.
    // JAVA_HOME: jre/bin/java is not executable. PATH: one java, a directory without one, an
    // empty entry; the bare name then finds PATH's java again, probed already.
    const QString javadir = work.filePath(u"javadir/bin/"_s + java);
    const QString onPath = work.filePath(u"tools/"_s + java);
    QVERIFY(writeFakeJava(javadir, log, propertyLines("/javadir-home", "11")));
    QVERIFY(QDir(work.path()).mkpath(u"javahome/bin/"_s + java));
    QVERIFY(makeFile(work.filePath(u"java_home/jre/bin/"_s + java), QFile::ReadOwner));
    QVERIFY(writeFakeJava(onPath, log, propertyLines("/tools-home", "11")));
    QVERIFY(QDir(work.path()).mkpath(u"empty"_s));
    const QByteArray root = QFile::encodeName(work.path());
    const char separator = pathListSeparator();
    const auto restore = useSearchEnvironment({ { "JAVADIR", root + "/javadir" },
                                                { "JAVAHOME", root + "/javahome/" },
                                                { "JAVA_HOME", root + "/java_home" },
                                                { "PATH", root + "/tools" + separator + root + "/empty" + separator } });

    QCOMPARE(searchInstalledJavaHome(registryOver({}), 17, 30000), QString());
    QCOMPARE(programsStarted(log), (QStringList{ javadir, onPath }));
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

    const QString jdkJava = u"jdk/bin/"_s + java;
    const QString otherJava = u"other/"_s + java;
    QTest::newRow("JAVA_HOME's java on PATH too, and as the bare name")
            << QStringList() << QByteArray("jdk") << QStringList{ u"jdk/bin"_s }
            << QStringList{ jdkJava } << QString();
    QTest::newRow("then another java, accepted")
            << QStringList() << QByteArray("jdk") << QStringList{ u"jdk/bin"_s, u"other"_s }
            << QStringList{ jdkJava, otherJava } << u"/other-home"_s;
    QTest::newRow("one PATH entry twice")
            << QStringList() << QByteArray() << QStringList{ u"jdk/bin"_s, u"jdk/bin"_s }
            << QStringList{ jdkJava } << QString();
    // Qt makes Windows shortcut files for links, which are no directories or programs.
#ifndef Q_OS_WIN
    QTest::newRow("a PATH entry that links to another")
            << QStringList{ u"bin -> jdk/bin"_s } << QByteArray() << QStringList{ u"jdk/bin"_s, u"bin"_s }
            << QStringList{ jdkJava } << QString();
    QTest::newRow("a link to the java file, started by the link's name")
            << QStringList{ u"tools/java -> jdk/bin/java"_s } << QByteArray()
            << QStringList{ u"tools"_s, u"jdk/bin"_s, u"other"_s }
            << QStringList{ u"tools/java"_s, otherJava } << u"/other-home"_s;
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

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir root(work.path());
    const QString log = root.filePath(u"starts.log"_s);
    QVERIFY(writeFakeJava(root.filePath(u"jdk/bin/"_s + java), log, propertyLines("/jdk-home", "11")));
    QVERIFY(writeFakeJava(root.filePath(u"other/"_s + java), log, propertyLines("/other-home", "17")));
    for (const QString &link : links) {
        const QStringList ends = link.split(u" -> "_s);
        QVERIFY(root.mkpath(QFileInfo(root.filePath(ends.at(0))).path()));
        QVERIFY(QFile::link(root.filePath(ends.at(1)), root.filePath(ends.at(0))));
    }
    QMap<QByteArray, QByteArray> environment;
    if (!javaHome.isEmpty())
        environment.insert("JAVA_HOME", QFile::encodeName(root.filePath(QString::fromLatin1(javaHome))));
    QByteArrayList entries;
    for (const QString &entry : path)
        entries.append(QFile::encodeName(QDir::toNativeSeparators(root.filePath(entry))));
    environment.insert("PATH", entries.join(pathListSeparator()));
    const auto restore = useSearchEnvironment(environment);

    QCOMPARE(searchInstalledJavaHome(registryOver({}), 17, 30000), expected);
    QStringList expectedPrograms;
    for (const QString &program : started)
        expectedPrograms.append(root.filePath(program));
    QCOMPARE(programsStarted(log), expectedPrograms);
}

// A class printing the Java home it runs in, compiled with the JDK's javac into `directory`.
static bool compileJavaHomePrinter(const QString &directory)
{
    QFile source(QDir(directory).filePath(u"JavaHomePrinter.java"_s));
    if (!source.open(QIODevice::WriteOnly))
        return false;
    source.write("public class JavaHomePrinter {\n"
                 "    public static void main(String[] args) {\n"
                 "        System.out.println(\"running in \" + System.getProperty(\"java.home\"));\n"
                 "    }\n"
                 "}\n");
    source.close();
    QProcess javac;
    javac.setProcessChannelMode(QProcess::ForwardedChannels);
    javac.start(openJdkHome + u"/bin/javac"_s, { u"-d"_s, directory, source.fileName() });
    return javac.waitForFinished(120000) && javac.exitStatus() == QProcess::NormalExit
            && javac.exitCode() == 0;
}

static QProcessEnvironment environmentWithJavaFirstOnPath()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : searchVariables)
        environment.remove(QLatin1String(name));
    environment.insert(u"PATH"_s, openJdkHome + u"/bin:"_s + qEnvironmentVariable("PATH"));
    return environment;
}

void JavaDiscoveryTest::launcherRunsOnInstalledJava()
{
    REQUIRE_OPENJDK();
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(compileJavaHomePrinter(work.path()));
    const QString launcher = work.filePath(u"Printer"_s);
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), 17);
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    parameters.insert(qint64(ClassPath), QCborArray{ work.path() });
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    LauncherStart start;
    start.environment = environmentWithJavaFirstOnPath();
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.standardOutput, "running in " + QFile::encodeName(openJdkHome) + '\n');
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.crashed);
}

void JavaDiscoveryTest::launcherWithoutJavaOfTheVersion()
{
    REQUIRE_OPENJDK();
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString launcher = work.filePath(u"Demanding"_s);
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), 99);
    parameters.insert(qint64(MainClass), u"JavaHomePrinter"_s);
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));

    LauncherStart start;
    start.environment = environmentWithJavaFirstOnPath();
    const LauncherRun run = runLauncher(launcher, start);
    QCOMPARE(run.standardError, QByteArray("Unable to find Java\n"));
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.exitCode, 255);
    QVERIFY(!run.crashed);
}

QTEST_GUILESS_MAIN(JavaDiscoveryTest)
#include "tst_javadiscovery.moc"
