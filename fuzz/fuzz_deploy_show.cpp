// korvane-deploy show on an arbitrary file: the search for written blocks and their JSON form,
// the work show does between reading the file and printing.

#include "deployblock.h"
#include "parameterjson.h"
#include "runtimeparameters.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image(reinterpret_cast<const char *>(data), qsizetype(size));
    const ParameterBlocks blocks = findParameterBlocks(image);
    for (const WrittenBlock &block : blocks.writtenBlocks) {
        // show vouches for a block only if the launcher reads the same parameters from it.
        const RuntimeParametersOutcome decoded =
                decodeRuntimeParameters(QByteArrayView(image).sliced(block.offset, parameterBlockSize));
        if (decoded.kind != RuntimeParametersOutcome::Loaded
            || decoded.map.toCborValue().toCbor() != block.parameters.toCborValue().toCbor())
            std::abort();
        (void)QJsonDocument(parametersToJson(block.parameters)).toJson();
    }
    return 0;
}
