/*
 * Makes one installer, an MSI or a Debian package, from an application folder that is given or
 * first made of the request. packageInstaller runs the whole of it and takes most of what differs
 * between the two from a row of function pointers. Cheap checks come first, then the folder is
 * made or taken and read into an InstallerSource, and the installer is built in a temporary
 * directory inside the destination. Only a finished installer is copied to its final place, so a
 * failure before that leaves an earlier one as it was.
 */
#include "installer.h"

#include "applicationfolder.h"
#include "childtool.h"
#include "deployblock.h"
#include "deployfiles.h"
#include "interruption.h"
#include "javaruntime.h"
#include "packaging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// What differs between the kinds of installer, in one row each.
struct InstallerKind
{
    QLatin1String suffix;
    QLatin1String what;                  // for messages
    QLatin1String tool;                  // the step's name
    QLatin1String system;                // what it installs on
    // An empty result refuses the version and *why says the reason; otherwise the result is the
    // version as the installer writes it.
    QString (*version)(const QString &version, QString *why);
    QString (*architecture)(const ImageMachine &program);
    bool (*findTools)(InstallerTools *tools, QString *error);
    // Gets the tools that findTools found and writes the installer to output; workDirectory is for
    // what it needs on the way.
    bool (*build)(const InstallerSource &source, const InstallerOptions &options, const InstallerTools &tools,
                  const QString &output, const QString &workDirectory, QString *error);
};

// Code below tells the kinds apart by comparing addresses with these rows, so pass a kind by
// reference: a copy would match neither, and the checks of its own kind would be missed.
const InstallerKind msiKind{QLatin1String("msi"), QLatin1String("an MSI"), QLatin1String("wixl"),
                            QLatin1String("a Windows program for x64 or ARM64"),
                            msiVersion, msiArchitecture, findMsiTools, buildMsi};
const InstallerKind debKind{QLatin1String("deb"), QLatin1String("a Debian package"), QLatin1String("dpkg-deb"),
                            QLatin1String("a Linux program for x64 or ARM64"),
                            debVersion, debArchitecture, findDebTools, buildDeb};

const QString defaultVersion = QStringLiteral("1.0");
// jpackage's, for a package that names no vendor.
const QString defaultVendor = QStringLiteral("Unknown");

bool isOneLine(const QString &text)
{
    // A tab is a control character and so refused; an empty text passes.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// The texts go into the installer's tables and control file as they are.
bool checkTexts(const PackageRequest &request, QString *error)
{
    const std::pair<const char *, QString> texts[] = {
        {"--name", request.name}, {"--vendor", request.identity.vendor.value_or(QString())},
        {"--description", request.identity.description.value_or(QString())},
        {"--win-menu-group", request.installer.menuGroup}, {"--about-url", request.installer.aboutUrl}};
    for (const auto &[flag, text] : texts) {
        if (!isOneLine(text)) {
            *error = QStringLiteral("%1: an installer takes one line of text, without control characters").arg(QLatin1String(flag));
            return false;
        }
    }
    return true;
}

bool checkIcon(const InstallerKind &kind, const QString &icon, QString *error)
{
    const QStringList suffixes = &kind == &msiKind ? QStringList{QStringLiteral("ico")}
                                                   : QStringList{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("xpm")};
    if (icon.isEmpty())
        return true;
    if (!QFileInfo(icon).isFile()) {
        *error = QStringLiteral("the icon %1 is no file").arg(icon);
        return false;
    }
    // Lower-cased first, so Logo.PNG passes. The message has the first dot and the join adds the
    // others: .png, .svg, .xpm.
    if (!suffixes.contains(QFileInfo(icon).suffix().toLower())) {
        *error = QStringLiteral("the icon %1 of %2 is a .%3 file").arg(icon, kind.what, suffixes.join(QStringLiteral(", .")));
        return false;
    }
    return true;
}

// A folder that package made: its program, stamped, and a runtime with a JVM library for the
// program's processor, which is all the program can load.
bool readApplicationFolder(const QString &folder, const QString &name, InstallerSource *source, QString *error)
{
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("the application image %1 is no directory").arg(folder);
        return false;
    }
    source->folder = QFileInfo(folder).absoluteFilePath();
    source->name = name;
    const QDir directory(source->folder);
    source->programName = QFileInfo(directory.filePath(name + QStringLiteral(".exe"))).isFile() ? name + QStringLiteral(".exe") : name;
    const QString program = directory.filePath(source->programName);
    QByteArray image;
    if (!QFileInfo(program).isFile()) {
        *error = QStringLiteral("the application image %1 holds no program %2 or %2.exe: it is no folder that package made (name another with --name)")
                         .arg(folder, name);
        return false;
    }
    if (!readWholeFile(program, &image, error))
        return false;
    source->program = readImageMachine(image);
    // Both are asked: a program of a known format may still lack the blocks that stamping writes,
    // and then package did not make it.
    if (source->program.format == ImageMachine::Unrecognised || findParameterBlocks(image).writtenBlocks.isEmpty()) {
        *error = QStringLiteral("the application image %1 is no folder that package made: %2 is no program stamped by korvane-deploy")
                         .arg(folder, source->programName);
        return false;
    }
    // The program's own format decides which library to look for, not the system this runs on, so
    // a Windows folder can be read on Linux.
    const bool windows = source->program.format == ImageMachine::Pe;
    const QString jvm = findJvmLibrary(directory.filePath(QStringLiteral("runtime")), windows);
    if (jvm.isEmpty()) {
        *error = QStringLiteral("the application image %1 is no folder that package made: its runtime holds no %2")
                         .arg(folder, windows ? QStringLiteral("jvm.dll") : QStringLiteral("libjvm.so"));
        return false;
    }
    // The headers that name the processor lie at the file's start.
    QFile jvmFile(jvm);
    const ImageMachine library = readImageMachine(jvmFile.open(QIODevice::ReadOnly) ? jvmFile.read(64 * 1024) : QByteArray());
    // Format and processor must both agree: a Linux library for x64 does not serve a Windows
    // program for x64.
    if (library.format != source->program.format || library.machine != source->program.machine) {
        *error = QStringLiteral("%1 is a program for %2, and its runtime's %3 is %4: the program cannot load it")
                         .arg(source->programName, machineName(source->program), QDir(source->folder).relativeFilePath(jvm),
                              library.format == ImageMachine::Unrecognised ? QStringLiteral("no library it can read")
                                                                           : QStringLiteral("for ") + machineName(library));
        return false;
    }
    return true;
}

