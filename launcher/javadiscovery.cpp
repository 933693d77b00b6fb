#include "javadiscovery.h"

#include "jvmlibrary.h"
#include "libraryimage.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1String>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>

static constexpr int probeTimeLimitMs = 30000;

// The root is the outer loop: every product key of the machine comes before the user's.
static const char *const registryRoots[] = { "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" };
static const char *const registryProductKeys[] = { "Java Runtime Environment", "JRE",
                                                   "Java Development Kit", "JDK" };

static const char *const javaHomeVariables[] = { "JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME",
                                                 "JAVA_DIR" };

// The keys that the OpenJDK vendors' installers write, below each root: a subkey per version or
// name, and below it (through `below`, when there is one) the value naming the home.
struct VendorKey
{
    const char *key;
    const char *below;
    const char *value;
};
static const VendorKey vendorKeys[] = {
    { "SOFTWARE\\Eclipse Adoptium\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JRE", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JRE", "openj9\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JRE", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JRE", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Foundation\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Foundation\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Microsoft\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Azul Systems\\Zulu", nullptr, "InstallationPath" },
    { "SOFTWARE\\BellSoft\\Liberica", nullptr, "InstallationPath" },
};

// More than a release file of any Java holds.
static constexpr qint64 releaseFileLimit = 64 * 1024;

EnvironmentReader processEnvironment()
{
    return [](const char *name) { return qgetenv(name); };
}

QString pathInValue(const QString &value)
{
    QString path = value.trimmed();
    if (path.endsWith(QLatin1Char(pathListSeparator())))
        path = path.chopped(1).trimmed();
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.sliced(1, path.size() - 2);
    return path;
}

qint64 javaVersionNumber(const QString &version)
{
    QStringView number = version;
    // Before Java 9 the version was written 1.N; "1.8" and "1.8.0_301" stand for Java 8.
    if (number.startsWith(QLatin1String("1.")))
        number = number.sliced(2);
    qsizetype digits = 0;
    while (digits < number.size() && number.at(digits) >= u'0' && number.at(digits) <= u'9')
        ++digits;
    bool parsed = false;
    const qint64 value = number.first(digits).toLongLong(&parsed, 10);
    return parsed ? value : -1;
}

// An absolute path only: a relative one would name a place below wherever the user stands.
static QString registryHome(const RegistryReader &registry, const QString &keyPath,
                            const QString &subkey, const QString &name)
{
    const QString home = pathInValue(registry.value(keyPath, subkey, name));
    return isAbsoluteSearchPath(home) ? home : QString();
}

FoundJava registryJava(const RegistryReader &registry, qint64 minimumVersion,
                       QList<FoundJava> *older)
{
    const QString javaHomeValue = QStringLiteral("JavaHome");
    const QString currentVersionValue = QStringLiteral("CurrentVersion");
    const QString versionSubkey = QString::number(minimumVersion, 10);
    for (const char *root : registryRoots) {
        for (const char *product : registryProductKeys) {
            const QString keyPath = QStringLiteral("%1\\Software\\JavaSoft\\%2")
                                            .arg(QLatin1String(root), QLatin1String(product));
            FoundJava java{ registryHome(registry, keyPath, versionSubkey, javaHomeValue),
                            minimumVersion, {} };
            if (java.home.isEmpty() && registry.contains(keyPath, currentVersionValue)) {
                // An installer of an older Java may have left its version current: a JRE 8
                // must not stand for the 17 that the application asked for.
                const QString currentVersion =
                        registry.value(keyPath, QString(), currentVersionValue);
                const FoundJava current{
                    registryHome(registry, keyPath, currentVersion, javaHomeValue),
                    javaVersionNumber(currentVersion), {}
                };
                if (current.version >= 0 && current.version >= minimumVersion)
                    java = current;
                else if (older && !current.home.isEmpty())
                    older->append(current);
            }
            if (!java.home.isEmpty())
                return java;
        }
    }
    return FoundJava();
}

bool acceptsRegistryResult(const QString &registryResult)
{
    if (registryResult.isEmpty())
        return false;
    const QDir home(registryResult);
    if (!home.exists())
        return false;
    const QStringList launcherPaths = javaHomeLauncherPaths();
    for (const QString &launcherPath : launcherPaths) {
        if (QFileInfo::exists(home.absoluteFilePath(launcherPath)))
            return true;
    }
    return false;
}

// The version in a vendor's subkey name: its first number, "17.0.2.8" and "zulu-21" alike.
static qint64 vendorKeyVersion(const QString &name)
{
    const qsizetype digit = std::find_if(name.cbegin(), name.cend(),
                                         [](QChar c) { return c >= u'0' && c <= u'9'; })
            - name.cbegin();
    return javaVersionNumber(name.sliced(digit));
}

static QByteArray releaseFileOf(const QDir &home)
{
    QFile file(home.filePath(QStringLiteral("release")));
    // Not a device or a pipe, which could be read without end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(releaseFileLimit);
}

QList<FoundJava> vendorJavas(const RegistryReader &registry)
{
    QList<FoundJava> javas;
    for (const char *root : registryRoots) {
        for (const VendorKey &vendor : vendorKeys) {
            const QString keyPath = QLatin1String(root) + u'\\' + QLatin1String(vendor.key);
            const QStringList subkeys = registry.subkeys(keyPath);
            for (const QString &subkey : subkeys) {
                const QString below =
                        vendor.below ? subkey + u'\\' + QLatin1String(vendor.below) : subkey;
                FoundJava java{ registryHome(registry, keyPath, below, QLatin1String(vendor.value)),
                                vendorKeyVersion(subkey), {} };
                if (java.home.isEmpty())
                    continue;
                if (java.version < 0) {
                    java.version =
                            javaVersionNumber(releaseJavaVersion(releaseFileOf(QDir(java.home))));
                }
                if (java.version >= 0)
                    javas.append(java);
            }
        }
    }
    std::stable_sort(javas.begin(), javas.end(),
                     [](const FoundJava &a, const FoundJava &b) { return a.version > b.version; });
    return javas;
}

QStringList javaCandidates(const EnvironmentReader &environment)
{
    QStringList candidates;
    const QStringList homePatterns = javaHomeCandidatePatterns();
    for (const char *variable : javaHomeVariables) {
        QString home = pathInValue(QString::fromLocal8Bit(environment(variable)));
        // An unset or empty variable adds nothing, and a relative home would name a java
        // wherever the user stands.
        if (!isAbsoluteSearchPath(home))
            continue;
        // Only one trailing separator goes: a doubled one stays visible in the candidates.
        if (home.endsWith(QLatin1Char(directorySeparator())))
            home.chop(1);
        for (const QString &pattern : homePatterns)
            candidates.append(pattern.arg(home));
    }
    // Every piece counts, empty ones too, so an unset PATH still gives one candidate. A relative
    // entry (".", "bin") would take a java from wherever the user stands: it gives none.
    const QByteArrayList pathEntries = environment("PATH").split(pathListSeparator());
    const QString pathPattern = pathCandidatePattern();
    for (const QByteArray &entry : pathEntries) {
        const QString candidate = pathPattern.arg(QString::fromLocal8Bit(entry));
        if (isAbsoluteSearchPath(candidate))
            candidates.append(candidate);
    }
    candidates.append(QString());
    return candidates;
}

QString programForCandidate(const QString &candidate)
{
    const QFileInfo file(candidate);
    if (file.exists() && file.isFile() && file.isExecutable())
        return file.absoluteFilePath();
    // Windows would look for a bare name in the current directory before PATH, so a java.exe
    // lying wherever the user stands would run; the bare name is resolved elsewhere instead.
    if (candidate.isEmpty())
        return findProgramOutsideCurrentDirectory(javaLauncherFileName());
    return QString();
}

QString releaseJavaVersion(const QByteArray &releaseFile)
{
    static constexpr QByteArrayView key = "JAVA_VERSION=";
    const QByteArrayList lines = releaseFile.split('\n');
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(key))
            continue;
        QByteArray value = line.mid(key.size());
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return QString();
}

