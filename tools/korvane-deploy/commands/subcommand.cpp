/*
 * Takes a subcommand's command line through to an exit status. runSubcommand lets parseSubcommand
 * deal with syntax errors and --help first, then checks the required flags and stray arguments,
 * and calls the given function last, so --help works even when required flags are missing. A
 * failure in the checks or in that function comes back as text and is printed in one place.
 * addIdentityFlags and identityFromFlags share one table of names; the first has to run before the
 * parse for the second to find its flags.
 */
#include "subcommand.h"

#include "deploycommands.h"
#include "deployoutput.h"

#include <QCommandLineParser>

namespace {

QString helpPointer(const QString &name)
{
    return QStringLiteral("see \"korvane-deploy %1 --help\"").arg(name);
}

// "--a A, --b B and --c C"
QString listOfFlags(std::initializer_list<RequiredFlag> flags)
{
    QStringList given;
    for (const RequiredFlag &flag : flags)
        given.append(QStringLiteral("--%1 %2").arg(QLatin1String(flag.flag), QLatin1String(flag.valueName)));
    // takeLast needs a non-empty list. checkArguments calls this only from inside its loop over
    // the same flags, so there is at least one.
    const QString last = given.takeLast();
    return given.isEmpty() ? last : QStringLiteral("%1 and %2").arg(given.join(QLatin1String(", ")), last);
}

bool checkArguments(const QCommandLineParser &parser, const QString &name,
                    std::initializer_list<RequiredFlag> required, QString *error)
{
    for (const RequiredFlag &flag : required) {
        // A flag given with an empty value counts as missing. The message lists all the required
        // flags, not just the one that failed.
        if (parser.value(QLatin1String(flag.flag)).isEmpty()) {
            *error = QStringLiteral("%1 needs %2; %3").arg(name, listOfFlags(required), helpPointer(name));
            return false;
        }
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("%1 takes no argument \"%2\"; %3")
                         .arg(name, parser.positionalArguments().first(), helpPointer(name));
        return false;
    }
    return true;
}

// The order is fixed: identityFromFlags picks the names by position.
const char *const identityFlags[] = {"icon", "app-version", "vendor", "description", "copyright"};

} // namespace

std::optional<int> parseSubcommand(QCommandLineParser &parser, const QString &name,
                                   const QStringList &arguments, const QString &helpText)
{
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(helpOption);
    const QString command = QStringLiteral("korvane-deploy ") + name;
    // QCommandLineParser takes the first entry for the program's name and skips it; without the
    // command in front, the first real argument would be lost.
    if (!parser.parse(QStringList(command) + arguments)) {
        // Qt's complaint loses its full stop, so that the pointer follows on the same line.
        QString complaint = parser.errorText();
        if (complaint.endsWith(QLatin1Char('.')))
            complaint.chop(1);
        printError(QStringLiteral("%1; see \"%2 --help\"").arg(complaint, command));
        return CommandFailed;
    }
    if (parser.isSet(helpOption)) {
        printText(helpText);
        return CommandSucceeded;
    }
    return std::nullopt;
}

int runSubcommand(QCommandLineParser &parser, const QString &name, const QStringList &arguments,
                  const QString &helpText, std::initializer_list<RequiredFlag> required,
                  const std::function<bool(QString *error)> &run)
{
    // The test is whether a status is present, not whether it is zero, so a successful --help ends
    // here too.
    if (const std::optional<int> ended = parseSubcommand(parser, name, arguments, helpText))
        return *ended;
    QString error;
    // The short circuit keeps run from being called with incomplete flags; both sides report
    // through the same error.
    if (!checkArguments(parser, name, required, &error) || !run(&error)) {
        printError(error);
        return CommandFailed;
    }
    return CommandSucceeded;
}

void addIdentityFlags(QCommandLineParser *parser)
{
    // The value name is what makes QCommandLineOption expect a value after the flag.
    for (const char *flag : identityFlags)
        parser->addOption({QString::fromLatin1(flag), QString(), QStringLiteral("VALUE")});
}

ProgramIdentity identityFromFlags(const QCommandLineParser &parser)
{
    // Keeps a flag that was not given (nothing) apart from one given with an empty value (an empty
    // string).
    const auto flag = [&parser](const char *name) -> std::optional<QString> {
        const QString option = QString::fromLatin1(name);
        return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
    };
    ProgramIdentity identity;
    identity.iconPath = flag(identityFlags[0]);
    identity.version = flag(identityFlags[1]);
    identity.vendor = flag(identityFlags[2]);
    identity.description = flag(identityFlags[3]);
    identity.copyright = flag(identityFlags[4]);
    return identity;
}
