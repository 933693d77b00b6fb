// The installed-Java search against the real registry: keys written with reg.exe below
// Software\JavaSoft of the machine and the user, read back through QSettings. The keys name a
// Java version no installer writes, so that a Java installed on the machine stays out of it,
// and each row removes what it wrote, the keys above it that reg.exe created included. The
// search only reads: a key it looks at that is missing stays missing. CTest runs this test
// alone: while a row's keys exist, a launcher of another test searching the registry could
// find them.
#include "fakejava.h"
#include "javadiscovery.h"
#include "javaregistry.h"
#include "jvmfixture.h"
#include "runtimeparameters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

using namespace ParameterBlock;
using namespace Qt::StringLiterals;

static constexpr qint64 testVersion = 731;

static QString javaSoftKey(const QString &root, const QString &product)
{
    return root + u"\\Software\\JavaSoft\\"_s + product;
}

static bool runReg(const QStringList &arguments)
{
    QProcess reg;
    reg.start(u"reg"_s, arguments);
    return reg.waitForFinished(60000) && reg.exitStatus() == QProcess::NormalExit
            && reg.exitCode() == 0;
}

static bool keyExists(const QString &key)
{
    return runReg({ u"query"_s, key });
}

// The keys among these that exist, as one line for a failure message.
static QString existingKeys(const QStringList &keys)
{
    QStringList existing;
    for (const QString &key : keys) {
        if (keyExists(key))
            existing.append(key);
    }
    return existing.join(u"; "_s);
}

// The product keys that the search reads, and their parent, that are missing now. A missing
// parent stands for its product keys.
static QStringList missingSearchedKeys()
{
    static const QString products[] = { u"Java Runtime Environment"_s, u"JRE"_s,
                                        u"Java Development Kit"_s, u"JDK"_s };
    QStringList missing;
    for (const QString &root : { u"HKEY_LOCAL_MACHINE"_s, u"HKEY_CURRENT_USER"_s }) {
        const QString javaSoft = root + u"\\Software\\JavaSoft"_s;
        if (!keyExists(javaSoft)) {
            missing.append(javaSoft);
            continue;
        }
        for (const QString &product : products) {
            if (!keyExists(javaSoftKey(root, product)))
                missing.append(javaSoftKey(root, product));
        }
    }
    return missing;
}

static void deleteKeys(const QStringList &keys)
{
    for (const QString &key : keys)
        runReg({ u"delete"_s, key, u"/f"_s });
}

// The guard that deletes the keys, with all below them, when it goes.
static auto deleteKeysAtEnd(const QStringList &keys)
{
    return qScopeGuard([keys] { deleteKeys(keys); });
}

// Under wine the registry is the test's own prefix's, so a product key's CurrentVersion may
// be set; on a real Windows machine it belongs to the Java installed there.
static bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct RegistryEntry
{
    QString key;      // full key path, e.g. HKEY_CURRENT_USER\Software\JavaSoft\JDK\731
    QString name;
    QString data;
    QString type = QStringLiteral("REG_SZ");
};

// The highest key on the way to `key` that is missing now, which writing `key` would create
// with all below it; empty when `key` exists.
static QString firstMissingKey(const QString &key)
{
    const HKEY root = key.startsWith(u"HKEY_LOCAL_MACHINE\\"_s) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QStringList parts = key.split(u'\\');
    for (qsizetype depth = 2; depth <= parts.size(); ++depth) {
        const QString path = parts.mid(1, depth - 1).join(u'\\');
        HKEY opened = nullptr;
        if (RegOpenKeyExW(root, reinterpret_cast<const wchar_t *>(path.utf16()), 0, KEY_READ, &opened)
            != ERROR_SUCCESS)
            return parts.mid(0, depth).join(u'\\');
        RegCloseKey(opened);
    }
    return QString();
}

// Writes the entries and returns the guard that deletes the keys they made, the highest one
// that was missing before each. An entry of a product key itself (CurrentVersion) is removed as
// a value, leaving the key in place.
static auto writeRegistry(const QList<RegistryEntry> &entries, bool *written)
{
    QStringList madeKeys;
    QList<RegistryEntry> madeValues;
    *written = true;
    for (const RegistryEntry &entry : entries) {
        const QString made = firstMissingKey(entry.key);
        if (!runReg({ u"add"_s, entry.key, u"/v"_s, entry.name, u"/t"_s, entry.type, u"/d"_s,
                      entry.data, u"/f"_s })) {
            *written = false;
            break;
        }
        if (entry.name == u"CurrentVersion"_s)
            madeValues.append(entry);
        else if (!madeKeys.contains(entry.key))
            madeKeys.append(made.isEmpty() ? entry.key : made);
    }
    return qScopeGuard([madeKeys, madeValues] {
        for (const QString &key : madeKeys)
            runReg({ u"delete"_s, key, u"/f"_s });
        for (const RegistryEntry &value : madeValues)
            runReg({ u"delete"_s, value.key, u"/v"_s, value.name, u"/f"_s });
    });
}

class JavaRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheRegistry_data();
    void readsTheRegistry();
    void readerCreatesNoKey();
    void staleCurrentVersionGivesWayToJavaHome();
    void launcherRunsTheRegisteredJava();
    void vendorKeys_data();
    void vendorKeys();
    void registeredJavaForAnotherProcessor();
    void launcherRunsTheVendorsJava();
};

void JavaRegistryTest::readsTheRegistry_data()
{
    QTest::addColumn<QList<RegistryEntry>>("entries");
    QTest::addColumn<bool>("changesCurrentVersion");
    QTest::addColumn<QString>("expected");

    const QString machine = u"HKEY_LOCAL_MACHINE"_s;
    const QString user = u"HKEY_CURRENT_USER"_s;
    const QString version = QString::number(testVersion);
    QTest::newRow("nothing recorded") << QList<RegistryEntry>() << false << QString();
    QTest::newRow("user JDK")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JDK"_s) + u'\\' + version, u"JavaHome"_s,
                                       u"C:\\jdk-user"_s } }
            << false << u"C:\\jdk-user"_s;
    QTest::newRow("machine JRE before user JDK")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JDK"_s) + u'\\' + version, u"JavaHome"_s,
                                       u"C:\\jdk-user"_s },
                                     { javaSoftKey(machine, u"JRE"_s) + u'\\' + version,
                                       u"JavaHome"_s, u"C:\\jre-machine"_s } }
            << false << u"C:\\jre-machine"_s;
    QTest::newRow("Java Development Kit before JDK, text in UTF-16")
            << QList<RegistryEntry>{ { javaSoftKey(machine, u"JDK"_s) + u'\\' + version,
                                       u"JavaHome"_s, u"C:\\later"_s },
                                     { javaSoftKey(machine, u"Java Development Kit"_s) + u'\\'
                                               + version,
                                       u"JavaHome"_s, u"C:\\j\u00e9-\u65e5\u672c"_s } }
            << false << u"C:\\j\u00e9-\u65e5\u672c"_s;
    // A JRE 8 installer writes CurrentVersion "1.8": it counts only for a minimum of 8 or less.
    QTest::newRow("CurrentVersion below the minimum gives nothing")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JRE"_s), u"CurrentVersion"_s,
                                       u"1.8-korvane-test"_s },
                                     { javaSoftKey(user, u"JRE"_s) + u"\\1.8-korvane-test"_s,
                                       u"JavaHome"_s, u"C:\\jre8"_s } }
            << true << QString();
    QTest::newRow("CurrentVersion below the minimum: the next key answers")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JRE"_s), u"CurrentVersion"_s,
                                       u"1.8-korvane-test"_s },
                                     { javaSoftKey(user, u"JRE"_s) + u"\\1.8-korvane-test"_s,
                                       u"JavaHome"_s, u"C:\\jre8"_s },
                                     { javaSoftKey(user, u"JDK"_s) + u'\\' + version, u"JavaHome"_s,
                                       u"C:\\jdk-user"_s } }
            << true << u"C:\\jdk-user"_s;
    QTest::newRow("JavaHome in quotes, with a trailing ;")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JDK"_s) + u'\\' + version, u"JavaHome"_s,
                                       u" \"C:\\jdk-user\"; "_s } }
            << false << u"C:\\jdk-user"_s;
    QTest::newRow("relative JavaHome is none: the next key answers")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JRE"_s) + u'\\' + version, u"JavaHome"_s,
                                       u"jre-relative"_s },
                                     { javaSoftKey(user, u"JDK"_s) + u'\\' + version, u"JavaHome"_s,
                                       u"C:\\jdk-user"_s } }
            << false << u"C:\\jdk-user"_s;
    QTest::newRow("CurrentVersion of the minimum names the subkey")
            << QList<RegistryEntry>{ { javaSoftKey(user, u"JRE"_s), u"CurrentVersion"_s,
                                       version + u".0-korvane-test"_s },
                                     { javaSoftKey(user, u"JRE"_s) + u'\\' + version
                                               + u".0-korvane-test"_s,
                                       u"JavaHome"_s, u"C:\\jre-current"_s } }
            << true << u"C:\\jre-current"_s;
}

