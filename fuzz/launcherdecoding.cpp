#include "launcherdecoding.h"

#include "runtimeparameters.h"

#include <QCborArray>
#include <QCborValue>

#include <cstdlib>

std::optional<QCborMap> launcherParameters(QByteArrayView block)
{
    const RuntimeParametersOutcome outcome = decodeRuntimeParameters(block);
    if (outcome.kind == RuntimeParametersOutcome::DecodingError) {
        // The driver prints this text; an error code without one would be a hole in the message.
        if (outcome.error.toString().isEmpty())
            std::abort();
        return std::nullopt;
    }
    if (outcome.kind == RuntimeParametersOutcome::NoMap)
        return std::nullopt;
    return outcome.parameters;
}

static void requireListOf(const QCborMap &parameters, RuntimeParameterKey key, qsizetype entries)
{
    // Every element counts, those of the wrong type too: they read as empty entries.
    if (parameters.value(key).toArray().size() != entries)
        std::abort();
}

void readAllParameters(const QCborMap &parameters)
{
    (void)jvmLocationMode(parameters);
    (void)localJavaHome(parameters).size();
    (void)minimumJavaVersion(parameters);
    (void)mainClass(parameters).size();
    requireListOf(parameters, ClassPath, classPath(parameters).size());
    requireListOf(parameters, ModulePath, modulePath(parameters).size());
    requireListOf(parameters, LibraryPath, libraryPath(parameters).size());
    requireListOf(parameters, JvmOptions, jvmOptions(parameters).size());
    (void)minimumJniVersion(parameters);
    requireListOf(parameters, JvmArgumentPrefixes, jvmArgumentPrefixes(parameters).size());
}
