/*
 * Turns a finished application folder into an MSI: WiX XML is composed in memory, written to the
 * work directory and handed to wixl. composeMsiSource walks the folder once with an MsiWriter,
 * which carries the XML stream, the id counter, the component ids and the first error. Several
 * helpers leave XML elements open for their caller, so the order of calls decides which folder a
 * component belongs to. The component list fills up during the walk, so the feature that refers to
 * it is written last. buildMsi relies on the version and options having been checked beforehand.
 */
#include "installer.h"

#include "childtool.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {

// Windows Installer compares the first three fields of ProductVersion, each up to these.
constexpr quint32 largestVersionFields[] = {255, 255, 65535};

// The UpgradeCode of a product nobody named one for: the same vendor and name give the same
// code on every machine, so that a later version finds the earlier one and replaces it.
const QUuid upgradeCodeNamespace(QStringLiteral("{5d0c8a4e-2f6b-4d8e-9a51-3c7e1b9f0a26}"));

// The database's code page, Western European: Windows Installer keeps its tables in one code
// page, so every name and text in the MSI must have a character in it.
constexpr int msiCodePage = 1252;

// Accepts 0x20 to 0x7e and 0xa0 to 0xff, the ranges where a character's Unicode number equals its
// byte in the code page. "é" (0xe9) passes and "Ł" (0x141) does not. Control characters such as a
// tab fail as well; an empty text passes.
bool fitsCodePage(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// The ids of the database's rows: letters, digits and '_', as its tables require.
struct Ids
{
    // One counter serves all prefixes, giving c1, f2, f3, d4 and so on. Fixed ids such as
    // ProgramFile or INSTALLDIR cannot collide with a single letter followed by a number.
    int next = 0;
    QString make(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++next); }
};

// The state of one walk. The pointers are borrowed from composeMsiSource, whose arguments and XML
// writer outlive it. It is filled there by a brace list in field order, so a field added or moved
// here must be added or moved there too.
struct MsiWriter
{
    QXmlStreamWriter *xml;
    const InstallerSource *source;
    const InstallerOptions *options;
    QString registryRoot;          // HKLM per machine, HKCU per user
    QString productKey;            // Software\VENDOR\NAME, the key paths of the components without a file
    QString iconId;                // of the uninstall entry and the shortcuts
    QDir base;                     // wixl's working directory: it takes the files' paths relative to it
    Ids ids;
    // Each id recorded here gets a ComponentRef at the end, as a component that belongs to no
    // feature is not installed.
    QStringList components;
    // The first file or folder name that does not fit the code page. The walk goes on after it,
    // and composeMsiSource fails at its end.
    QString error;
};

// Must be called while a component is open, which then owns the value. An empty name stands for
// the key's default value. A key path is written as an integer, so its value must be a number; the
// others are strings, in which Windows Installer replaces references such as [#ProgramFile].
void writeRegistryValue(MsiWriter *writer, const QString &key, const QString &name, const QString &value,
                        bool keyPath = false)
{
    QXmlStreamWriter &xml = *writer->xml;
    xml.writeStartElement(QStringLiteral("RegistryValue"));
    xml.writeAttribute(QStringLiteral("Root"), writer->registryRoot);
    xml.writeAttribute(QStringLiteral("Key"), key);
    if (!name.isEmpty())
        xml.writeAttribute(QStringLiteral("Name"), name);
    xml.writeAttribute(QStringLiteral("Type"), keyPath ? QStringLiteral("integer") : QStringLiteral("string"));
    xml.writeAttribute(QStringLiteral("Value"), value);
    if (keyPath)
        xml.writeAttribute(QStringLiteral("KeyPath"), QStringLiteral("yes"));
    xml.writeEndElement();
}

// Leaves the element open: the caller adds the content and ends it. The id is recorded here, so a
// component started this way cannot miss its reference in the feature.
void startComponent(MsiWriter *writer)
{
    const QString id = writer->ids.make("c");
    writer->components.append(id);
    writer->xml->writeStartElement(QStringLiteral("Component"));
    writer->xml->writeAttribute(QStringLiteral("Id"), id);
    writer->xml->writeAttribute(QStringLiteral("Guid"), QStringLiteral("*"));
    // 64-bit components: their registry values go to the 64-bit view, where Explorer reads
    // the file types.
    writer->xml->writeAttribute(QStringLiteral("Win64"), QStringLiteral("yes"));
}

