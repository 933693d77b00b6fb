// The reading of a probed java's output: whatever a program on PATH named java prints.

#include "javadiscovery.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const ProbeResult probe = parseProbeOutput(output);
    // The value is the rest of a trimmed line, so it can hold neither a line feed nor more
    // bytes than the output.
    if (probe.javaHome.contains('\n') || probe.javaHome.size() > output.size())
        std::abort();
    if (probe.version != -1 && !output.contains("java.specification.version = "))
        std::abort();
    // Java 0 is no Java, whatever the minimum.
    if (probe.version <= 0 && acceptsProbe(probe, 0))
        std::abort();
    return 0;
}
