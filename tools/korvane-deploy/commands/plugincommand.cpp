/*
 * Collects the paths, the interface identifier and the class name from the command line of
 * "plugin" and passes them as one PluginRequest to writePluginMetaData, which does the writing.
 * The request is built inside the function given to runSubcommand, because the parser holds no
 * values until the arguments have been parsed.
 */
#include "deploycommands.h"
#include "pluginmetadata.h"
#include "subcommand.h"

#include <QCommandLineParser>

namespace {

// The block described here takes 12 + 4 + 1024 = 1040 bytes, of which the last 1024 are written.
// These sizes are plain text and must be kept equal to those the writing code uses.
const QString pluginHelpText = QStringLiteral(R"(Usage: korvane-deploy plugin --plugin IN --output OUT --iid IID --class-name NAME
                             [--metadata FILE.json]

Writes a copy of the KorvanePlugin library IN to OUT that stands for another
plug-in: Qt's plug-in loader reads IID, NAME and the JSON object from
FILE.json as that copy's metadata. IN is never changed. OUT is written to a
temporary file beside it and renamed, so an existing OUT is replaced whole or
not at all. OUT gets IN's permissions.

  --plugin IN          KorvanePlugin as built (an ELF or a PE file): its
                       metadata placeholder is still intact
  --output OUT         the library to write; not IN itself
  --iid IID            the plug-in's interface identifier
  --class-name NAME    the plug-in's class name
  --metadata FILE.json the plug-in's JSON metadata, an object (Qt's loader
                       shows it as "MetaData")
  -h, --help           this text

The metadata block lies at the start of the section ".qtmetadata" (in a PE
file ".qtmetad"): the 12-byte magic "QTMETADATA !", four header bytes, then
1024 bytes for the metadata, which hold a placeholder in KorvanePlugin as
built. plugin writes there one CBOR map with Qt's integer keys (2 the IID, 3
the class name, 4 the JSON metadata), then zero bytes up to the end of the
1024; the magic and the header stay as they are. The map's encoding may take
at most 1024 bytes.
)");

// Copies the values without checking them. The JSON file is not opened here; just its path is
// handed on.
PluginRequest requestFromParser(const QCommandLineParser &parser)
{
    PluginRequest request;
    request.pluginPath = parser.value(QStringLiteral("plugin"));
    request.outputPath = parser.value(QStringLiteral("output"));
    request.iid = parser.value(QStringLiteral("iid"));
    request.className = parser.value(QStringLiteral("class-name"));
    // Without --metadata the member keeps the value PluginRequest gives it, rather than being
    // overwritten with the parser's empty string.
    if (parser.isSet(QStringLiteral("metadata")))
        request.metaDataPath = parser.value(QStringLiteral("metadata"));
    return request;
}

} // namespace

int runPluginCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("plugin"), QString(), QStringLiteral("IN")});
    parser.addOption({QStringLiteral("output"), QString(), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("iid"), QString(), QStringLiteral("IID")});
    parser.addOption({QStringLiteral("class-name"), QString(), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("metadata"), QString(), QStringLiteral("FILE.json")});
    // The pairs repeat the option and value names registered above, and a renamed option has to
    // change in both places. "metadata" is left out of them because it is optional. The parser is
    // captured by reference, so the function may run only during this call.
    return runSubcommand(parser, QStringLiteral("plugin"), arguments, pluginHelpText,
                         {{"plugin", "IN"}, {"output", "OUT"}, {"iid", "IID"}, {"class-name", "NAME"}},
                         [&parser](QString *error) { return writePluginMetaData(requestFromParser(parser), error); });
}