FoundJava releaseFileJava(const QString &javaFile)
{
    QDir home = QFileInfo(javaFile).dir();
    if (home.dirName() != QLatin1String("bin") || !home.cdUp())
        return FoundJava();
    // Java 8 writes "1.8.0_..." here, and its java.home is the jre below: it is probed.
    const qint64 version = javaVersionNumber(releaseJavaVersion(releaseFileOf(home)));
    if (version < 9)
        return FoundJava();
    // A home that cannot be loaded from is left to the probe, whose java then fails as well and
    // lets the search go on.
    if (!locateJvmLibrary(home.path()).isFile())
        return FoundJava();
    // As java itself reports its home: with the system's separators.
    return { QDir::toNativeSeparators(home.path()), version, {} };
}

static void readProbeLine(ProbeResult &probe, const QByteArray &rawLine)
{
    static constexpr QByteArrayView javaHomePrefix = "java.home = ";
    static constexpr QByteArrayView versionPrefix = "java.specification.version = ";
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith(javaHomePrefix)) {
        probe.javaHome = line.mid(javaHomePrefix.size());
    } else if (line.startsWith(versionPrefix)) {
        QString version = QString::fromUtf8(line.mid(versionPrefix.size()));
        // Before Java 9 the version was written 1.N.
        if (version.startsWith(QLatin1String("1.")))
            version.remove(0, 2);
        bool parsed = false;
        const int number = version.toInt(&parsed, 10);
        probe.version = parsed ? number : -1;
    }
}

