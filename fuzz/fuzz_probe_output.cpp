// The reading of a probed java's output: whatever a program on PATH named java prints.

#include "javadiscovery.h"
#include "javaprobe.h"

#include <cstdint>
#include <cstdlib>

namespace {

ProbeResult readInPieces(const QByteArray &output, qsizetype pieceSize)
{
    ProbeOutputReader reader;
    for (qsizetype at = 0; at < output.size(); at += pieceSize) {
        const QByteArrayView piece = QByteArrayView(output).sliced(at);
        readProbeOutput(reader, piece.first(qMin(pieceSize, piece.size())));
    }
    finishProbeOutput(reader);
    return reader.probe;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const ProbeResult probe = parseProbeOutput(output);
    // The launcher reads the output as the pipe delivers it, cut anywhere, lines and CR LF
    // pairs included: every cut must read as the whole does.
    for (const qsizetype pieceSize : { 1, 2, 7, 64 }) {
        const ProbeResult pieces = readInPieces(output, pieceSize);
        if (pieces.javaHome != probe.javaHome || pieces.version != probe.version)
            std::abort();
    }
    if (probe.version != -1 && !output.contains("java.specification.version = "))
        std::abort();
    // Java 0 is no Java, whatever the minimum.
    if (probe.version <= 0 && acceptsVersion(probe.version, 0))
        std::abort();
    return 0;
}
