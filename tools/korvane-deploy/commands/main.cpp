/*
 * Picks the subcommand named by the first argument and hands it the arguments after that name; its
 * return value becomes the exit status. One table drives both the dispatch and the command list in
 * the help text, so a new row appears in both. A missing or unknown command prints an error and
 * fails, while a request for help prints the text and succeeds.
 */
#include "deploycommands.h"
#include "deployoutput.h"

#include <QCoreApplication>

namespace {

struct Subcommand
{
    QLatin1String name;
    QLatin1String summary;
    int (*run)(const QStringList &arguments);
};

const Subcommand subcommands[] = {
    {QLatin1String("stamp"), QLatin1String("write runtime parameters into a copy of a launcher"), runStampCommand},
    {QLatin1String("show"), QLatin1String("print the runtime parameters of a stamped launcher as JSON"), runShowCommand},
    {QLatin1String("package"), QLatin1String("make an application folder: the stamped program, its jars and a Java runtime"), runPackageCommand},
    {QLatin1String("plugin"), QLatin1String("write a plug-in's metadata into a copy of KorvanePlugin"), runPluginCommand},
};

QString toolHelpText()
{
    QString text = QStringLiteral(
            "Usage: korvane-deploy COMMAND [ARGUMENTS]\n"
            "\n"
            "Turns the built launcher into an application's program by writing the\n"
            "application's runtime parameters into the launcher's parameter block.\n"
            "\n"
            "Commands:\n");
    // The width of -8 pads the name on the right to eight characters, so "stamp" gets three spaces
    // and the summaries line up. A name longer than eight would push its summary out of the
    // column.
    for (const Subcommand &subcommand : subcommands)
        text += QStringLiteral("  %1  %2\n").arg(subcommand.name, -8).arg(subcommand.summary);
    text += QStringLiteral("\nRun \"korvane-deploy COMMAND --help\" for a command's arguments.\n");
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object gives the arguments as the system passed them, as Unicode.
    const QCoreApplication application(argc, argv);
    // Element 0 is the program's own name, so the command starts at index 1. This must follow the
    // construction of the application object, which supplies the list.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printError(QStringLiteral("no command given; run \"korvane-deploy --help\""));
        return CommandFailed;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        printText(toolHelpText());
        return CommandSucceeded;
    }
    for (const Subcommand &subcommand : subcommands) {
        if (subcommand.name == name)
            return subcommand.run(arguments);
    }
    printError(QStringLiteral("unknown command \"%1\"; run \"korvane-deploy --help\"").arg(name));
    return CommandFailed;
}
