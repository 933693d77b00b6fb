#pragma once

#include "programresources.h"

#include <QStringList>

#include <functional>
#include <initializer_list>

class QCommandLineParser;

// What the subcommands' command lines share: the parse with --help, the flags they cannot go
// without, the end, and the flags of a Windows program's icon and version information.

// A flag a subcommand needs, with the name of its value in the usage line.
struct RequiredFlag
{
    const char *flag;
    const char *valueName;
};

// Adds --help to the subcommand's parser, parses its arguments, checks that the required
// flags are given with a value and that no other argument stands beside them, then runs the
// subcommand. A usage error is one line with a pointer to the help; --help prints the help
// text. Returns the exit status: a failure of run prints the error it gives.
int runSubcommand(QCommandLineParser &parser, const QString &name, const QStringList &arguments,
                  const QString &helpText, std::initializer_list<RequiredFlag> required,
                  const std::function<bool(QString *error)> &run);

// The parse alone, for a subcommand with its own checks and ending: the exit status when the
// subcommand ends here (a usage error or --help), nothing when it is to go on.
std::optional<int> parseSubcommand(QCommandLineParser &parser, const QString &name,
                                   const QStringList &arguments, const QString &helpText);

// --icon, --app-version, --vendor, --description and --copyright, as stamp and package take
// them. --name is not among them: package's names the folder too.
void addIdentityFlags(QCommandLineParser *parser);
ProgramIdentity identityFromFlags(const QCommandLineParser &parser);
