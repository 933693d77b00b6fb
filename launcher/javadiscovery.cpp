#include "javadiscovery.h"

#include "javaregistry.h"
#include "jnicalls.h"
#include "jvmlibrary.h"
#include "libraryimage.h"
#include "messages.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

static constexpr int probeTimeLimitMs = 30000;

static const char *const javaHomeVariables[] = { "JAVADIR", "JAVAHOME", "JDK_HOME", "JAVA_HOME",
                                                 "JAVA_DIR" };

EnvironmentReader processEnvironment()
{
    return [](const char *name) { return qgetenv(name); };
}

// Every piece counts, empty ones too, so that an unset PATH still has one entry.
static QStringList pathEntries(const EnvironmentReader &environment)
{
    const QByteArrayList entries = environment("PATH").split(QDir::listSeparator().toLatin1());
    QStringList texts;
    for (const QByteArray &entry : entries)
        texts.append(QString::fromLocal8Bit(entry));
    return texts;
}

// The bare program name resolved the way the operating system's program search would, but
// never in the current directory: the system's program directories and the absolute entries of
// PATH. Empty when nothing is found.
static QString findProgramOutsideCurrentDirectory(const QString &name,
                                                  const EnvironmentReader &environment)
{
    QStringList directories;
    for (const QString &directory : systemProgramDirectories() + pathEntries(environment)) {
        // An empty or relative entry stands for the current directory.
        if (isAbsoluteSearchPath(directory))
            directories.append(directory);
    }
    // Given no directories, Qt would search PATH as it is, relative entries and all.
    if (directories.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(name, directories);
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
        if (home.endsWith(QDir::separator()))
            home.chop(1);
        for (const QString &pattern : homePatterns)
            candidates.append(pattern.arg(home));
    }
    // A relative entry (".", "bin") would take a java from wherever the user stands: it gives
    // none.
    const QString pathPattern = pathCandidatePattern();
    for (const QString &entry : pathEntries(environment)) {
        const QString candidate = pathPattern.arg(entry);
        if (isAbsoluteSearchPath(candidate))
            candidates.append(candidate);
    }
    candidates.append(QString());
    return candidates;
}

QString programForCandidate(const QString &candidate, const EnvironmentReader &environment)
{
    const QFileInfo file(candidate);
    if (file.exists() && file.isFile() && file.isExecutable())
        return file.absoluteFilePath();
    // Windows would look for a bare name in the current directory before PATH, so a java.exe
    // lying wherever the user stands would run; the bare name is resolved elsewhere instead.
    if (candidate.isEmpty())
        return findProgramOutsideCurrentDirectory(javaLauncherFileName(), environment);
    return QString();
}

bool acceptsVersion(qint64 version, qint64 minimumVersion)
{
    return version > 0 && version >= minimumVersion;
}

// The processor that the JVM library of a Java home is built for, when it is not this
// launcher's: the library that loading would pick there. Empty when it is this launcher's, and
// when no library is found or its headers cannot be read.
static QString otherProcessorOf(const QString &javaHome)
{
    const QFileInfo library = locateJvmLibrary(javaHome);
    if (!library.isFile())
        return QString();
    const LibraryImage image = readLibraryImage(library.absoluteFilePath());
    return isForAnotherProcessor(image) ? machineName(image) : QString();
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

// Whether a Java the search found, whose version meets the minimum, runs here: not when its JVM
// library is built for another processor, which the launcher cannot load. Notes the processor in
// `java`, and a Java that does not run here among those the search turned down.
static bool runsHereOrIsTurnedDown(FoundJava &java, InstalledJavaSearch &search)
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

InstalledJavaSearch searchInstalledJavaHome(const RegistryReader &registry,
                                            const EnvironmentReader &environment,
                                            qint64 minimumVersion, int probeTimeoutMs)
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
        if (runsHereOrIsTurnedDown(registered, search))
            return search;
        search.javaHome.clear();
    }

    const QStringList candidates = javaCandidates(environment);
    // The same file reached again (JAVA_HOME's and a PATH entry, a link, the bare name) would
    // only say the same again, and a hanging one would cost the limit again.
    QStringList probedFiles;
    for (const QString &candidate : candidates) {
        const QString program = programForCandidate(candidate, environment);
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
        else if (runsHereOrIsTurnedDown(java, search))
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
        else if (runsHereOrIsTurnedDown(java, search))
            return { java.home, search.turnedDown };
    }
    return search;
}

InstalledJavaSearch findInstalledJavaHome(qint64 minimumVersion)
{
    return searchInstalledJavaHome(systemRegistry(), processEnvironment(), minimumVersion,
                                   probeTimeLimitMs);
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

void reportJavaNotFound(const RuntimeParameters &parameters, const QList<FoundJava> &turnedDown)
{
    printMessage("Unable to find Java\n");
    if (parameters.jvmLocationMode != ParameterBlock::InstalledJava)
        return;
    const qint64 minimumVersion = parameters.minimumJavaVersion;
    if (minimumVersion > 0) {
        printMessage("This application needs Java %s or later.\n",
                     QByteArray::number(minimumVersion));
    }
    if (!turnedDown.isEmpty())
        printMessage("Found: %s\n", messageText(foundJavaList(turnedDown)));
}

bool installedJavaMeetsMinimum(JNIEnv *env, const RuntimeParameters &parameters,
                               const QString &javaHome, const QList<FoundJava> &turnedDown)
{
    const qint64 minimumVersion = parameters.minimumJavaVersion;
    if (parameters.jvmLocationMode != ParameterBlock::InstalledJava || minimumVersion <= 0)
        return true;
    const int version = runtimeFeatureVersion(env);
    if (version <= 0 || acceptsVersion(version, minimumVersion))
        return true;
    // The home the search settled on comes first: the list names only the first few, and it
    // is the one whose release file is wrong.
    reportJavaNotFound(parameters, QList<FoundJava>{ { javaHome, version, {} } } + turnedDown);
    return false;
}
