#pragma once

#include "javaprobe.h"
#include "platform.h"
#include "runtimeparameters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <jni.h>

// The search for an installed Java, in its order: the JavaSoft registry keys, the Java home
// variables and PATH, then the vendors' registry keys.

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

// "Unable to find Java", then for an installed Java what the application needs (any Java for
// a minimum of 0 or below) and the Javas that were found but would not do.
void reportJavaNotFound(const RuntimeParameters &parameters, const QList<FoundJava> &turnedDown);

// Whether the VM that runs on the installed Java's home is of the minimum version, asked once
// it runs: a home whose release file says a version its JVM library is not, as a partly
// upgraded one does, passes the search. When it is not, false after the message that no Java
// was found, which names that home with the version its VM gives. True for any other mode,
// for a minimum of 0 or below, and for a VM that does not say its version.
bool installedJavaMeetsMinimum(JNIEnv *env, const RuntimeParameters &parameters,
                               const QString &javaHome, const QList<FoundJava> &turnedDown);

// The steps of that search, each callable on its own.

// The bytes of an environment variable, empty when it is unset.
using EnvironmentReader = std::function<QByteArray(const char *name)>;
EnvironmentReader processEnvironment();

// The java paths to probe, in order, from the absolute Java home variables and the absolute
// entries of PATH; the last entry is always the empty candidate, java by bare name.
QStringList javaCandidates(const EnvironmentReader &environment);

// The program to start for a candidate, empty when no child is to be started. The bare name is
// looked for in the system's program directories and the absolute entries of PATH.
QString programForCandidate(const QString &candidate, const EnvironmentReader &environment);

// A version above 0 and not below the minimum.
bool acceptsVersion(qint64 version, qint64 minimumVersion);

// The whole search over the given registry and environment. Each java file is probed once,
// however many candidates lead to it.
InstalledJavaSearch searchInstalledJavaHome(const RegistryReader &registry,
                                            const EnvironmentReader &environment,
                                            qint64 minimumVersion, int probeTimeoutMs);