void readProbeOutput(ProbeOutputReader &reader, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        if (!reader.lineTooLong)
            reader.line += piece;
        // No property line is this long; holding it would let a child fill the memory.
        if (reader.line.size() > ProbeOutputReader::maximumLineLength) {
            reader.line.clear();
            reader.lineTooLong = true;
        }
        if (end < 0)
            return;
        finishProbeOutput(reader);
        bytes = bytes.sliced(end + 1);
    }
}

void finishProbeOutput(ProbeOutputReader &reader)
{
    if (!reader.lineTooLong)
        readProbeLine(reader.probe, reader.line);
    reader.line.clear();
    reader.lineTooLong = false;
}

ProbeResult parseProbeOutput(const QByteArray &output)
{
    ProbeOutputReader reader;
    readProbeOutput(reader, output);
    finishProbeOutput(reader);
    return reader.probe;
}

QString decodeProbeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromSystemCodePage(bytes) : text;
}

bool acceptsVersion(qint64 version, qint64 minimumVersion)
{
    return version > 0 && version >= minimumVersion;
}

QString otherProcessorOf(const QString &javaHome)
{
    const QFileInfo library = locateJvmLibrary(javaHome);
    if (!library.isFile())
        return QString();
    const LibraryImage image = readLibraryImage(library.absoluteFilePath());
    return isForAnotherProcessor(image) ? machineName(image) : QString();
}

ProbeResult probeJava(const QString &program, int timeoutMs)
{
    QProcess child;
    // Before the guard, so that the tie holds until the child has been reaped.
    std::shared_ptr<void> tie;
    // Killed and reaped here rather than by the destructor, which would print a warning.
    const auto reapChild = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    tie = startTiedToThisProcess(
            child, program, { QStringLiteral("-XshowSettings:properties"), QStringLiteral(".") });
    // The output is read as it arrives rather than all at the end: a child that prints without
    // end would otherwise have all of it held in memory until the limit.
    const QDeadlineTimer deadline(timeoutMs);
    if (!child.waitForStarted(int(deadline.remainingTime())))
        return ProbeResult();
    ProbeOutputReader reader;
    while (child.state() == QProcess::Running) {
        if (deadline.hasExpired())
            return ProbeResult();
        child.waitForReadyRead(int(deadline.remainingTime()));
        readProbeOutput(reader, child.readAll());
    }
    readProbeOutput(reader, child.readAll());
    finishProbeOutput(reader);
    return reader.probe;
}

// A home the driver can run from: an empty path would name the current directory to QDir, and
// so would a relative one.
static bool isJavaHomeDirectory(const QString &home)
{
    return isAbsoluteSearchPath(home) && QDir(home).exists();
}

static bool sameHome(const QString &a, const QString &b)
{
    const QString canonicalA = QDir(a).canonicalPath();
    return canonicalA.isEmpty() ? a == b : canonicalA == QDir(b).canonicalPath();
}