void JavaRegistryTest::readsTheRegistry()
{
    QFETCH(QList<RegistryEntry>, entries);
    QFETCH(bool, changesCurrentVersion);
    QFETCH(QString, expected);
    if (changesCurrentVersion && !runsUnderWine())
        QSKIP("CurrentVersion is the installed Java's on a real Windows machine");

    // The searched keys missing now are deleted at the end, whoever makes them: reg.exe
    // writing the entries, or a search that should not.
    const auto removeCreatedKeys = deleteKeysAtEnd(missingSearchedKeys());
    bool written = false;
    const auto removeEntries = writeRegistry(entries, &written);
    if (!written)
        QSKIP("reg add was refused: writing HKEY_LOCAL_MACHINE needs administrator rights");
    const QStringList missing = missingSearchedKeys();
    QCOMPARE(registryJava(systemRegistry(), testVersion).home, expected);
    QCOMPARE(existingKeys(missing), QString());
}

void JavaRegistryTest::readerCreatesNoKey()
{
    // Empty product keys left by another program or an older launcher would hide the keys that
    // a search creates; keys of a name nobody else uses show it whatever the machine holds.
    const QStringList keys = { u"HKEY_LOCAL_MACHINE\\Software\\Korvane Test"_s,
                               u"HKEY_CURRENT_USER\\Software\\Korvane Test"_s };
    deleteKeys(keys);   // left by a run that was stopped half way
    const auto removeCreatedKeys = deleteKeysAtEnd(keys);

    const RegistryReader registry = systemRegistry();
    for (const QString &key : keys) {
        const QString product = key + u"\\JavaSoft\\JDK"_s;
        QCOMPARE(registry.value(product, QString::number(testVersion), u"JavaHome"_s), QString());
        QCOMPARE(registry.value(product, QString(), u"CurrentVersion"_s), QString());
        QVERIFY(!registry.contains(product, u"CurrentVersion"_s));
        QCOMPARE(registry.subkeys(product), QStringList());
    }
    QCOMPARE(existingKeys(keys), QString());
}

// JAVA_HOME names the given home until the returned guard goes, which puts back what it was.
static auto javaHomeSetTo(const QString &home)
{
    const bool wasSet = qEnvironmentVariableIsSet("JAVA_HOME");
    const QByteArray previous = qgetenv("JAVA_HOME");
    qputenv("JAVA_HOME", QDir::toNativeSeparators(home).toLocal8Bit());
    return qScopeGuard([wasSet, previous] {
        if (wasSet)
            qputenv("JAVA_HOME", previous);
        else
            qunsetenv("JAVA_HOME");
    });
}

// The case of an application that asks for a Java the registry's current one is older than:
// a complete Java home of that older version, registered as current, and the Java of the
// application on JAVA_HOME, a fake java.exe that reports the minimum version.
void JavaRegistryTest::staleCurrentVersionGivesWayToJavaHome()
{
    if (!runsUnderWine())
        QSKIP("CurrentVersion is the installed Java's on a real Windows machine");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString stale = QDir::toNativeSeparators(work.filePath(u"jre8"_s));
    QVERIFY(QDir().mkpath(stale + u"/bin"_s));
    QFile staleJava(stale + u"/bin/java.exe"_s);
    QVERIFY(staleJava.open(QIODevice::WriteOnly));
    staleJava.close();
    const QString jdk = work.filePath(u"jdk"_s);
    QVERIFY(writeFakeJava(jdk + u"/bin/java.exe"_s, work.filePath(u"starts.log"_s),
                          "java.home = " + jdk.toUtf8() + "\njava.specification.version = "
                                  + QByteArray::number(testVersion) + '\n'));

    const auto removeCreatedKeys = deleteKeysAtEnd(missingSearchedKeys());
    const QString product = javaSoftKey(u"HKEY_CURRENT_USER"_s, u"Java Runtime Environment"_s);
    bool written = false;
    const auto removeEntries = writeRegistry(
            { { product, u"CurrentVersion"_s, u"1.8"_s },
              { product + u"\\1.8"_s, u"JavaHome"_s, stale } },
            &written);
    QVERIFY(written);
    const auto restore = javaHomeSetTo(jdk);

    QCOMPARE(searchInstalledJavaHome(systemRegistry(), processEnvironment(), testVersion, 30000).javaHome, jdk);
}

