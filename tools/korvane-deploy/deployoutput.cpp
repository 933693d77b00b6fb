/*
 * Writes the tool's messages to standard error and requested text to standard output, both in the
 * local 8-bit encoding and flushed at once. parseSubcommand uses both to end a subcommand early,
 * on a usage error or --help.
 */
#include "deployoutput.h"

#include "deploycommands.h"

#include <QCommandLineParser>

#include <cstdio>

void printError(const QString &message)
{
    const QByteArray line = QStringLiteral("korvane-deploy: %1\n").arg(message).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void printText(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // Written by byte count, with no line end added; the text has to bring its own.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<int> parseSubcommand(QCommandLineParser &parser, const QString &name,
                                   const QStringList &arguments, const QString &helpText)
{
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(helpOption);
    const QString command = QStringLiteral("korvane-deploy ") + name;
    if (!parser.parse(QStringList(command) + arguments)) {
        // Qt's complaint loses its full stop, so that the pointer follows on the same line.
        QString complaint = parser.errorText();
        if (complaint.endsWith(QLatin1Char('.')))
            complaint.chop(1);
        printError(QStringLiteral("%1; see \"%2 --help\"").arg(complaint, command));
        return CommandFailed;
    }
    // Reached only after a parse without errors, so --help beside an unknown flag gives the usage
    // error, not the help.
    if (parser.isSet(helpOption)) {
        printText(helpText);
        return CommandSucceeded;
    }
    return std::nullopt;
}
