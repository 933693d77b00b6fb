// korvane-deploy stamp on arbitrary JSON parameters: the parameters as stamp reads them, the
// block it composes, and what show and the launcher then read from that block.

#include "deployblock.h"
#include "parameterjson.h"
#include "runtimeparameters.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

// The tool collects keys in the order of the JSON object and encodes them by number, and
// QCborMap's comparison counts the order: only the entries are compared here.
static bool sameEntries(const QCborMap &first, const QCborMap &second)
{
    if (first.size() != second.size())
        return false;
    for (auto entry = first.begin(); entry != first.end(); ++entry) {
        if (!second.contains(entry.key()) || second.value(entry.key()) != entry.value())
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    QCborMap parameters;
    QString error;
    if (!putParametersFromJson(&parameters, json, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray encoding = encodeParameters(parameters);
    if (encoding.size() > largestEncodingSize)
        return 0;

    const QByteArray block = composeWrittenBlock(encoding);
    if (block.size() != parameterBlockSize)
        std::abort();
    // A stamped launcher: the block with image bytes on either side, as in the executable.
    const QByteArray image = QByteArray(64, '\x7f') + block + QByteArray(64, '\x7f');
    const ParameterBlocks blocks = findParameterBlocks(image);
    const QList<WrittenBlock> &found = blocks.writtenBlocks;
    if (found.size() != 1 || found.first().offset != 64 || !sameEntries(found.first().parameters, parameters))
        std::abort();
    // Whatever the values hold, the marker's text among them included, a stamped launcher
    // has no block left to write: stamping it again is refused.
    if (!blocks.markers.isEmpty())
        std::abort();
    const RuntimeParametersOutcome decoded = decodeRuntimeParameters(block);
    if (decoded.kind != RuntimeParametersOutcome::Loaded || !sameEntries(decoded.map, parameters))
        std::abort();

    // What show prints, stamp reads back to the same parameters.
    QCborMap reread;
    const QByteArray shown = QJsonDocument(parametersToJson(parameters)).toJson();
    if (!putParametersFromJson(&reread, shown, &error) || !sameEntries(reread, parameters))
        std::abort();
    return 0;
}