void JavaRegistryTest::launcherRunsTheRegisteredJava()
{
    // A Java home with bin\java.exe, which is what makes the registry's answer stand without a
    // probe, and the test-double JVM: there is no Windows JDK on the build machine.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString home = work.filePath(u"registered java"_s);
    QVERIFY(QDir().mkpath(home + u"/bin/server"_s));
    QFile java(home + u"/bin/java.exe"_s);
    QVERIFY(java.open(QIODevice::WriteOnly));
    java.close();
    const QString library = jvmLibraryBelowHome(u"server"_s);
    QVERIFY(QFile::copy(QDir(fakeJavaHome()).filePath(library), QDir(home).filePath(library)));

    const auto removeCreatedKeys = deleteKeysAtEnd(missingSearchedKeys());
    bool written = false;
    const auto removeEntries = writeRegistry(
            { { javaSoftKey(u"HKEY_CURRENT_USER"_s, u"JDK"_s) + u'\\' + QString::number(testVersion),
                u"JavaHome"_s, QDir::toNativeSeparators(home) } },
            &written);
    QVERIFY(written);
    const QStringList missing = missingSearchedKeys();
    QCOMPARE(searchInstalledJavaHome(systemRegistry(), processEnvironment(), testVersion, 30000).javaHome,
             QDir::toNativeSeparators(home));
    QCOMPARE(existingKeys(missing), QString());

    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), testVersion);
    parameters.insert(qint64(MainClass), u"a.b.Main"_s);
    const QString log = work.filePath(u"jvm.log"_s);
    LauncherStart start;
    start.arguments = { u"\u00e9"_s };
    start.environment = fakeJvmEnvironment(log);
    start.environment.insert(u"FAKEJVM_SPECIFICATION_VERSION"_s, QString::number(testVersion));
    const LauncherRun run = runStampedLauncher(work.path(), parameters, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(readFile(log).contains("main main class main method, 1 arguments: [ e9 ]"),
             readFile(log).constData());
    QCOMPARE(existingKeys(missing), QString());
}

// The vendors' keys of the machine and the user, as their installers write them. Homes of the
// test's versions only are looked at: a real Windows machine may have vendors' Javas of its own.
void JavaRegistryTest::vendorKeys_data()
{
    QTest::addColumn<QList<RegistryEntry>>("entries");
    QTest::addColumn<QStringList>("expected");   // "home=version", in the order of preference

    const QString machine = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\"_s;
    const QString user = u"HKEY_CURRENT_USER\\SOFTWARE\\"_s;
    QTest::newRow("Microsoft's Path, a REG_EXPAND_SZ, expanded")
            << QList<RegistryEntry>{ { user + u"Microsoft\\JDK\\731.0.1.12\\hotspot\\MSI"_s, u"Path"_s,
                                       u"%SystemDrive%\\korvane-jdks\\microsoft-731\\"_s, u"REG_EXPAND_SZ"_s } }
            << QStringList{ u"C:\\korvane-jdks\\microsoft-731\\=731"_s };
    QTest::newRow("a REG_SZ with % in it taken as it is")
            << QList<RegistryEntry>{ { user + u"Azul Systems\\Zulu\\zulu-731"_s, u"InstallationPath"_s,
                                       u"C:\\100%SystemDrive%\\zulu-731\\"_s } }
            << QStringList{ u"C:\\100%SystemDrive%\\zulu-731\\=731"_s };
    QTest::newRow("the machine's Eclipse Adoptium and the user's Liberica, highest first")
            << QList<RegistryEntry>{ { user + u"BellSoft\\Liberica\\jdk-730"_s, u"InstallationPath"_s,
                                       u"C:\\liberica-730"_s },
                                     { machine + u"Eclipse Adoptium\\JDK\\731.0.2.8\\hotspot\\MSI"_s, u"Path"_s,
                                       u"\"C:\\adoptium-731\""_s } }
            << QStringList{ u"C:\\adoptium-731=731"_s, u"C:\\liberica-730=730"_s };
}

void JavaRegistryTest::vendorKeys()
{
    QFETCH(QList<RegistryEntry>, entries);
    QFETCH(QStringList, expected);

    bool written = false;
    const auto removeEntries = writeRegistry(entries, &written);
    if (!written)
        QSKIP("reg add was refused: writing HKEY_LOCAL_MACHINE needs administrator rights");
    QStringList found;
    for (const FoundJava &java : vendorJavas(systemRegistry())) {
        if (java.version >= testVersion - 1)
            found.append(java.home + u'=' + QString::number(java.version));
    }
    QCOMPARE(found, expected);
}

