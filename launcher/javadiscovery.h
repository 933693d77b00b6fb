#pragma once

#include "platform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A Java the search came upon: its home, its version (-1 when unknown), and the processor its
// JVM library is built for when that is not this launcher's (empty otherwise, and when it was
// not looked at).
struct FoundJava
{
    QString home;
    qint64 version = -1;
    QString otherProcessor;
};

// What the installed-Java search settled on: the Java home, empty when none was found, and the
// Javas it turned down for their version or processor, each home once, in the order found.
struct InstalledJavaSearch
{
    QString javaHome;
    QList<FoundJava> turnedDown;
};

// The installed Java of at least the given version.
InstalledJavaSearch findInstalledJavaHome(qint64 minimumVersion);

// "<home> (Java 11), <home> (Java 17 for x64), <home> (Java 8) and 2 more": the Javas turned
// down, the first three by name, for the message that no Java was found.
QString foundJavaList(const QList<FoundJava> &javas);

// The steps of that search, each callable on its own.

// The bytes of an environment variable, empty when it is unset.
using EnvironmentReader = std::function<QByteArray(const char *name)>;
EnvironmentReader processEnvironment();

// What a probed java reported about itself.
struct ProbeResult
{
    QByteArray javaHome;
    int version = -1;
};

// The path in a Java home variable or registry value as people write them: without surrounding
// white space, a trailing path-list separator (copied from PATH) or one pair of enclosing double
// quotes. JAVA_HOME="C:\jdk17"; names C:\jdk17.
QString pathInValue(const QString &value);

// The Java version a version text stands for, read as a probe's version is: without a leading
// "1.", the leading decimal number ("1.8" and "1.8.0_301" give 8, "17.0.2" gives 17); -1 when
// there is none. Registry subkeys and the release file's JAVA_VERSION are written so.
qint64 javaVersionNumber(const QString &version);

// The Java home recorded below Software\JavaSoft, empty when no key yields an absolute one: the
// subkey named by the minimum version, or else the one CurrentVersion names, if that version is
// not below the minimum. The version is the one its subkey stands for. The homes of a
// CurrentVersion below the minimum go to `older`.
FoundJava registryJava(const RegistryReader &registry, qint64 minimumVersion,
                       QList<FoundJava> *older = nullptr);

// Whether the registry result is an existing directory with a java launcher below it.
bool acceptsRegistryResult(const QString &registryResult);

// The Java homes that the OpenJDK vendors' installers record under their own keys, of the
// machine and then of the user, highest version first; among equal versions, in the order of
// the keys. The version comes from the subkey's name ("17.0.2.8", "zulu-21"), or else from the
// home's release file; homes without a version are left out.
QList<FoundJava> vendorJavas(const RegistryReader &registry);

// The java paths to probe, in order, from the absolute Java home variables and the absolute
// entries of PATH; the last entry is always the empty candidate, java by bare name.
QStringList javaCandidates(const EnvironmentReader &environment);

// The program to start for a candidate, empty when no child is to be started.
QString programForCandidate(const QString &candidate);

// The JAVA_VERSION that a Java home's release file states, without its quotes; empty when the
// file states none.
QString releaseJavaVersion(const QByteArray &releaseFile);

// A Java 9 or later says what it is in <home>/release, beside <home>/bin/java: that Java for
// the java file (its path with every link resolved), with no JVM started. Its home is empty
// when the file says nothing of the kind, the layout is another (Java 8's java.home is
// <home>/jre), or the home has no JVM library: those are probed.
FoundJava releaseFileJava(const QString &javaFile);

// Reads the "java.home = " and "java.specification.version = " lines of a probe's output; a
// later line replaces what an earlier one set.
ProbeResult parseProbeOutput(const QByteArray &output);

// The same, piece by piece as the output arrives: only the line being read is held.
struct ProbeOutputReader
{
    static constexpr qsizetype maximumLineLength = 1 << 20;
    ProbeResult probe;
    QByteArray line;
    bool lineTooLong = false;
};
void readProbeOutput(ProbeOutputReader &reader, QByteArrayView bytes);
void finishProbeOutput(ProbeOutputReader &reader); // at the end of the output

// Text from a probe's property line: UTF-8 when it is valid UTF-8, else the system's ANSI code
// page, in which a Windows java.exe writes to a pipe.
QString decodeProbeText(const QByteArray &bytes);

// A version above 0 and not below the minimum.
bool acceptsVersion(qint64 version, qint64 minimumVersion);

// The processor that the JVM library of a Java home is built for, when it is not this
// launcher's: the library that loading would pick there. Empty when it is this launcher's, and
// when no library is found or its headers cannot be read.
QString otherProcessorOf(const QString &javaHome);

// Runs the program with -XshowSettings:properties and waits at most timeoutMs for it; a child
// that did not start or did not end reports nothing, and one still running is killed. The child
// dies with the launcher.
ProbeResult probeJava(const QString &program, int timeoutMs);

// The whole search over the given registry and this process's environment. Each java file is
// probed once, however many candidates lead to it.
InstalledJavaSearch searchInstalledJavaHome(const RegistryReader &registry, qint64 minimumVersion,
                                            int probeTimeoutMs);
