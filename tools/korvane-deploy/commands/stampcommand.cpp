/*
 * Builds the CBOR map of runtime parameters for "stamp" and has stampLauncher write it into a copy
 * of the launcher. Parameters come from an optional JSON file first and from the flags second, and
 * both take the same JSON form on their way into the map, so the value rules are shared. A table
 * ties each flag to its parameter; it drives both the registration of the flags and their reading.
 * The launcher is not handed to stampLauncher until each given parameter has been accepted.
 */
#include "deploycommands.h"
#include "deployfiles.h"
#include "parameterjson.h"
#include "stamping.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// The sizes fit together: the trailer is 4 length bytes plus the 25 characters of its text, 29 in
// all, and 16401 - 29 = 16372 bytes remain for the map. They are plain text, as are the flags and
// keys listed, so a change to the block's layout or to parameterFlags has to be repeated here.
const QString stampHelpText = QStringLiteral(R"(Usage: korvane-deploy stamp --launcher IN --output OUT [--params FILE.json] [flags]

Writes a copy of the launcher IN to OUT with the given runtime parameters in its
parameter block. IN is never changed. OUT is written to a temporary file beside
it and renamed, so an existing OUT is replaced whole or not at all. OUT gets
IN's permissions and is executable.

  --launcher IN            the launcher as built: its block still holds the
                           marker "KORVANE_LAUNCHER!", exactly once
  --output OUT             the program to write; not IN itself
  --params FILE.json       parameters as a JSON object (below)

Flags, one for each parameter:
  --mode local|installed   JvmLocationMode: LocalJava or InstalledJava
  --java-home PATH         LocalJavaHome, relative to the launcher's directory
                           or absolute
  --min-java N             MinimumJavaVersion: 8, 11, 17, ...
  --main-class NAME        MainClass, in Java's dotted form
  --class-path ENTRY       a ClassPath entry (repeatable)
  --module-path ENTRY      a ModulePath entry (repeatable)
  --library-path ENTRY     a LibraryPath entry (repeatable)
  --jvm-option OPTION      a JvmOptions entry, as UTF-8 bytes (repeatable); the
                           launcher reads $APPDIR in it as its own directory
  --jvm-arg-prefix PREFIX  a JvmArgumentPrefixes entry (repeatable)
  --jni-version VERSION    MinimumJNIVersion, hexadecimal after 0x (0x00150000)
                           or decimal
  --user-options on|off    UserOptions: whether the program reads the JVM
                           options files NAME.vmoptions beside it and in the
                           user's settings (default on)
  -h, --help               this text

What Explorer shows of a Windows program (written by the system's resource
updater: korvane-deploy on Windows only):
  --icon FILE.ico          the program's icon, with every image of the file
  --app-version VERSION    FileVersion and ProductVersion: one to four numbers
                           from 0 to 65535, such as 1.2.3; default 1.0
  --name NAME              ProductName; default OUT's file name without its
                           suffix
  --vendor VENDOR          CompanyName
  --description TEXT       FileDescription, the name Task Manager shows;
                           default the name
  --copyright TEXT         LegalCopyright
The version information, with OriginalFilename (OUT's file name), is written
when any of the last five is given.

A flag for a single value replaces the value from the JSON file, and the last
of repeated such flags counts. A repeatable flag appends its entries, in the
order given, after the file's entries for that key. Keys given neither way are
not written; the launcher uses its defaults for them.

The JSON file is an object with any of these keys, each at most once:
  "JvmLocationMode"      "LocalJava" or "InstalledJava" (or 1 or 0)
  "LocalJavaHome"        a string
  "MinimumJavaVersion"   an integer
  "MainClass"            a string
  "ClassPath"            an array of strings
  "ModulePath"           an array of strings
  "LibraryPath"          an array of strings
  "JvmOptions"           an array of strings, written as UTF-8 byte strings
  "MinimumJNIVersion"    an integer, or a string holding one (hex after 0x)
  "JvmArgumentPrefixes"  an array of strings
  "UserOptions"          true or false
for example
  {"JvmLocationMode": "LocalJava", "LocalJavaHome": "jre",
   "MainClass": "com.example.App", "ClassPath": ["lib/app.jar"],
   "JvmOptions": ["-Xmx512m"], "JvmArgumentPrefixes": ["-D"]}

The block is 16401 bytes from the marker on. stamp writes the parameters there
as one CBOR map with the integer keys 0 to 10, then zero bytes, and in the
block's last 29 bytes a trailer that the launcher never reads: the map's
encoded length (4 bytes, big-endian) and the text "KORVANE-DEPLOY-PARAMETERS".
The trailer is how "korvane-deploy show" finds the block once the marker is
gone, so the map's encoding may take at most 16372 bytes. Within a block that
has it, the marker's text is a parameter's, not a marker: a launcher stamped
with such a parameter counts as stamped already.

A signature covers the whole image, so a program is signed after it is stamped:
stamp refuses a launcher that carries one.

Exit status: 0 when OUT was written; 1 otherwise, after one line on standard
error, with nothing written.
)");

// The flag is written without its leading dashes, as the parser wants it; valueName is the
// placeholder the option is registered with. The value's type is not repeated here but looked up
// in the key table by number.
struct ParameterFlag
{
    QLatin1String flag;
    ParameterNumber number;
    QLatin1String valueName;
};

// StartupCache has no row: it is a Record, and flagValueAsJson has no way to make one from a
// flag's text.
const ParameterFlag parameterFlags[] = {
    {QLatin1String("mode"), JvmLocationMode, QLatin1String("local|installed")},
    {QLatin1String("java-home"), LocalJavaHome, QLatin1String("PATH")},
    {QLatin1String("min-java"), MinimumJavaVersion, QLatin1String("N")},
    {QLatin1String("main-class"), MainClass, QLatin1String("NAME")},
    {QLatin1String("class-path"), ClassPath, QLatin1String("ENTRY")},
    {QLatin1String("module-path"), ModulePath, QLatin1String("ENTRY")},
    {QLatin1String("library-path"), LibraryPath, QLatin1String("ENTRY")},
    {QLatin1String("jvm-option"), JvmOptions, QLatin1String("OPTION")},
    {QLatin1String("jvm-arg-prefix"), JvmArgumentPrefixes, QLatin1String("PREFIX")},
    {QLatin1String("jni-version"), MinimumJNIVersion, QLatin1String("VERSION")},
    {QLatin1String("user-options"), UserOptions, QLatin1String("on|off")},
};

// A flag's text in the JSON form that putParameter takes.
QJsonValue flagValueAsJson(const ParameterFlag &flag, const QCommandLineParser &parser)
{
    const ParameterKey &key = parameterKey(flag.number);
    // A repeatable flag gives an array of its values in the order typed: "--class-path a.jar
    // --class-path b.jar" becomes ["a.jar", "b.jar"]. This comes before the single-value cases,
    // which look at the last value alone.
    if (key.type == ParameterType::TextList || key.type == ParameterType::ByteList)
        return QJsonArray::fromStringList(parser.values(flag.flag));
    const QString text = parser.value(flag.flag);
    // The flag's short words are translated to the names the JSON form uses, so "local" becomes
    // "LocalJava". Any other text gives a null value, which putParametersFromFlags takes as the
    // sign of a wrong word.
    if (flag.number == JvmLocationMode) {
        if (text == QLatin1String("local"))
            return locationModeName(LocalJava);
        if (text == QLatin1String("installed"))
            return locationModeName(InstalledJava);
        return QJsonValue();
    }
    // Null again marks a wrong word. It has to be distinct from false, which is the proper result
    // for "off".
    if (flag.number == UserOptions) {
        if (text == QLatin1String("on"))
            return true;
        if (text == QLatin1String("off"))
            return false;
        return QJsonValue();
    }
    // The JSON form wants a real number here, so "17" becomes 17. Text that is no integer falls
    // through as a string, leaving putParameter to judge it. MinimumJNIVersion needs no such step,
    // as its JSON form may be a string holding the number.
    if (flag.number == MinimumJavaVersion) {
        if (const std::optional<qint64> integer = integerFromText(text))
            return *integer;
    }
    return text;
}

// Adds the given flags to the map in the table's order, not the order typed; order matters just
// among the values of one repeatable flag, and values() keeps that. It stops at the first bad
// flag, with the parameters before it already in the map.
bool putParametersFromFlags(QCborMap *parameters, const QCommandLineParser &parser, QString *error)
{
    for (const ParameterFlag &flag : parameterFlags) {
        // Absent flags are skipped, so they neither overwrite what the JSON file set nor add a key
        // for which the launcher would use its default.
        if (!parser.isSet(flag.flag))
            continue;
        const QString given = QStringLiteral("--%1 %2").arg(flag.flag, parser.value(flag.flag));
        // Caught here so that the message names the words this flag takes. The general message for
        // the key would speak of "LocalJava" and "InstalledJava", which --mode does not accept.
        if (flag.number == JvmLocationMode && flagValueAsJson(flag, parser).isNull()) {
            *error = QStringLiteral("%1: the mode must be local or installed").arg(given);
            return false;
        }
        if (flag.number == UserOptions && flagValueAsJson(flag, parser).isNull()) {
            *error = QStringLiteral("%1: it is on or off").arg(given);
            return false;
        }
        QString valueError;
        // The reason comes back in valueError and is prefixed with the flag as typed. Both texts
        // go into one arg call, because the typed value may itself contain "%1" or "%2", and a
        // second call would replace that instead.
        if (!putParameter(parameters, parameterKey(flag.number), flagValueAsJson(flag, parser), &valueError)) {
            *error = QStringLiteral("%1: %2").arg(given, valueError);
            return false;
        }
    }
    return true;
}

// The file is read before the flags, so that a flag can override it. With "MainClass": "a.Main" in
// the file and "--main-class b.Main", the map ends with b.Main, while --class-path entries follow
// the file's. Swapping the two steps would let the file win.
bool collectParameters(QCborMap *parameters, const QCommandLineParser &parser, QString *error)
{
    if (parser.isSet(QStringLiteral("params"))) {
        const QString paramsPath = parser.value(QStringLiteral("params"));
        QByteArray json;
        // A read failure is passed on as readWholeFile words it. Errors in the JSON are gathered
        // in jsonError instead, so that the file's path can be put before them.
        if (!readWholeFile(paramsPath, &json, error))
            return false;
        QString jsonError;
        if (!putParametersFromJson(parameters, json, &jsonError)) {
            *error = QStringLiteral("%1: %2").arg(paramsPath, jsonError);
            return false;
        }
    }
    return putParametersFromFlags(parameters, parser, error);
}

bool stamp(const QCommandLineParser &parser, QString *error)
{
    StampRequest request;
    request.launcherPath = parser.value(QStringLiteral("launcher"));
    request.outputPath = parser.value(QStringLiteral("output"));
    request.identity = identityFromFlags(parser);
    // --name is not among the flags identityFromFlags covers, as runStampCommand registers it
    // separately. It is set after that call, which assigns the whole identity and would wipe it
    // out.
    if (parser.isSet(QStringLiteral("name")))
        request.identity.name = parser.value(QStringLiteral("name"));
    // The order of the && matters: stampLauncher runs only once the parameters are complete, so a
    // bad flag or JSON file ends the command before any output is written.
    return collectParameters(&request.parameters, parser, error) && stampLauncher(request, error);
}

} // namespace

int runStampCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("launcher"), QString(), QStringLiteral("IN")});
    parser.addOption({QStringLiteral("output"), QString(), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("params"), QString(), QStringLiteral("FILE.json")});
    // Registration uses the table that putParametersFromFlags walks, so a new row is both accepted
    // and applied. It also needs a value type that flagValueAsJson can turn into JSON.
    for (const ParameterFlag &flag : parameterFlags)
        parser.addOption({flag.flag, QString(), flag.valueName});
    parser.addOption({QStringLiteral("name"), QString(), QStringLiteral("NAME")});
    addIdentityFlags(&parser);
    // Just the two paths are listed as needed; a stamp without any parameter flag or JSON file is
    // accepted and passes on an empty map. The function captures the parser by reference and reads
    // it when called, after parsing.
    return runSubcommand(parser, QStringLiteral("stamp"), arguments, stampHelpText,
                         {{"launcher", "IN"}, {"output", "OUT"}},
                         [&parser](QString *error) { return stamp(parser, error); });
}
