/*
 * Turns the command line of "package" into a PackageRequest and runs the packaging it describes.
 * The training run's arguments are split off first, the parser reads the rest, and
 * requestFromParser copies the values over and refuses contradictory or malformed ones before
 * packaging begins. The package type then decides between building an application folder and
 * making an installer. Each checking function returns false with a message in *error, and the
 * request may be partly filled at that point, so it is of use only after success.
 */
#include "deploycommands.h"
#include "deployoutput.h"
#include "interruption.h"
#include "packaging.h"
#include "subcommand.h"

#include <QCommandLineParser>

namespace {

// The defaults and limits here are plain text, while the code takes them from elsewhere: the
// training timeout's default, for one, comes from PackageRequest. A change to an option's default
// or to its accepted words has to be made here as well.
const QString packageHelpText = QStringLiteral(R"(Usage: korvane-deploy package --input DIR --main-jar JAR --dest DIR [flags]
                              [--training-args ARGUMENT...]
       korvane-deploy package --type msi|deb --app-image DIR --dest DIR [flags]

Makes an application folder from the jars in DIR, with a Java runtime and the
launcher stamped to run the application on it:

  DEST/NAME/NAME        the program (NAME.exe for a Windows launcher)
  DEST/NAME/app/        a copy of everything in --input
  DEST/NAME/runtime/    the Java runtime
  DEST/NAME/app.aot     its start-up cache (app.jsa before JDK 25)

The folder is built in a temporary folder beside it and renamed at the end, so
that no half-made folder is left. Each step prints one line with its time; a
failure prints one line on standard error, with the end of what the failing
tool said there, and leaves DEST as it was; so does Ctrl+C.

  --input DIR            the application's jars (and whatever else it needs)
  --main-jar JAR         the jar with the main class, relative to DIR; first on
                         the class path, then every other jar below app/, each
                         directory's by name before those of the directories
                         below it (as DIR/* when the list does not fit)
  --main-class NAME      the main class; default: the main jar's Main-Class,
                         read with the JDK's jar tool
  --name NAME            the folder's and program's name (not empty); default:
                         the main class's simple name
  --dest DIR             where the folder goes (made if missing)
  --replace              replace an existing DEST/NAME; without it, package
                         refuses to touch one; a link there it refuses
                         in any case
  --runtime-image DIR    the runtime to copy into the folder, as it is
  --jdk DIR              the JDK to make the runtime with, with its jlink (and
                         its jdeps and jar); default: the JDK of the jlink on
                         PATH, else JAVA_HOME
  --add-modules LIST     the runtime's modules, comma-separated (repeatable);
                         default: what "jdeps --print-module-deps
                         --ignore-missing-deps" finds the jars need
  --java-options OPTION  one JVM option, as stamp's --jvm-option (repeatable);
                         $APPDIR in it stands for the program's directory,
                         $$APPDIR for the text $APPDIR
  --launcher FILE        the launcher to stamp; default: the one built beside
                         korvane-deploy
  --dll-path DIR         for a Windows launcher, a directory to take the DLLs
                         it imports from (repeatable, searched in order);
                         default: the launcher's directory, then PATH, without
                         the Windows directory
  --icon FILE.ico        for a Windows launcher, the program's icon
  --app-version VERSION  its FileVersion and ProductVersion (one to four
                         numbers, default 1.0)
  --vendor VENDOR        its CompanyName
  --description TEXT     its FileDescription; default: the name
  --copyright TEXT       its LegalCopyright
                         (these five as stamp's; with any of them the
                         program also carries ProductName NAME; korvane-deploy
                         on Windows only)
  --startup-cache auto|off
                         auto (the default): make the start-up cache with a
                         training run of the packaged program
  --user-options on|off  on (the default): the program reads the JVM options
                         files NAME.vmoptions beside it and in the user's
                         settings, as stamp's --user-options
  --training-timeout S   the longest the training run may take, in seconds
                         (default 120)
  --training-args ...    the rest of the command line: the arguments of the
                         training run, which should exercise the application's
                         start and then end
  -h, --help             this text

Installers (--type msi or deb) are made of the folder, in a temporary place, or
of a finished one, DEST/NAME-VERSION-ARCH.msi or .deb, written whole or not at
all; --app-version is their version (default 1.0), --vendor their vendor
(default Unknown), --description their description:

  --type TYPE            app-image (the default: the folder), msi (with wixl
                         and msibuild, from msitools) or deb (with dpkg-deb)
  --app-image DIR        a folder that package made, instead of --input, for
                         a program signed after packaging; NAME defaults to
                         the folder's name
  --file-associations FILE  a file type to register (repeatable): a
                         properties file with extension, mime-type,
                         description and icon
  --about-url URL        the product's web page
  --win-per-user-install install in LocalAppData\Programs\NAME, for the user
                         alone; default: in Program Files\VENDOR\NAME
  --win-menu             a shortcut in the Start menu, in the group
  --win-menu-group NAME  (default: the vendor)
  --win-shortcut         a shortcut on the desktop
  --win-upgrade-uuid ID  the MSI's UpgradeCode; default: derived from the
                         vendor and the name, so that each version replaces
                         the one before
  --linux-shortcut       a desktop entry, with --icon (.png, .svg or .xpm)
  --linux-package-name N the package's name; default: NAME in lower case
  --linux-app-category S its Debian section (default misc)

The runtime is made with jlink --strip-debug --no-header-files --no-man-pages
--generate-cds-archive. The program is stamped with LocalJava "runtime", the
class path, the main class, the options and UserOptions.

The image of the main jar's SplashScreen-Image, and its scaled variants
(name@200pct.png, name@2x.png, ...), are extracted beside the program and
stamped as -splash:$APPDIR/IMAGE, unless --java-options gives a -splash:. With
a splash, a runtime made with jlink gets java.desktop, which holds the splash
library.

The start-up cache: the training run writes it, JDK 25's AOT cache
(-XX:AOTCacheOutput) from JDK 25 on, a dynamic CDS archive
(-XX:ArchiveClassesAtExit) from JDK 13 to 24, and the program is stamped again
with its record: the cache file's size and a fingerprint of it, the runtime's
version, and the size and zip directory of every class path jar. The launcher
checks these at every start and uses the cache only while they match; the
application then runs without it, as fast as without a cache, and the JVM's
notes about the cache go nowhere. With auto, --java-options may not hold cache
options of their own (-XX:ArchiveClassesAtExit, -XX:SharedArchiveFile,
-XX:AOTCache..., -Xshare:...). The training run happens in the folder's final
place: it runs the program with nothing on its standard input and must end by
itself, with exit status 0, without reading any JVM options file. A runtime
before JDK 13, or a Windows program packaged elsewhere than on Windows, gets no
cache.

For a Windows launcher, the DLLs it imports, and the DLLs those import, go
beside the program, found in the --dll-path directories; an import found in
none of them is taken for one of Windows's own (the line "dlls" names them),
except a Qt DLL.

Exit status: 0 when the folder was made; 1 otherwise.
)");

// Read from a default-constructed request, so that the parser's default for --training-timeout
// follows the struct's own initial value instead of repeating the number.
const int defaultTrainingTimeoutSeconds = PackageRequest().trainingTimeoutSeconds;

// The arguments of the training run are everything after --training-args, which the parser
// must not see: they are the application's, and may look like this tool's flags.
QStringList takeTrainingArguments(QStringList *arguments)
{
    // The first occurrence ends this tool's flags. A second "--training-args" further on belongs
    // to the application and is passed to it like any other argument.
    const qsizetype at = arguments->indexOf(QStringLiteral("--training-args"));
    if (at < 0)
        return QStringList();
    // Copied before the list is cut, since the cut removes these entries. From "--input in
    // --training-args --replace" the training run gets "--replace", and "--input in" is left for
    // the parser, so the folder is not replaced by accident. With nothing after the flag the
    // result is empty, the same as without the flag.
    const QStringList training = arguments->mid(at + 1);
    *arguments = arguments->first(at);
    return training;
}

// Fills in the package type and the installer options, and checks how --app-image combines with
// the other flags. requestFromParser calls it first, because its own check for --input and
// --main-jar depends on whether an application folder was given.
bool installerFromParser(const QCommandLineParser &parser, PackageRequest *request, QString *error)
{
    // The parser supplies "app-image" when the flag is absent. That word passes through the chain
    // without an assignment, so the request keeps the type that PackageRequest starts with; a new
    // type needs a branch here and a place in the message.
    const QString type = parser.value(QStringLiteral("type"));
    if (type == QLatin1String("msi"))
        request->type = PackageType::Msi;
    else if (type == QLatin1String("deb"))
        request->type = PackageType::Deb;
    else if (type != QLatin1String("app-image")) {
        *error = QStringLiteral("--type %1: it is app-image, msi or deb").arg(type);
        return false;
    }
    InstallerOptions &installer = request->installer;
    installer.appImage = parser.value(QStringLiteral("app-image"));
    installer.perUserInstall = parser.isSet(QStringLiteral("win-per-user-install"));
    // Naming a group asks for the menu entry too: "--win-menu-group Tools" alone sets menu,
    // without --win-menu.
    installer.menu = parser.isSet(QStringLiteral("win-menu")) || parser.isSet(QStringLiteral("win-menu-group"));
    installer.menuGroup = parser.value(QStringLiteral("win-menu-group"));
    installer.desktopShortcut = parser.isSet(QStringLiteral("win-shortcut"));
    installer.upgradeUuid = parser.value(QStringLiteral("win-upgrade-uuid"));
    // Read with values(), not value(), because the flag is repeatable: value() would keep just the
    // last file.
    installer.fileAssociations = parser.values(QStringLiteral("file-associations"));
    installer.linuxShortcut = parser.isSet(QStringLiteral("linux-shortcut"));
    installer.linuxPackageName = parser.value(QStringLiteral("linux-package-name"));
    installer.linuxAppCategory = parser.value(QStringLiteral("linux-app-category"));
    installer.aboutUrl = parser.value(QStringLiteral("about-url"));
    // Without --type the command would build a folder, for which a finished folder is no input, so
    // the flag is refused rather than ignored.
    if (request->type == PackageType::AppImage && !installer.appImage.isEmpty()) {
        *error = QStringLiteral("--app-image is the folder an installer is made of; give --type msi or deb with it");
        return false;
    }
    // This asks whether the flags were given, not whether they hold text, so even an empty --input
    // beside --app-image is refused. Past this check, a request with an application folder has no
    // input and no main jar.
    if (!installer.appImage.isEmpty() && (parser.isSet(QStringLiteral("input")) || parser.isSet(QStringLiteral("main-jar")))) {
        *error = QStringLiteral("--app-image is a finished folder, which --input and --main-jar would make; give one or the other");
        return false;
    }
    return true;
}

// Copies the parsed flags into the request and stops at the first one that cannot be used, so the
// user sees one message at a time. It needs a parser that has already processed the command line
// and on which runPackageCommand has registered each option read here.
bool requestFromParser(const QCommandLineParser &parser, PackageRequest *request, QString *error)
{
    if (!installerFromParser(parser, request, error))
        return false;
    request->input = parser.value(QStringLiteral("input"));
    request->mainJar = parser.value(QStringLiteral("main-jar"));
    request->dest = parser.value(QStringLiteral("dest"));
    // Both values are needed unless a finished folder takes their place. An empty value counts as
    // missing. The message lists --dest for completeness, but that flag is not tested here: it
    // goes to runSubcommand in the list beside the help text.
    if (request->installer.appImage.isEmpty() && (request->input.isEmpty() || request->mainJar.isEmpty())) {
        *error = QStringLiteral("package needs --input DIR, --main-jar JAR and --dest DIR, or --type msi|deb with --app-image DIR and --dest DIR; see \"korvane-deploy package --help\"");
        return false;
    }
    request->mainClass = parser.value(QStringLiteral("main-class"));
    request->name = parser.value(QStringLiteral("name"));
    // An absent --name is fine and leaves the name to be derived later. An explicitly empty one,
    // as from an unset shell variable, would look the same in request->name, so isSet tells the
    // two apart.
    if (parser.isSet(QStringLiteral("name")) && request->name.isEmpty()) {
        *error = QStringLiteral("--name is empty; give the program a name, or leave the flag out for the main class's simple name");
        return false;
    }
    request->runtimeImage = parser.value(QStringLiteral("runtime-image"));
    request->jdk = parser.value(QStringLiteral("jdk"));
    // Repeated flags and comma-separated lists end up in one list: "--add-modules java.sql
    // --add-modules java.xml,java.desktop" becomes "java.sql,java.xml,java.desktop".
    request->addModules = parser.values(QStringLiteral("add-modules")).join(QLatin1Char(','));
    // Kept as a list, one entry for each flag, in the order given. Joining or splitting the
    // entries would break an option that itself contains a comma or a space.
    request->javaOptions = parser.values(QStringLiteral("java-options"));
    request->launcher = parser.value(QStringLiteral("launcher"));
    request->dllPath = parser.values(QStringLiteral("dll-path"));
    request->replace = parser.isSet(QStringLiteral("replace"));
    // Reads the flags that addIdentityFlags registers, so the two calls belong together: the
    // parser must have been given those flags before it parsed.
    request->identity = identityFromFlags(parser);
    // A given runtime is copied as it is, so a module list could have no effect on it. The check
    // stands after both assignments because it tests the stored values.
    if (!request->runtimeImage.isEmpty() && !request->addModules.isEmpty()) {
        *error = QStringLiteral("--add-modules makes a runtime with jlink, and --runtime-image gives one; give one of them");
        return false;
    }
    const QString startupCache = parser.value(QStringLiteral("startup-cache"));
    // Exact words only: "Auto" or "yes" is an error instead of being quietly taken for one of the
    // two. An absent flag arrives as "auto", the parser's default, and so turns the cache on.
    if (startupCache != QLatin1String("auto") && startupCache != QLatin1String("off")) {
        *error = QStringLiteral("--startup-cache %1: it is auto or off").arg(startupCache);
        return false;
    }
    request->cache = startupCache == QLatin1String("auto");
    const QString userOptions = parser.value(QStringLiteral("user-options"));
    if (userOptions != QLatin1String("on") && userOptions != QLatin1String("off")) {
        *error = QStringLiteral("--user-options %1: it is on or off").arg(userOptions);
        return false;
    }
    request->userOptions = userOptions == QLatin1String("on");
    bool isNumber = false;
    // For text that is no number, such as "2m", and for a number too large for an int, toInt
    // returns 0 and clears isNumber.
    request->trainingTimeoutSeconds = parser.value(QStringLiteral("training-timeout")).toInt(&isNumber);
    // The upper bound is 24 * 3600 = 86400 seconds, one day, the figure in the message. The
    // message takes the flag's text from the parser again, since a failed conversion leaves just 0
    // in the request.
    if (!isNumber || request->trainingTimeoutSeconds <= 0 || request->trainingTimeoutSeconds > 24 * 3600) {
        *error = QStringLiteral("--training-timeout %1: it is a number of seconds from 1 to 86400")
                         .arg(parser.value(QStringLiteral("training-timeout")));
        return false;
    }
    return true;
}

} // namespace

// Registers the options, then leaves parsing and the exit status to runSubcommand, which gets the
// real work as a function. An option read in requestFromParser or installerFromParser must be
// registered here, or the parser will not know it.
int runPackageCommand(const QStringList &arguments)
{
    // A copy, because takeTrainingArguments shortens the list and the parameter is constant. The
    // parser is later given this shortened copy, not the original arguments.
    QStringList flags = arguments;
    PackageRequest request;
    request.trainingArguments = takeTrainingArguments(&flags);

    QCommandLineParser parser;
    // The value name makes the parser expect a value after each of these. None has a default, so
    // value() returns an empty string for an absent one, which is what the checks for missing
    // values rely on.
    for (const char *option : {"input", "main-jar", "main-class", "name", "dest", "runtime-image", "jdk",
                               "add-modules", "java-options", "launcher", "dll-path", "app-image", "win-menu-group",
                               "win-upgrade-uuid", "file-associations", "linux-package-name",
                               "linux-app-category", "about-url"})
        parser.addOption({QString::fromLatin1(option), QString(), QStringLiteral("VALUE")});
    // With no value name these are plain switches: they are queried with isSet, and a word after
    // one is not taken as its value.
    for (const char *option : {"win-per-user-install", "win-menu", "win-shortcut", "linux-shortcut"})
        parser.addOption({QString::fromLatin1(option), QString()});
    addIdentityFlags(&parser);
    // This and the next three options carry defaults, so value() returns a usable word or number
    // when the flag is absent and the checks in requestFromParser need no separate case for that.
    parser.addOption({QStringLiteral("type"), QString(), QStringLiteral("TYPE"), QStringLiteral("app-image")});
    parser.addOption({QStringLiteral("startup-cache"), QString(), QStringLiteral("auto|off"), QStringLiteral("auto")});
    parser.addOption({QStringLiteral("user-options"), QString(), QStringLiteral("on|off"), QStringLiteral("on")});
    // Option defaults are strings, so the number is turned into text here and back into an int by
    // requestFromParser, passing the same range check as a number the user typed.
    parser.addOption({QStringLiteral("training-timeout"), QString(), QStringLiteral("SECONDS"),
                      QString::number(defaultTrainingTimeoutSeconds)});
    parser.addOption({QStringLiteral("replace"), QString()});
    // --input and --main-jar are needed only without --app-image: requestFromParser says so.
    return runSubcommand(parser, QStringLiteral("package"), flags, packageHelpText, {{"dest", "DIR"}},
                         [&](QString *error) {
        // The function captures parser and request by reference, so it may run only while
        // runPackageCommand is still active. The request is filled in here rather than earlier
        // because the parser has no values until the command line has been parsed.
        if (!requestFromParser(parser, &request, error))
            return false;
        // Placed after the flags are accepted and before packaging starts, so that an interruption
        // during the packaging can be told from an ordinary failure below.
        noteInterruptions();
        // Msi and Deb both go to packageInstaller, which tells them apart by the request's type.
        // Success returns at once: an interruption that came too late to make the packaging fail
        // is not reported as one.
        if (request.type == PackageType::AppImage ? packageApplication(request, error) : packageInstaller(request, error))
            return true;
        // Whatever failed then, a tool stopped or a copy cut short, follows from the interruption.
        if (wasInterrupted())
            *error = QStringLiteral("interrupted; the application folder was not made, and %1 holds what it held before").arg(shownPath(request.dest));
        return false;
    });
}