// A component of a folder the installer makes outside the application's own (the vendor's,
// the Start menu group), which it removes again when empty, or of a shortcut; a registry
// value stands for it, as a folder or a shortcut cannot. Never for the desktop: removing it
// when empty would remove the user's Desktop folder (under wine, the home directory).
void writeMarkerComponent(MsiWriter *writer, const QString &marker, const QString &shortcutName, bool removeFolder)
{
    QXmlStreamWriter &xml = *writer->xml;
    startComponent(writer);
    // The shortcut lands in the folder whose Directory element is open. [#ProgramFile] becomes the
    // installed path of the file with that id, which writeDirectoryContents gives to the program.
    if (!shortcutName.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Shortcut"));
        xml.writeAttribute(QStringLiteral("Id"), writer->ids.make("s"));
        xml.writeAttribute(QStringLiteral("Name"), shortcutName);
        xml.writeAttribute(QStringLiteral("Target"), QStringLiteral("[#ProgramFile]"));
        xml.writeAttribute(QStringLiteral("WorkingDirectory"), QStringLiteral("INSTALLDIR"));
        xml.writeAttribute(QStringLiteral("Icon"), writer->iconId);
        xml.writeEndElement();
    }
    // With no directory named, the row applies to the component's own folder. A vendor's folder
    // that still holds another product stays.
    if (removeFolder) {
        xml.writeStartElement(QStringLiteral("RemoveFolder"));
        xml.writeAttribute(QStringLiteral("Id"), writer->ids.make("r"));
        xml.writeAttribute(QStringLiteral("On"), QStringLiteral("uninstall"));
        xml.writeEndElement();
    }
    // The marker is the value's name under productKey, so each such component needs its own:
    // VendorFolder, StartMenuShortcut and DesktopShortcut share the key but not the value.
    writeRegistryValue(writer, writer->productKey, marker, QStringLiteral("1"), true);
    xml.writeEndElement();
}

// Names both the installed icon file and the registry value that points to it, so the two agree.
// The name Viewer and the extension txt give Viewer-txt.ico; the extension keeps the icons of
// different types apart in one folder.
QString associationIconName(const InstallerSource &source, const QString &extension)
{
    return QStringLiteral("%1-%2.ico").arg(source.name, extension);
}

// The file types: HKLM's or HKCU's Software\Classes, with a ProgId per extension whose open
// command hands the program the file's path as one argument.
void writeAssociations(MsiWriter *writer)
{
    const InstallerSource &source = *writer->source;
    // Drops all but ASCII letters and digits: "My Viewer 2" with the extension txt gives the
    // ProgId MyViewer2.txt. A name wholly in other characters leaves nothing, and the fallback
    // keeps the ProgId from starting with its dot.
    QString progIdStem = source.name;
    progIdStem.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    if (progIdStem.isEmpty())
        progIdStem = QStringLiteral("Application");
    const QString classes = QStringLiteral("Software\\Classes\\");
    for (const FileAssociation &association : source.associations) {
        for (const QString &extension : association.extensions) {
            const QString progId = progIdStem + QLatin1Char('.') + extension;
            // The extension's default value names the ProgId, through which Explorer finds the
            // description, icon and open command written below.
            writeRegistryValue(writer, classes + QLatin1Char('.') + extension, QString(), progId);
            writeRegistryValue(writer, classes + QLatin1Char('.') + extension, QStringLiteral("Content Type"), association.mimeType);
            // The way back, from the MIME type to the extension.
            writeRegistryValue(writer, classes + QStringLiteral("MIME\\Database\\Content Type\\") + association.mimeType,
                               QStringLiteral("Extension"), QLatin1Char('.') + extension);
            writeRegistryValue(writer, classes + progId, QString(),
                               association.description.isEmpty() ? source.name : association.description);
            // Index 0 is the program file's first icon. Windows Installer ends a directory
            // property with a backslash, so the icon's name follows [INSTALLDIR] directly;
            // writeDirectoryContents installs the file there.
            writeRegistryValue(writer, classes + progId + QStringLiteral("\\DefaultIcon"), QString(),
                               association.icon.isEmpty() ? QStringLiteral("[#ProgramFile],0")
                                                          : QStringLiteral("[INSTALLDIR]") + associationIconName(source, extension));
            // No arg() is applied here: %1 goes into the registry as it stands, for Explorer to
            // replace. The quotes keep a path with spaces, such as C:\My Files\a.txt, in one
            // piece.
            writeRegistryValue(writer, classes + progId + QStringLiteral("\\shell\\open\\command"), QString(),
                               QStringLiteral("\"[#ProgramFile]\" \"%1\""));
        }
    }
}