QString installerPath(const PackageRequest &request, const InstallerKind &kind, const QString &name,
                      const QString &version, const QString &architecture)
{
    // Hello, 1.0 and amd64 give Hello-1.0-amd64.deb in the destination, as an absolute path.
    return QDir(request.dest).absoluteFilePath(QStringLiteral("%1-%2-%3.%4").arg(name, version, architecture, kind.suffix));
}

// Copies the built installer into its place through a temporary file beside it: the place
// holds the earlier file or the whole new one, never a part.
bool placeInstaller(const QString &built, const QString &final, QString *error)
{
    QFile in(built);
    // QSaveFile writes to the temporary file and renames it in commit(); destroyed without a
    // commit, it drops that file, so the returns below need no cleaning up.
    QSaveFile out(final);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(final, out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        // Reads 1 MiB at a time. An empty chunk before the end means that reading failed; without
        // the test the loop would not end.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("cannot write %1: %2").arg(final, out.errorString());
            return false;
        }
    }
    // Set before commit(), so that the installer has mode 0644, whatever the umask, from the
    // moment it appears.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!out.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(final, out.errorString());
        return false;
    }
    return true;
}

// The folder that package makes of --input, in `staging`.
bool makeFolder(const PackageRequest &request, const QString &staging, QString *folder, QString *error)
{
    PackageRequest folderRequest = request;
    // Only the place differs from what the user asked for, and replace is off because the user's
    // choice is about the installer, not about this passing folder.
    folderRequest.dest = staging;
    folderRequest.replace = false;
    if (!packageApplication(folderRequest, error))
        return false;
    // The folder's name is read back, so that the rule for it stays in packageApplication.
    // value(0) gives an empty text, where at(0) would be out of range, if the list is empty.
    const QStringList made = QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    *folder = QDir(staging).filePath(made.value(0));
    return true;
}

} // namespace

