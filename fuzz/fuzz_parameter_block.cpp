// The launcher's decoding of its parameter block, and the reading of all its keys, on any bytes
// a writer may have left in the block.

#include "runtimeparameters.h"
#include "startupcache.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>

#include <cstdint>
#include <cstdlib>

// Every element counts, those of the wrong type too: they read as empty entries.
static void requireListOf(const QCborMap &map, ParameterBlock::Key key, qsizetype entries)
{
    if (map.value(key).toArray().size() != entries)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ParameterBlock;
    // The block always has its full size: a short input is the start of a block whose rest is
    // the zero fill, a long one is cut off where the block ends.
    QByteArray block(reinterpret_cast<const char *>(data), qMin(qsizetype(size), Size));
    block.append(Size - block.size(), '\0');
    const RuntimeParametersOutcome outcome = decodeRuntimeParameters(block);
    // The driver prints this text; an error code without one would be a hole in the message.
    if (outcome.kind == RuntimeParametersOutcome::DecodingError && outcome.error.toString().isEmpty())
        std::abort();
    if (outcome.kind != RuntimeParametersOutcome::Loaded)
        return 0;
    const RuntimeParameters &parameters = outcome.parameters;
    requireListOf(outcome.map, ClassPath, parameters.classPath.size());
    requireListOf(outcome.map, ModulePath, parameters.modulePath.size());
    requireListOf(outcome.map, LibraryPath, parameters.libraryPath.size());
    requireListOf(outcome.map, JvmOptions, parameters.jvmOptions.size());
    requireListOf(outcome.map, JvmArgumentPrefixes, parameters.jvmArgumentPrefixes.size());
    // A start-up cache's record is read whole or not at all: one entry per class path file.
    if (const std::optional<StartupCacheRecord> record = startupCacheRecord(parameters)) {
        const QCborArray files = parameters.startupCache.toMap().value(QLatin1String("ClassPath")).toArray();
        if (record->classPath.size() != files.size() || record->file.isEmpty())
            std::abort();
    }
    return 0;
}
