/*
 * Prints the parameters stored in a stamped launcher as JSON. The command line is reduced to one
 * path, readStampedParameters decodes the block into a CBOR map, and parametersToJson gives that
 * map its printed form. It uses parseSubcommand instead of runSubcommand, because the function the
 * other commands pass there returns a bool, which could not carry this command's third exit
 * status.
 */
#include "deploycommands.h"
#include "deployoutput.h"
#include "parameterjson.h"
#include "stamping.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QJsonDocument>

namespace {

// Distinct from a failure, so that a script can ask whether a launcher still needs stamping.
constexpr int BlockNeverWritten = 2;

const QString showHelpText = QStringLiteral(R"(Usage: korvane-deploy show FILE

Prints the runtime parameters in a launcher written by "korvane-deploy stamp",
as a JSON object with the keys by name, in the form that stamp's --params reads.
JvmOptions entries are shown as text when they are valid UTF-8. Anything the
launcher would not read as its key's type, and keys other than 0 to 11 (shown in
CBOR diagnostic notation), come out in Qt's JSON form of the CBOR value, byte
strings as base64url.

show finds the block by the trailer that stamp writes into the block's last 29
bytes: the block starts 16401 bytes before the end of the text
"KORVANE-DEPLOY-PARAMETERS", and counts only when its first bytes decode to a
CBOR map whose length is the one the trailer records. The marker's text within
such a block is a parameter's, and does not make the block an unwritten one.

  -h, --help   this text

Exit status: 0 when the parameters were printed; 2 when FILE is a launcher
whose block was never written (the marker "KORVANE_LAUNCHER!" still stands);
1 for anything else: FILE unreadable, or no block written by stamp in it.
)");

int show(const QString &path)
{
    QCborMap parameters;
    bool neverWritten = false;
    QString error;
    // The error is printed in both failing cases. neverWritten affects the exit status alone: 2
    // for a launcher still waiting to be stamped, 1 for any other failure.
    if (!readStampedParameters(path, &parameters, &neverWritten, &error)) {
        printError(error);
        return neverWritten ? BlockNeverWritten : CommandFailed;
    }
    // toJson returns UTF-8 bytes, indented by default, so they are decoded as UTF-8 to keep
    // non-ASCII paths and names intact.
    printText(QString::fromUtf8(QJsonDocument(parametersToJson(parameters)).toJson()));
    return CommandSucceeded;
}

} // namespace

int runShowCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // A value means the command is already over, and it is the exit status to return; no value
    // means the arguments were parsed and the work can go on.
    if (const std::optional<int> ended = parseSubcommand(parser, QStringLiteral("show"), arguments, showHelpText))
        return *ended;
    // Both no file and several files are refused, so first() below has an element to return.
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("show takes one FILE; see \"korvane-deploy show --help\""));
        return CommandFailed;
    }
    return show(parser.positionalArguments().first());
}