void writeFile(MsiWriter *writer, const QString &id, const QString &path, const QString &name)
{
    QXmlStreamWriter &xml = *writer->xml;
    xml.writeStartElement(QStringLiteral("File"));
    xml.writeAttribute(QStringLiteral("Id"), id);
    xml.writeAttribute(QStringLiteral("Name"), name);
    xml.writeAttribute(QStringLiteral("Source"), writer->base.relativeFilePath(path));
    xml.writeEndElement();
}

// One component per directory, of its files; the program's also holds the file types.
void writeDirectoryContents(MsiWriter *writer, const QString &directory, bool top)
{
    QXmlStreamWriter &xml = *writer->xml;
    // QDir leaves out hidden and system entries unless asked, and a file missing from this list
    // would be missing after installation. Sorting by name makes the ids independent of the order
    // in which the file system lists the entries.
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // A directory without files of its own gets no component, just its Directory element around
    // those of its subdirectories. The top one gets a component regardless, as the program and the
    // file types need it.
    if (!files.isEmpty() || top) {
        startComponent(writer);
        // The program gets the fixed id that shortcuts, icons and open commands refer to.
        if (top)
            writeFile(writer, QStringLiteral("ProgramFile"), QDir(directory).filePath(writer->source->programName),
                      writer->source->programName);
        for (const QFileInfo &file : files) {
            // This comes before the program is skipped below, so the program's own name is tested
            // too.
            if (!fitsCodePage(file.fileName()) && writer->error.isEmpty())
                writer->error = QStringLiteral("the MSI cannot hold the file %1: Windows Installer's tables take names in the Western European code page only").arg(file.filePath());
            // The program is already written above; a second File element would put the same name
            // into the folder twice.
            if (!(top && file.fileName() == writer->source->programName))
                writeFile(writer, writer->ids.make("f"), file.filePath(), file.fileName());
        }
        if (top) {
            for (const FileAssociation &association : writer->source->associations) {
                // One copy of the icon per extension, as writeAssociations points each to a file
                // of its own: an icon for jpg and jpeg is installed twice.
                for (const QString &extension : association.extensions) {
                    if (!association.icon.isEmpty())
                        writeFile(writer, writer->ids.make("f"), association.icon, associationIconName(*writer->source, extension));
                }
            }
            writeAssociations(writer);
        }
        // Ended before the subdirectories start, since a component belongs to one directory and
        // cannot hold Directory elements.
        xml.writeEndElement();
    }
    const QFileInfoList directories = QDir(directory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &subdirectory : directories) {
        if (!fitsCodePage(subdirectory.fileName()) && writer->error.isEmpty())
            writer->error = QStringLiteral("the MSI cannot hold the folder %1: Windows Installer's tables take names in the Western European code page only").arg(subdirectory.filePath());
        xml.writeStartElement(QStringLiteral("Directory"));
        xml.writeAttribute(QStringLiteral("Id"), writer->ids.make("d"));
        xml.writeAttribute(QStringLiteral("Name"), subdirectory.fileName());
        // Called between the start and the end of the Directory element, so that what it writes is
        // nested in this folder. With top false it adds neither the program nor the file types.
        writeDirectoryContents(writer, subdirectory.filePath(), false);
        xml.writeEndElement();
    }
}

// Leaves the element open, so each call needs a writeEndElement after the folder's content. The
// name is left out for folders whose place Windows Installer knows by their id, such as
// ProgramFiles64Folder.
void writeDirectory(QXmlStreamWriter *xml, const QString &id, const QString &name = QString())
{
    xml->writeStartElement(QStringLiteral("Directory"));
    xml->writeAttribute(QStringLiteral("Id"), id);
    if (!name.isEmpty())
        xml->writeAttribute(QStringLiteral("Name"), name);
}

void writeProperty(QXmlStreamWriter *xml, const QString &id, const QString &value)
{
    xml->writeStartElement(QStringLiteral("Property"));
    xml->writeAttribute(QStringLiteral("Id"), id);
    xml->writeAttribute(QStringLiteral("Value"), value);
    xml->writeEndElement();
}