// Writes the test double's jvm.dll below a Java home, patched to another processor's machine
// when asked: there is no Windows JDK here.
static bool writeJvmLibrary(const QString &home, bool foreign)
{
    QByteArray library = readFile(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)));
    if (foreign)
        library = withImageMachine(library, foreignImageMachine(library));
    QFile file(QDir(home).filePath(jvmLibraryBelowHome(u"server"_s)));
    return !library.isEmpty() && QDir().mkpath(QFileInfo(file).absolutePath())
            && file.open(QIODevice::WriteOnly) && file.write(library) == library.size();
}

// An x64 JDK registered on Windows on ARM64, whose x64 and ARM64 programs read the same registry
// view: passed over, and the search goes on to JAVA_HOME's Java. The test double's jvm.dll,
// patched to the other processor, stands for it (ARM64 in the x64 build, x64 in the ARM64 one).
void JavaRegistryTest::registeredJavaForAnotherProcessor()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString registered = QDir::toNativeSeparators(work.filePath(u"registered"_s));
    QVERIFY(QDir().mkpath(registered + u"/bin"_s));
    QFile registeredJava(registered + u"/bin/java.exe"_s);
    QVERIFY(registeredJava.open(QIODevice::WriteOnly));
    registeredJava.close();
    QVERIFY(writeJvmLibrary(registered, true));
    const QString jdk = work.filePath(u"jdk"_s);
    QVERIFY(writeFakeJava(jdk + u"/bin/java.exe"_s, work.filePath(u"starts.log"_s),
                          "java.home = " + jdk.toUtf8() + "\njava.specification.version = "
                                  + QByteArray::number(testVersion) + '\n'));
    QVERIFY(writeJvmLibrary(jdk, false));

    const auto removeCreatedKeys = deleteKeysAtEnd(missingSearchedKeys());
    bool written = false;
    const auto removeEntries = writeRegistry(
            { { javaSoftKey(u"HKEY_CURRENT_USER"_s, u"JDK"_s) + u'\\' + QString::number(testVersion),
                u"JavaHome"_s, registered } },
            &written);
    QVERIFY(written);
    const auto restore = javaHomeSetTo(jdk);

    const InstalledJavaSearch search = searchInstalledJavaHome(systemRegistry(), processEnvironment(), testVersion, 30000);
    QCOMPARE(search.javaHome, jdk);
    QCOMPARE(foundJavaList(search.turnedDown),
             registered + u" (Java %1 for %2)"_s.arg(testVersion).arg(foreignProcessorName()));
}

// A Java that only a vendor's key names, as an OpenJDK installer leaves it when the JavaSoft
// keys were not asked for: the launcher runs on it. Its Path is a REG_EXPAND_SZ, as Microsoft's
// installer writes it.
void JavaRegistryTest::launcherRunsTheVendorsJava()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString home = QDir::toNativeSeparators(work.filePath(u"vendor java"_s));
    QVERIFY2(home.startsWith(u"C:\\"_s, Qt::CaseInsensitive), qPrintable(home));
    QVERIFY(QDir().mkpath(home + u"/bin"_s));
    QFile java(home + u"/bin/java.exe"_s);
    QVERIFY(java.open(QIODevice::WriteOnly));
    java.close();
    QVERIFY(writeJvmLibrary(home, false));

    const auto removeCreatedKeys = deleteKeysAtEnd(missingSearchedKeys());
    bool written = false;
    const auto removeEntries = writeRegistry(
            { { u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\JDK\\%1.0.1.12\\hotspot\\MSI"_s.arg(testVersion),
                u"Path"_s, u"%SystemDrive%"_s + home.mid(2) + u'\\', u"REG_EXPAND_SZ"_s } },
            &written);
    QVERIFY(written);

    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(InstalledJava));
    parameters.insert(qint64(MinimumJavaVersion), testVersion);
    parameters.insert(qint64(MainClass), u"a.b.Main"_s);
    const QString log = work.filePath(u"jvm.log"_s);
    LauncherStart start;
    start.environment = fakeJvmEnvironment(log);
    start.environment.insert(u"FAKEJVM_SPECIFICATION_VERSION"_s, QString::number(testVersion));
    const LauncherRun run = runStampedLauncher(work.path(), parameters, start);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(readFile(log).contains("main main class main method"), readFile(log).constData());
}

QTEST_GUILESS_MAIN(JavaRegistryTest)
#include "tst_javaregistry.moc"
