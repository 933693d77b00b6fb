// The launcher's decoding of its parameter block, and the readers of all its keys, on any
// bytes a writer may have left in the block.

#include "launcherdecoding.h"

#include "runtimeparameters.h"
#include "startupcache.h"

#include <QCborArray>

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The block always has its full size: a short input is the start of a block whose rest is
    // the zero fill, a long one is cut off where the block ends.
    QByteArray block(reinterpret_cast<const char *>(data),
                     qMin(qsizetype(size), RuntimeParameterBlockSize));
    block.append(RuntimeParameterBlockSize - block.size(), '\0');
    if (const std::optional<QCborMap> parameters = launcherParameters(block)) {
        readAllParameters(*parameters);
        // A record is read whole or not at all: one entry per class path file.
        if (const std::optional<StartupCacheRecord> record = startupCacheRecord(*parameters)) {
            const QCborArray files = parameters->value(StartupCache).toMap().value(QLatin1String("ClassPath")).toArray();
            if (record->classPath.size() != files.size() || record->file.isEmpty())
                std::abort();
        }
    }
    return 0;
}
