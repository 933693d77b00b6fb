/*
 * Lays a packaged application out as the file tree of a Debian package and has dpkg-deb pack it.
 * buildDeb writes the tree under root in the work directory: the program in /opt, what the desktop
 * reads in /usr/share, and last the control file, whose size and dependencies are worked out from
 * what is already there. The public functions before it judge version, processor, tools and
 * options; buildDeb does not repeat their checks, so they must have passed first. A failure puts
 * its text in *error and leaves the half-made tree for the caller to remove.
 */
#include "installer.h"

#include "applicationfolder.h"
#include "childtool.h"

#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QFileDevice::Permissions directoryPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
// Mode 0644, set on the files written here and on the copied icon, because QFile::copy passes the
// source's own permissions on.
const QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The folder under /opt keeps the name's case; the package's name is lower-cased, so "Hello" gives
// hello. checkDebOptions follows the same rule, and the two must stay alike, or an unchecked name
// would be used.
QString packageNameOf(const InstallerSource &source, const InstallerOptions &options)
{
    return options.linuxPackageName.isEmpty() ? source.name.toLower() : options.linuxPackageName;
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size() || !file.setPermissions(filePermissions)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The ELF files of the folder outside its runtime: the program and the libraries beside it,
// whose links to the system's libraries are the package's dependencies. The runtime's own
// libraries link only the C library and each other.
QStringList linkedFiles(const QString &folder)
{
    QStringList files;
    // The closing slash keeps the test to the folder itself: without it a file such as
    // runtime-notes beside it would be passed over too.
    const QString runtime = QDir(folder).filePath(QStringLiteral("runtime")) + QLatin1Char('/');
    QDirIterator entries(folder, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (path.startsWith(runtime))
            continue;
        QFile file(path);
        // The first four bytes tell an ELF file, so neither name nor suffix counts. The literal is
        // in two parts because E is a hexadecimal digit, which \x7f would take in.
        if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF"))
            files.append(path);
    }
    files.sort();
    return files;
}

// The Depends of what the files link, as dpkg-shlibdeps finds them from the packages that
// hold those libraries here. It reads the package's name from a debian/control of its own.
bool findDependencies(const QString &shlibdeps, const QString &packageName, const QStringList &files,
                      const QString &workDirectory, QString *depends, QString *error)
{
    // The tool looks for debian/control below the directory it runs in. The file gets a directory
    // of its own, outside root, so that it does not land in the package.
    const QString control = QDir(workDirectory).filePath(QStringLiteral("shlibdeps/debian/control"));
    if (!writeTextFile(control, QStringLiteral("Source: %1\n\nPackage: %1\nArchitecture: any\n").arg(packageName), error))
        return false;
    // With -O the tool prints its result to standard output and does not write debian/substvars.
    // Each -e names one file to look into.
    QStringList arguments{QStringLiteral("-O")};
    for (const QString &file : files)
        arguments.append(QStringLiteral("-e") + file);
    const ToolRun run = runTool({shlibdeps, arguments, QFileInfo(control).absolutePath() + QStringLiteral("/..")});
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("dpkg-shlibdeps"), run);
        return false;
    }
    // MultilineOption lets ^ and $ match at each line of the output. A line "shlibs:Depends=libc6
    // (>= 2.34)" gives "libc6 (>= 2.34)"; without such a line captured(1) is empty, and buildDeb
    // then writes no Depends.
    static const QRegularExpression substitution(QStringLiteral("^shlibs:Depends=(.*)$"), QRegularExpression::MultilineOption);
    *depends = substitution.match(QString::fromUtf8(run.standardOutput)).captured(1).trimmed();
    return true;
}

QString desktopEntry(const InstallerSource &source, const QString &iconPath)
{
    // The quotes let the program's path hold spaces. QString::arg replaces a % only before a
    // digit, so %f stays for the desktop, which puts the opened file's path there.
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=\"/opt/%1/%3\" %f\nPath=/opt/%1\nTerminal=false\nCategories=Utility;\n")
                            .arg(source.name, source.description, source.programName);
    if (!iconPath.isEmpty())
        entry += QStringLiteral("Icon=%1\n").arg(iconPath);
    QStringList mimeTypes;
    for (const FileAssociation &association : source.associations)
        mimeTypes.append(association.mimeType);
    if (!mimeTypes.isEmpty())
        entry += QStringLiteral("MimeType=%1;\n").arg(mimeTypes.join(QLatin1Char(';')));
    return entry;
}