bool packageInstaller(const PackageRequest &request, QString *error)
{
    QElapsedTimer total;
    total.start();
    const InstallerKind &kind = request.type == PackageType::Msi ? msiKind : debKind;
    const InstallerOptions &options = request.installer;

    // Everything that can be judged before the folder is made, so that a bad flag costs no jlink.
    InstallerTools tools;
    QString why;
    // Each kind has its own rules for a version, and the result, not the flag's text, goes into
    // the installer and its name.
    const QString version = kind.version(request.identity.version.value_or(defaultVersion), &why);
    if (version.isEmpty()) {
        *error = QStringLiteral("--app-version %1: %2").arg(request.identity.version.value_or(defaultVersion), why);
        return false;
    }
    // Debian's options wait until the name is known, since the package's name may come from it;
    // the MSI's check needs only the options.
    if (!kind.findTools(&tools, error) || !checkTexts(request, error)
        || !checkIcon(kind, request.identity.iconPath.value_or(QString()), error)
        || (&kind == &msiKind && !checkMsiOptions(options, error)))
        return false;
    QList<FileAssociation> associations;
    for (const QString &path : options.fileAssociations) {
        FileAssociation association;
        if (!readFileAssociation(path, &association, error))
            return false;
        // The parser checks only the form of the icon's path; that the file is there is checked
        // here, before the costly steps.
        if (!association.icon.isEmpty() && !QFileInfo(association.icon).isFile()) {
            *error = QStringLiteral("the file associations %1 name the icon %2, which is no file").arg(path, association.icon);
            return false;
        }
        associations.append(association);
    }
    // The guard below is declared before the temporary directory and so runs after that is
    // removed: locals are destroyed in reverse order, and a destination with something still in it
    // could not go as empty.
    QStringList destinationMade;
    if (!makeDestination(request.dest, &destinationMade, error))
        return false;
    // A destination this run made goes again when the run fails.
    auto removeMadeDestination = qScopeGuard([&destinationMade] { removeEmptyDirectories(destinationMade); });

    // Removed with everything in it on every way out: the folder made of --input, and what the
    // installer is built of.
    const QTemporaryDir work(QDir(request.dest).absoluteFilePath(QStringLiteral(".installer-XXXXXX")));
    if (!work.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder in %1: %2").arg(request.dest, work.errorString());
        return false;
    }
    QString folder = options.appImage;
    if (folder.isEmpty() && !makeFolder(request, QDir(work.path()).filePath(QStringLiteral("folder")), &folder, error))
        return false;
    // Starts after the folder is made, so the step's time is the installer's alone; total has run
    // from the beginning.
    QElapsedTimer clock;
    clock.start();
    // cleanPath drops a closing slash, with which fileName() would be empty: out/Hello/ gives
    // Hello.
    const QString name = !request.name.isEmpty() ? request.name : QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).fileName();
    InstallerSource source;
    if (!readApplicationFolder(folder, name, &source, error))
        return false;
    const QString architecture = kind.architecture(source.program);
    if (architecture.isEmpty()) {
        *error = QStringLiteral("%1 installs %2, and %3 is %4").arg(kind.what, kind.system, source.programName,
                                                                     source.program.format == ImageMachine::Pe ? QStringLiteral("a Windows program for ") + machineName(source.program)
                                                                                                               : QStringLiteral("a Linux program for ") + machineName(source.program));
        return false;
    }
    if (&kind == &debKind && !checkDebOptions(options, name, error))
        return false;
    source.version = version;
    source.vendor = request.identity.vendor.value_or(defaultVendor);
    source.description = request.identity.description.value_or(name);
    source.icon = request.identity.iconPath.value_or(QString());
    source.associations = associations;
    const QString final = installerPath(request, kind, name, version, architecture);
    if (!mayTakePlace(final, request.replace, error))
        return false;
    // Only a file is replaced by one; said before the installer is built, not after.
    if (entryTypeOf(final) == EntryType::Directory) {
        *error = QStringLiteral("%1 is a directory, which package does not replace with the installer; remove it first").arg(final);
        return false;
    }

    const QString built = QDir(work.path()).filePath(QStringLiteral("installer.") + kind.suffix);
    if (!kind.build(source, options, tools, built, work.path(), error))
        return false;
    reportStep(kind.tool, &clock, QStringLiteral("%1 for %2, version %3").arg(kind.what, architecture, version));
    // The last test for an interruption: from here on the copy runs to its end or fails.
    if (wasInterrupted()) {
        *error = QStringLiteral("interrupted before the installer was put in its place");
        return false;
    }
    if (!placeInstaller(built, final, error))
        return false;
    // The installer is in place, so the guard must no longer take away the destination that holds
    // it.
    removeMadeDestination.dismiss();
    // A MB here is a million bytes: 48234496 bytes show as 48.2 MB, with the time of the whole
    // run.
    reportStep(QStringLiteral("installer"), &total, QStringLiteral("%1, %2 MB").arg(final).arg(double(QFileInfo(final).size()) / 1e6, 0, 'f', 1));
    return true;
}
