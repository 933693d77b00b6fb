#include "javadiscovery.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLatin1String>
#include <QProcess>
#include <QScopeGuard>

static constexpr int probeTimeLimitMs = 30000;

// The root is the outer loop: every product key of the machine comes before the user's.
static const char *const registryRoots[] = { "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" };
static const char *const registryProductKeys[] = { "Java Runtime Environment", "JRE",
                                                   "Java Development Kit", "JDK" };

static const char *const javaHomeVariables[] = { "JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME",
                                                 "JAVA_DIR" };

EnvironmentReader processEnvironment()
{
    return [](const char *name) { return qgetenv(name); };
}

qint64 registryVersionNumber(const QString &subkeyName)
{
    QStringView version = subkeyName;
    // Before Java 9 the version was written 1.N; "1.8" and "1.8.0_301" stand for Java 8.
    if (version.startsWith(QLatin1String("1.")))
        version = version.sliced(2);
    qsizetype digits = 0;
    while (digits < version.size() && version.at(digits) >= u'0' && version.at(digits) <= u'9')
        ++digits;
    bool parsed = false;
    const qint64 number = version.first(digits).toLongLong(&parsed, 10);
    return parsed ? number : -1;
}

QString registryJavaHome(const RegistryReader &registry, qint64 minimumVersion)
{
    const QString javaHomeValue = QStringLiteral("JavaHome");
    const QString currentVersionValue = QStringLiteral("CurrentVersion");
    const QString versionSubkey = QString::number(minimumVersion, 10);
    for (const char *root : registryRoots) {
        for (const char *product : registryProductKeys) {
            const QString keyPath = QStringLiteral("%1\\Software\\JavaSoft\\%2")
                                            .arg(QLatin1String(root), QLatin1String(product));
            QString javaHome = registry.value(keyPath, versionSubkey, javaHomeValue);
            if (javaHome.isEmpty() && registry.contains(keyPath, currentVersionValue)) {
                // An installer of an older Java may have left its version current: a JRE 8
                // must not stand for the 17 that the application asked for.
                const QString currentVersion = registry.value(keyPath, QString(), currentVersionValue);
                const qint64 number = registryVersionNumber(currentVersion);
                if (number >= 0 && number >= minimumVersion)
                    javaHome = registry.value(keyPath, currentVersion, javaHomeValue);
            }
            if (!javaHome.isEmpty())
                return javaHome;
        }
    }
    return QString();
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

QStringList javaCandidates(const EnvironmentReader &environment)
{
    QStringList candidates;
    const QStringList homePatterns = javaHomeCandidatePatterns();
    for (const char *variable : javaHomeVariables) {
        QByteArray value = environment(variable);
        if (value.isEmpty())
            continue;
        // Only one trailing separator goes: a doubled one stays visible in the candidates.
        if (value.endsWith(directorySeparator()))
            value.chop(1);
        const QString home = QString::fromLocal8Bit(value);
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

bool acceptsProbe(const ProbeResult &probe, qint64 minimumVersion)
{
    return probe.version > 0 && qint64(probe.version) >= minimumVersion;
}

ProbeResult probeJava(const QString &program, int timeoutMs)
{
    QProcess child;
    // Killed and reaped here rather than by the destructor, which would print a warning.
    const auto reapChild = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, { QStringLiteral("-XshowSettings:properties"), QStringLiteral(".") },
                QIODevice::ReadWrite);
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

QString searchInstalledJavaHome(const RegistryReader &registry, qint64 minimumVersion,
                                int probeTimeoutMs)
{
    const QString registryResult = registryJavaHome(registry, minimumVersion);
    if (acceptsRegistryResult(registryResult))
        return registryResult;

    // The registry result stands unless a probe is accepted, even one with an empty java.home.
    QString javaHome = registryResult;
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
        const ProbeResult probe = probeJava(program, probeTimeoutMs);
        if (!acceptsProbe(probe, minimumVersion))
            continue;
        javaHome = QString::fromUtf8(probe.javaHome);
        if (!javaHome.isEmpty())
            return javaHome;
    }
    return javaHome;
}

QString findInstalledJavaHome(qint64 minimumVersion)
{
    return searchInstalledJavaHome(systemRegistry(), minimumVersion, probeTimeLimitMs);
}