// Without a given UUID the code is a version 5 UUID, a hash of the namespace and "VENDOR/NAME".
// Changing any of the three gives another code, and a new version would then install beside the
// old one instead of replacing it. A given UUID is parsed without a test here, because
// checkMsiOptions refuses one that does not parse.
QString upgradeCodeOf(const InstallerSource &source, const InstallerOptions &options)
{
    if (!options.upgradeUuid.isEmpty())
        return QUuid(options.upgradeUuid).toString(QUuid::WithoutBraces).toUpper();
    return QUuid::createUuidV5(upgradeCodeNamespace, source.vendor + QLatin1Char('/') + source.name)
            .toString(QUuid::WithoutBraces).toUpper();
}

// The WiX source that wixl makes the MSI of.
bool composeMsiSource(const InstallerSource &source, const InstallerOptions &options, const QString &workDirectory,
                      QByteArray *text, QString *error)
{
    // These texts are tested before any XML is written; file and folder names are tested during
    // the walk. An empty menu group passes, and the vendor that takes its place is in the list as
    // well.
    for (const QString &field : {source.name, source.vendor, source.description, options.menuGroup}) {
        if (!fitsCodePage(field)) {
            *error = QStringLiteral("the MSI cannot hold \"%1\": Windows Installer's tables take text in the Western European code page only").arg(field);
            return false;
        }
    }
    // The icon of the uninstall entry and of the shortcuts: --icon, or the program's own.
    const QString iconPath = source.icon.isEmpty() ? QDir(source.folder).filePath(source.programName) : source.icon;
    // The XML writer escapes attribute values, so a name such as "A & B" can be passed as it is.
    QXmlStreamWriter xml(text);
    xml.setAutoFormatting(true);
    // The values follow the order of MsiWriter's fields. The icon's id ends in the suffix of its
    // source: ProgramIcon.ico for an icon file, ProgramIcon.exe for the program itself.
    MsiWriter writer{&xml, &source, &options,
                     options.perUserInstall ? QStringLiteral("HKCU") : QStringLiteral("HKLM"),
                     QStringLiteral("Software\\%1\\%2").arg(source.vendor, source.name),
                     QStringLiteral("ProgramIcon.") + QFileInfo(iconPath).suffix().toLower(), QDir(workDirectory),
                     Ids(), QStringList(), QString()};
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Wix"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.microsoft.com/wix/2006/wi"));
    xml.writeStartElement(QStringLiteral("Product"));
    // The asterisk asks for a new product code in each build, which a major upgrade needs to tell
    // the new package from the installed one.
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("*"));
    xml.writeAttribute(QStringLiteral("Name"), source.name);
    // buildMsi repeats this language in the template of an ARM64 package; the two must change
    // together.
    xml.writeAttribute(QStringLiteral("Language"), QStringLiteral("1033"));
    xml.writeAttribute(QStringLiteral("Codepage"), QString::number(msiCodePage));
    xml.writeAttribute(QStringLiteral("Version"), source.version);
    xml.writeAttribute(QStringLiteral("Manufacturer"), source.vendor);
    xml.writeAttribute(QStringLiteral("UpgradeCode"), upgradeCodeOf(source, options));

    xml.writeStartElement(QStringLiteral("Package"));
    xml.writeAttribute(QStringLiteral("InstallerVersion"), QStringLiteral("500"));
    xml.writeAttribute(QStringLiteral("Compressed"), QStringLiteral("yes"));
    xml.writeAttribute(QStringLiteral("InstallScope"), options.perUserInstall ? QStringLiteral("perUser") : QStringLiteral("perMachine"));
    xml.writeAttribute(QStringLiteral("Description"), source.description);
    xml.writeEndElement();
    // Installing a newer version removes the older; an older one over a newer stops with this.
    xml.writeStartElement(QStringLiteral("MajorUpgrade"));
    // Lets a rebuild with an unchanged version replace the installed one. Without it both would
    // stay installed, as their product codes differ.
    xml.writeAttribute(QStringLiteral("AllowSameVersionUpgrades"), QStringLiteral("yes"));
    xml.writeAttribute(QStringLiteral("DowngradeErrorMessage"), QStringLiteral("A newer version of [ProductName] is already installed."));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Media"));
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("Cabinet"), QStringLiteral("application.cab"));
    // The files travel inside the MSI, so a single file is all there is to hand out.
    xml.writeAttribute(QStringLiteral("EmbedCab"), QStringLiteral("yes"));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Icon"));
    xml.writeAttribute(QStringLiteral("Id"), writer.iconId);
    xml.writeAttribute(QStringLiteral("SourceFile"), writer.base.relativeFilePath(iconPath));
    xml.writeEndElement();
    // Must be the id of the Icon element above, not a file name.
    writeProperty(&xml, QStringLiteral("ARPPRODUCTICON"), writer.iconId);
    if (!options.aboutUrl.isEmpty())
        writeProperty(&xml, QStringLiteral("ARPURLINFOABOUT"), options.aboutUrl);
    // Takes away the Change button in Windows' list of programs; with a single feature there is
    // nothing to choose.
    writeProperty(&xml, QStringLiteral("ARPNOMODIFY"), QStringLiteral("1"));

    // Stays open until the folders below are written, as they all nest in this root.
    writeDirectory(&xml, QStringLiteral("TARGETDIR"), QStringLiteral("SourceDir"));
    if (options.perUserInstall) {
        // Installs to Programs\NAME in the user's local application data. Programs gets no marker
        // component, so no row is written to remove it. The three ends below match the three
        // folders opened here.
        writeDirectory(&xml, QStringLiteral("LocalAppDataFolder"));
        writeDirectory(&xml, QStringLiteral("ProgramsFolderOfUser"), QStringLiteral("Programs"));
        writeDirectory(&xml, QStringLiteral("INSTALLDIR"), source.name);
        writeDirectoryContents(&writer, source.folder, true);
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    } else {
        writeDirectory(&xml, QStringLiteral("ProgramFiles64Folder"));
        writeDirectory(&xml, QStringLiteral("VendorFolder"), source.vendor);
        // Written while VendorFolder is the innermost open folder. After INSTALLDIR has started,
        // the component would belong to the application's folder instead.
        writeMarkerComponent(&writer, QStringLiteral("VendorFolder"), QString(), true);
        writeDirectory(&xml, QStringLiteral("INSTALLDIR"), source.name);
        writeDirectoryContents(&writer, source.folder, true);
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    if (options.menu) {
        writeDirectory(&xml, QStringLiteral("ProgramMenuFolder"));
        writeDirectory(&xml, QStringLiteral("MenuGroupFolder"), options.menuGroup.isEmpty() ? source.vendor : options.menuGroup);
        // One component holds the shortcut and the removal of the group's folder, so both go
        // together on uninstall.
        writeMarkerComponent(&writer, QStringLiteral("StartMenuShortcut"), source.name, true);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    if (options.desktopShortcut) {
        writeDirectory(&xml, QStringLiteral("DesktopFolder"));
        writeMarkerComponent(&writer, QStringLiteral("DesktopShortcut"), source.name, false);
        xml.writeEndElement();
    }
    xml.writeEndElement();   // TARGETDIR

    // A single feature takes in all components; level 1 has it installed by default.
    xml.writeStartElement(QStringLiteral("Feature"));
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("Application"));
    xml.writeAttribute(QStringLiteral("Level"), QStringLiteral("1"));
    for (const QString &component : std::as_const(writer.components)) {
        xml.writeStartElement(QStringLiteral("ComponentRef"));
        xml.writeAttribute(QStringLiteral("Id"), component);
        xml.writeEndElement();
    }
    // Also ends Feature, Product and Wix, which are still open here.
    xml.writeEndDocument();
    *error = writer.error;
    // A name refused during the walk becomes a failure here. The text is complete even then, but
    // must not be used.
    return writer.error.isEmpty();
}

} // namespace