// The MIME types of the file associations, for the shared MIME database, whose trigger reads
// the package's file when it is installed and when it is removed.
QString mimeDatabaseEntry(const InstallerSource &source)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    for (const FileAssociation &association : source.associations) {
        xml += QStringLiteral("  <mime-type type=\"%1\">\n").arg(association.mimeType);
        // The description is free text, so &, < and > must be escaped to keep the XML well formed.
        if (!association.description.isEmpty())
            xml += QStringLiteral("    <comment>%1</comment>\n").arg(association.description.toHtmlEscaped());
        for (const QString &extension : association.extensions)
            xml += QStringLiteral("    <glob pattern=\"*.%1\"/>\n").arg(extension);
        xml += QStringLiteral("  </mime-type>\n");
    }
    return xml + QStringLiteral("</mime-info>\n");
}

} // namespace

// A hyphen is refused since Debian sets the package's revision off with it, and a colon since it
// ends an epoch: 1.0~beta passes, 1.0-beta does not. The empty result is the sign of refusal, with
// the reason in *why.
QString debVersion(const QString &version, QString *why)
{
    static const QRegularExpression upstream(QStringLiteral("^[0-9][A-Za-z0-9.+~]*$"));
    if (upstream.match(version).hasMatch())
        return version;
    *why = QStringLiteral("a Debian package's version starts with a digit and holds only letters, digits, '.', '+' and '~'");
    return QString();
}

// An empty result means that no Debian package is made for this program. The format is tested
// first, so that a Windows program is refused whatever its processor.
QString debArchitecture(const ImageMachine &program)
{
    if (program.format != ImageMachine::Elf)
        return QString();
    const QString machine = machineName(program);
    if (machine == QLatin1String("x64"))
        return QStringLiteral("amd64");
    if (machine == QLatin1String("ARM64"))
        return QStringLiteral("arm64");
    return QString();
}

// buildDeb relies on this order: first is dpkg-deb, second is dpkg-shlibdeps. When both are
// missing the message names dpkg-deb.
bool findDebTools(InstallerTools *tools, QString *error)
{
    tools->first = findProgramOnPath(QStringLiteral("dpkg-deb"));
    tools->second = findProgramOnPath(QStringLiteral("dpkg-shlibdeps"));
    if (!tools->first.isEmpty() && !tools->second.isEmpty())
        return true;
    *error = QStringLiteral("a Debian package is made with dpkg-deb and dpkg-shlibdeps, and PATH holds no %1; install Debian's packages dpkg and dpkg-dev")
                     .arg(tools->first.isEmpty() ? QStringLiteral("dpkg-deb") : QStringLiteral("dpkg-shlibdeps"));
    return false;
}