static void noteTurnedDown(QList<FoundJava> &turnedDown, const FoundJava &java)
{
    for (const FoundJava &noted : turnedDown) {
        if (sameHome(noted.home, java.home))
            return;
    }
    turnedDown.append(java);
}

// Whether the search takes a Java it found, whose version meets the minimum: not when its JVM
// library is built for another processor, which the launcher cannot load.
static bool takes(FoundJava &java, InstalledJavaSearch &search)
{
    java.otherProcessor = otherProcessorOf(java.home);
    if (java.otherProcessor.isEmpty())
        return true;
    noteTurnedDown(search.turnedDown, java);
    return false;
}

// The Java a candidate leads to: from its home's release file when that says enough, else
// from a probe.
static FoundJava javaOfCandidate(const QString &program, const QString &javaFile,
                                 int probeTimeoutMs)
{
    const FoundJava released = releaseFileJava(javaFile);
    if (!released.home.isEmpty())
        return released;
    const ProbeResult probe = probeJava(program, probeTimeoutMs);
    return { decodeProbeText(probe.javaHome), probe.version, {} };
}

InstalledJavaSearch searchInstalledJavaHome(const RegistryReader &registry, qint64 minimumVersion,
                                            int probeTimeoutMs)
{
    InstalledJavaSearch search;
    QList<FoundJava> olderRegistered;
    FoundJava registered = registryJava(registry, minimumVersion, &olderRegistered);
    for (const FoundJava &older : olderRegistered) {
        if (acceptsRegistryResult(older.home))
            noteTurnedDown(search.turnedDown, older);
    }
    // The registry result stands unless a candidate is accepted, but not one of another
    // processor: that is passed over as if it were not recorded.
    search.javaHome = registered.home;
    if (acceptsRegistryResult(registered.home)) {
        if (takes(registered, search))
            return search;
        search.javaHome.clear();
    }

    const QStringList candidates = javaCandidates(processEnvironment());
    // The same file reached again (JAVA_HOME's and a PATH entry, a link, the bare name) would
    // only say the same again, and a hanging one would cost the limit again.
    QStringList probedFiles;
    for (const QString &candidate : candidates) {
        const QString program = programForCandidate(candidate);
        if (program.isEmpty())
            continue;
        const QString file = QFileInfo(program).canonicalFilePath();
        if (probedFiles.contains(file))
            continue;
        probedFiles.append(file);
        FoundJava java = javaOfCandidate(program, file, probeTimeoutMs);
        // A java.home that is no directory, as a path decoded wrongly gives, is no Java home.
        if (java.version <= 0 || !isJavaHomeDirectory(java.home))
            continue;
        if (!acceptsVersion(java.version, minimumVersion))
            noteTurnedDown(search.turnedDown, java);
        else if (takes(java, search))
            return { java.home, search.turnedDown };
    }

    // The vendors' keys come last, so that they change nothing where the search above finds a
    // home; the highest version that runs here is taken.
    if (isJavaHomeDirectory(search.javaHome))
        return search;
    QList<FoundJava> vendorInstalled = vendorJavas(registry);
    for (FoundJava &java : vendorInstalled) {
        if (!acceptsRegistryResult(java.home))
            continue;
        if (!acceptsVersion(java.version, minimumVersion))
            noteTurnedDown(search.turnedDown, java);
        else if (takes(java, search))
            return { java.home, search.turnedDown };
    }
    return search;
}

InstalledJavaSearch findInstalledJavaHome(qint64 minimumVersion)
{
    return searchInstalledJavaHome(systemRegistry(), minimumVersion, probeTimeLimitMs);
}

QString foundJavaList(const QList<FoundJava> &javas)
{
    static constexpr qsizetype named = 3;
    QStringList entries;
    for (const FoundJava &java : javas.first(qMin(named, javas.size()))) {
        QString what = java.version > 0 ? QStringLiteral("Java %1").arg(java.version)
                                        : QStringLiteral("built");
        if (!java.otherProcessor.isEmpty())
            what += QStringLiteral(" for ") + java.otherProcessor;
        entries.append(QStringLiteral("%1 (%2)").arg(java.home, what));
    }
    QString list = entries.join(QStringLiteral(", "));
    if (javas.size() > named)
        list += QStringLiteral(" and %1 more").arg(javas.size() - named);
    return list;
}
