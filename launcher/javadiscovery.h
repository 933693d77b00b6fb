#pragma once

#include "platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The Java home of an installed Java of at least the given version, empty when none is found.
QString findInstalledJavaHome(qint64 minimumVersion);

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

// The Java version a registry subkey's name stands for, read as a probe's version is: without a
// leading "1.", the leading decimal number ("1.8" and "1.8.0_301" give 8, "17.0.2" gives 17);
// -1 when there is none.
qint64 registryVersionNumber(const QString &subkeyName);

// The Java home recorded below Software\JavaSoft, empty when no key yields one: the subkey named
// by the minimum version, or else the one CurrentVersion names, if that version is not below
// the minimum.
QString registryJavaHome(const RegistryReader &registry, qint64 minimumVersion);

// Whether the registry result is an existing directory with a java launcher below it.
bool acceptsRegistryResult(const QString &registryResult);

// The java paths to probe, in order, from the Java home variables and the absolute entries of
// PATH; the last entry is always the empty candidate, java by bare name.
QStringList javaCandidates(const EnvironmentReader &environment);

// The program to start for a candidate, empty when no child is to be started.
QString programForCandidate(const QString &candidate);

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

bool acceptsProbe(const ProbeResult &probe, qint64 minimumVersion);

// Runs the program with -XshowSettings:properties and waits at most timeoutMs for it; a child
// that did not start or did not end reports nothing, and one still running is killed.
ProbeResult probeJava(const QString &program, int timeoutMs);

// The whole search over the given registry and this process's environment. Each java file is
// probed once, however many candidates lead to it.
QString searchInstalledJavaHome(const RegistryReader &registry, qint64 minimumVersion,
                                int probeTimeoutMs);