// Brings a version into Windows Installer's form: "1" becomes "1.0", "1.02.3" becomes "1.2.3" and
// "1.2" stays. "1.256" fails, as the second field ends at 255. A failure gives a null string and
// the reason in *why, which is untouched on success.
QString msiVersion(const QString &version, QString *why)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    // At most five digits keep toUInt from overflowing. Signs and empty fields do not match, so
    // "1..2" fails, as does an empty version, which splits into one empty field.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}$"));
    // Must come before the loop, which uses the field's index in the three entries of
    // largestVersionFields.
    if (fields.size() > 3) {
        *why = QStringLiteral("an MSI's version has at most three numbers (major.minor.build), as Windows Installer compares no more");
        return QString();
    }
    QStringList numbers;
    for (qsizetype index = 0; index < fields.size(); ++index) {
        if (!number.match(fields.at(index)).hasMatch() || fields.at(index).toUInt() > largestVersionFields[index]) {
            *why = QStringLiteral("an MSI's version is major.minor.build, major and minor from 0 to 255, build from 0 to 65535");
            return QString();
        }
        numbers.append(QString::number(fields.at(index).toUInt()));
    }
    if (numbers.size() == 1)
        numbers.append(QStringLiteral("0"));
    return numbers.join(QLatin1Char('.'));
}

