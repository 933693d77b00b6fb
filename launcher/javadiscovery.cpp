#include "javadiscovery.h"

#include <QByteArrayList>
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
                const QString currentVersion = registry.value(keyPath, QString(), currentVersionValue);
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
    // Every piece counts, empty ones too, so an unset PATH still gives one candidate.
    const QByteArrayList pathEntries = environment("PATH").split(pathListSeparator());
    const QString pathPattern = pathCandidatePattern();
    for (const QByteArray &entry : pathEntries)
        candidates.append(pathPattern.arg(QString::fromLocal8Bit(entry)));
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

ProbeResult parseProbeOutput(const QByteArray &output)
{
    static constexpr QByteArrayView javaHomePrefix = "java.home = ";
    static constexpr QByteArrayView versionPrefix = "java.specification.version = ";
    ProbeResult probe;
    const QByteArrayList lines = output.split('\n');
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith(javaHomePrefix)) {
            probe.javaHome = line.mid(javaHomePrefix.size());
        } else if (line.startsWith(versionPrefix)) {
            QString version = QString::fromUtf8(line.mid(versionPrefix.size()));
            // Before Java 9 the specification version was written 1.N.
            if (version.startsWith(QLatin1String("1.")))
                version.remove(0, 2);
            bool parsed = false;
            const int number = version.toInt(&parsed, 10);
            probe.version = parsed ? number : -1;
        }
    }
    return probe;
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
    if (!child.waitForFinished(timeoutMs))
        return ProbeResult();
    return parseProbeOutput(child.readAll());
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
    for (const QString &candidate : candidates) {
        const QString program = programForCandidate(candidate);
        if (program.isEmpty())
            continue;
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