bool checkDebOptions(const InstallerOptions &options, const QString &name, QString *error)
{
    // The name goes into the desktop entry's command line, quoted: nothing there that the
    // quotes would have to escape.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9 ._+-]+$"));
    if (!plainName.match(name).hasMatch()) {
        *error = QStringLiteral("the name \"%1\" cannot name a Debian package's folder: it holds only letters, digits, spaces, '.', '_', '+' and '-'").arg(name);
        return false;
    }
    // At least two characters, so a program named X needs --linux-package-name, and so does "My
    // App", whose lower-case form holds a space.
    static const QRegularExpression packageName(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$"));
    const QString package = options.linuxPackageName.isEmpty() ? name.toLower() : options.linuxPackageName;
    if (!package.isEmpty() && !packageName.match(package).hasMatch()) {
        *error = options.linuxPackageName.isEmpty()
                ? QStringLiteral("the name \"%1\" makes no Debian package name (lower-case letters, digits, '+', '-' and '.'); give one with --linux-package-name").arg(name)
                : QStringLiteral("--linux-package-name %1: a Debian package name has two or more lower-case letters, digits, '+', '-' and '.', and starts with a letter or digit").arg(package);
        return false;
    }
    static const QRegularExpression section(QStringLiteral("^[a-z0-9/_-]+$"));
    if (!options.linuxAppCategory.isEmpty() && !section.match(options.linuxAppCategory).hasMatch()) {
        *error = QStringLiteral("--linux-app-category %1: it is a Debian section such as misc, utils or java").arg(options.linuxAppCategory);
        return false;
    }
    return true;
}

// In the work directory, root becomes the package's content and shlibdeps serves the search for
// dependencies. --root-owner-group records root as the owner of the packed files, so the build
// needs no root account.
bool buildDeb(const InstallerSource &source, const InstallerOptions &options, const InstallerTools &tools,
              const QString &output, const QString &workDirectory, QString *error)
{
    const QString packageName = packageNameOf(source, options);
    const QDir root(QDir(workDirectory).filePath(QStringLiteral("root")));
    const QString installed = root.filePath(QStringLiteral("opt/") + source.name);
    int files = 0;
    if (!copyDirectoryTree(source.folder, installed, &files, error))
        return false;
    QString iconPath;
    if (options.linuxShortcut) {
        if (!source.icon.isEmpty()) {
            // An absolute path as the installed system sees it, for the desktop entry; joined to
            // root.path() it is the place to copy to. For the package hello and Logo.PNG it is
            // /usr/share/pixmaps/hello.png.
            iconPath = QStringLiteral("/usr/share/pixmaps/%1.%2").arg(packageName, QFileInfo(source.icon).suffix().toLower());
            if (!QDir().mkpath(root.filePath(QStringLiteral("usr/share/pixmaps"))) || !QFile::copy(source.icon, root.path() + iconPath)
                || !QFile::setPermissions(root.path() + iconPath, filePermissions)) {
                *error = QStringLiteral("cannot copy the icon %1 into the package").arg(source.icon);
                return false;
            }
        }
        if (!writeTextFile(root.filePath(QStringLiteral("usr/share/applications/%1.desktop").arg(packageName)),
                           desktopEntry(source, iconPath), error))
            return false;
    }
    if (!source.associations.isEmpty()
        && !writeTextFile(root.filePath(QStringLiteral("usr/share/mime/packages/%1.xml").arg(packageName)),
                          mimeDatabaseEntry(source), error))
        return false;

    QString depends;
    if (!findDependencies(tools.second, packageName, linkedFiles(installed), workDirectory, &depends, error))
        return false;
    // The size is taken after the payload is in place and before DEBIAN/control exists, so it
    // covers just what is installed. It is in KiB, rounded up: 1024 bytes give (1024 + 1023) /
    // 1024 = 1, and 1025 bytes give 2.
    QString control = QStringLiteral("Package: %1\nVersion: %2\nArchitecture: %3\nMaintainer: %4\nInstalled-Size: %5\n"
                                     "Section: %6\nPriority: optional\n")
                              .arg(packageName, source.version, debArchitecture(source.program), source.vendor)
                              .arg((treeSize(root.path()) + 1023) / 1024)
                              .arg(options.linuxAppCategory.isEmpty() ? QStringLiteral("misc") : options.linuxAppCategory);
    if (!depends.isEmpty())
        control += QStringLiteral("Depends: %1\n").arg(depends);
    if (!options.aboutUrl.isEmpty())
        control += QStringLiteral("Homepage: %1\n").arg(options.aboutUrl);
    control += QStringLiteral("Description: %1\n").arg(source.description);
    if (!writeTextFile(root.filePath(QStringLiteral("DEBIAN/control")), control, error))
        return false;
    // dpkg-deb refuses a control directory that others may write to, whatever the umask made.
    QDirIterator directories(root.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The iterator returns what lies below root but not root itself, so root is set here.
    QFile::setPermissions(root.path(), directoryPermissions);
    while (directories.hasNext())
        QFile::setPermissions(directories.next(), directoryPermissions);

    // xz at level 2 takes a third of the time of dpkg-deb's default, level 6, for a tenth more
    // bytes; every dpkg reads it.
    const ToolRun build = runTool({tools.first, {QStringLiteral("--build"), QStringLiteral("--root-owner-group"), QStringLiteral("-Zxz"),
                                                 QStringLiteral("-z2"), root.path(), output},
                                   workDirectory});
    if (!toolSucceeded(build)) {
        *error = toolFailureText(QStringLiteral("dpkg-deb"), build);
        return false;
    }
    return true;
}