// An empty result means that no MSI can be made for the program: it is not a Windows executable,
// or its processor is neither of these two. buildMsi compares the result with "arm64", so the
// spelling counts.
QString msiArchitecture(const ImageMachine &program)
{
    if (program.format != ImageMachine::Pe)
        return QString();
    const QString machine = machineName(program);
    if (machine == QLatin1String("x64"))
        return QStringLiteral("x64");
    if (machine == QLatin1String("ARM64"))
        return QStringLiteral("arm64");
    return QString();
}

// Both tools are required whatever the processor, though buildMsi runs msibuild for ARM64 alone.
// With both absent, the message names wixl.
bool findMsiTools(InstallerTools *tools, QString *error)
{
    tools->first = findProgramOnPath(QStringLiteral("wixl"));
    tools->second = findProgramOnPath(QStringLiteral("msibuild"));
    if (!tools->first.isEmpty() && !tools->second.isEmpty())
        return true;
    *error = QStringLiteral("an MSI is made with wixl and msibuild (msitools), and PATH holds no %1; install msitools (Debian's packages wixl and msitools)")
                     .arg(tools->first.isEmpty() ? QStringLiteral("wixl") : QStringLiteral("msibuild"));
    return false;
}

// QUuid turns text it cannot parse into the null UUID, so this refuses bad text and a UUID of
// zeros alike. An empty option passes, as upgradeCodeOf then derives the code.
bool checkMsiOptions(const InstallerOptions &options, QString *error)
{
    if (!options.upgradeUuid.isEmpty() && QUuid(options.upgradeUuid).isNull()) {
        *error = QStringLiteral("--win-upgrade-uuid %1: it is no UUID such as 5d0c8a4e-2f6b-4d8e-9a51-3c7e1b9f0a26").arg(options.upgradeUuid);
        return false;
    }
    return true;
}

// Both tools run in workDirectory, so output must be absolute or relative to that. wixl writes
// output directly and msibuild then changes it in place; after a false return a file may therefore
// be there that is not a finished MSI.
bool buildMsi(const InstallerSource &source, const InstallerOptions &options, const InstallerTools &tools,
              const QString &output, const QString &workDirectory, QString *error)
{
    QByteArray text;
    if (!composeMsiSource(source, options, workDirectory, &text, error))
        return false;
    const QString wxs = QDir(workDirectory).filePath(QStringLiteral("application.wxs"));
    QFile file(wxs);
    // The flush passes buffered bytes to the system, so that a full disk shows up here and not as
    // a truncated source read by wixl. A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(wxs, file.errorString());
        return false;
    }
    file.close();
    // wixl builds x64 packages but no ARM64 one: the ARM64 MSI is an x64 one whose summary's
    // template names the other processor, which is all that Windows Installer checks of it.
    const ToolRun wixl = runTool({tools.first, {QStringLiteral("-a"), QStringLiteral("x64"), QStringLiteral("-o"), output, wxs},
                                  workDirectory});
    if (!toolSucceeded(wixl)) {
        *error = toolFailureText(QStringLiteral("wixl"), wixl);
        return false;
    }
    if (msiArchitecture(source.program) == QLatin1String("arm64")) {
        // msibuild takes title, author, template and package code in this order. The code is a new
        // UUID, as it identifies this one package.
        const ToolRun summary = runTool({tools.second, {output, QStringLiteral("-s"), source.name, source.vendor,
                                                        QStringLiteral("Arm64;1033"), QUuid::createUuid().toString().toUpper()},
                                         workDirectory});
        if (!toolSucceeded(summary)) {
            *error = toolFailureText(QStringLiteral("msibuild"), summary);
            return false;
        }
    }
    return true;
}
