// korvane-deploy package --type msi|deb, run as a process with the real wixl, msibuild,
// dpkg-deb and dpkg-shlibdeps: what the installers hold, a Debian package installed and
// removed in a throwaway root, and the input refused. The MSIs here are made of Windows
// programs written by the test (a PE header of a processor and a stamped block is all that
// package reads of them); tests/tools/tst_msi.sh installs real ones under wine.

#include "deployfixture.h"
#include "jvmfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Values of the Machine field in a PE file header. They are stored little-endian, so 0x8664 lies
// in the file as the bytes 64 86.
constexpr quint16 x64Machine = 0x8664;
constexpr quint16 arm64Machine = 0xaa64;

// A PE image's headers, as far as package reads them: the processor, no sections; then
// `tail`.
QByteArray windowsImage(quint16 machine, const QByteArray &tail = {})
{
    // 0x58 is where the file header ends: the signature at 0x40 takes 4 bytes and the header 20,
    // and 0x40 + 24 = 0x58. The zeros left in it say that there are no sections and no optional
    // header.
    QByteArray image(0x58, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The DOS header keeps the offset of the PE signature at 0x3c, and readers follow it from
    // there.
    qToLittleEndian(quint32(0x40), image.data() + 0x3c);
    // The length is given because the signature ends in two null bytes, which a plain literal
    // would lose.
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    qToLittleEndian(machine, image.data() + 0x44);
    return image + tail;
}

// Waits at most two minutes and returns standard output followed by standard error, so that a
// failed check can show the tool's own message. The exit code goes only to callers that pass a
// place for it.
QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// An MSI table as msiinfo exports it, one row a line, the columns tab-separated.
QString msiTable(const QString &msi, const QString &table)
{
    return QString::fromUtf8(runTool(QStringLiteral("msiinfo"), {QStringLiteral("export"), msi, table}));
}

QString msiProperty(const QString &msi, const QString &property)
{
    for (const QString &line : msiTable(msi, QStringLiteral("Property")).split(QLatin1Char('\n'))) {
        // The tab belongs to the comparison, so that a property whose name merely starts with the
        // one asked for does not match. "ProductName\tDemo" gives "Demo"; a property that is not
        // in the table gives a null string, which compares equal to an empty one.
        if (line.startsWith(property + QLatin1Char('\t')))
            return line.mid(property.size() + 1).trimmed();
    }
    return QString();
}

QString msiTemplate(const QString &msi)
{
    const QString summary = QString::fromUtf8(runTool(QStringLiteral("msiinfo"), {QStringLiteral("suminfo"), msi}));
    const qsizetype at = summary.indexOf(QLatin1String("Template: "));
    // "Template: " has 10 characters, so the value runs from at + 10 to the end of its line:
    // "Template: x64;1033" gives "x64;1033".
    return at < 0 ? QString() : summary.mid(at + 10, summary.indexOf(QLatin1Char('\n'), at) - at - 10);
}

const QString hello = QStringLiteral("extension=hello\n"
                                     "# the type, and a description continued on the next line\n"
                                     "mime-type : application/x-hello\n"
                                     "description=Hello \\\n"
                                     "    document \\u00fc\n");

} // namespace

// The two MSI tests work on folders from windowsFolder() and go through the rows of their _data
// slots, which Qt Test pairs with them by name. The Debian test builds a real application from a
// jar instead, as it runs what it installs. Where the tools of a test are missing it is skipped,
// not failed.
class DeployInstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void msiHoldsWhatWasAskedFor_data();
    void msiHoldsWhatWasAskedFor();
    void badInputIsRefusedInOneLine_data();
    void badInputIsRefusedInOneLine();
    void debianPackageInstallsRunsAndGoes();

private:
    // DIR/NAME: a Windows program for one processor, stamped, and a runtime whose jvm.dll is
    // for another or the same.
    QString windowsFolder(const QString &name, quint16 programMachine, quint16 jvmMachine);
    bool haveMsiTools();

    // Held by pointer so that init() can put a new directory in place of the old one;
    // QTemporaryDir cannot be assigned.
    std::unique_ptr<QTemporaryDir> workDir;
};

void DeployInstallerTest::init()
{
    // Qt Test calls init() before every row as well as every test, so each starts with an empty
    // directory and rows can reuse names such as "images/Demo" and "dist". Replacing the pointer
    // deletes the directory of the row before.
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
}

bool DeployInstallerTest::haveMsiTools()
{
    // wixl is what package builds with, while msiinfo is used by the test itself to read the
    // result back.
    return !QStandardPaths::findExecutable(QStringLiteral("wixl")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("msiinfo")).isEmpty();
}

QString DeployInstallerTest::windowsFolder(const QString &name, quint16 programMachine, quint16 jvmMachine)
{
    const QDir work(workDir->path());
    // The program is named after its folder, as package looks for it there: "Demo" gives
    // images/Demo/Demo.exe.
    const QDir folder(work.filePath(QStringLiteral("images/") + name));
    // Kept outside the images directory, so that the folder to be packaged holds only the stamped
    // program. Each call overwrites it.
    const QString unstamped = work.filePath(QStringLiteral("unstamped.exe"));
    // The marker lets stamp find the block. The 16401 zeros after its 17 bytes leave room for a
    // whole block, so a write of full size stays inside the image.
    if (!writeFile(unstamped, windowsImage(programMachine, parameterBlockMarker() + QByteArray(parameterBlockSize, '\0')))
        || !writeFile(folder.filePath(QStringLiteral("runtime/bin/server/jvm.dll")), windowsImage(jvmMachine))
        || !writeFile(folder.filePath(QStringLiteral("app/app.jar")), "a jar"))
        return QString();
    // The Java home is relative and names the runtime folder written next to the program above.
    const LauncherRun stamped = runDeploy({QStringLiteral("stamp"), QStringLiteral("--launcher"), unstamped,
                                           QStringLiteral("--output"), folder.filePath(name + QStringLiteral(".exe")),
                                           QStringLiteral("--mode"), QStringLiteral("local"),
                                           QStringLiteral("--java-home"), QStringLiteral("runtime")});
    // An empty result covers a failed write as well as a failed stamp; callers check for it before
    // they go on.
    return stamped.exitCode == 0 ? folder.path() : QString();
}

void DeployInstallerTest::msiHoldsWhatWasAskedFor_data()
{
    QTest::addColumn<quint16>("machine");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("summaryTemplate");
    // The template holds the processor and the language, 1033 being US English. The processor's
    // spelling differs from the one in the file name: "Arm64" here, "arm64" there.
    QTest::newRow("x64") << x64Machine << QStringLiteral("Demo-1.2.3-x64.msi") << QStringLiteral("x64;1033");
    // wixl makes no ARM64 package: the template is set afterwards, and is what Windows checks.
    QTest::newRow("ARM64") << arm64Machine << QStringLiteral("Demo-1.2.3-arm64.msi") << QStringLiteral("Arm64;1033");
}

void DeployInstallerTest::msiHoldsWhatWasAskedFor()
{
    if (!haveMsiTools())
        QSKIP("needs wixl and msiinfo (msitools; scripts/install-deps.sh installs them)");
    QFETCH(quint16, machine);
    QFETCH(QString, fileName);
    QFETCH(QString, summaryTemplate);
    const QDir work(workDir->path());
    // Program and runtime are for the same processor, as package refuses a mixed pair.
    const QString folder = windowsFolder(QStringLiteral("Demo"), machine, machine);
    QVERIFY(!folder.isEmpty());
    QVERIFY(writeFile(work.filePath(QStringLiteral("hello.properties")), hello.toUtf8()));
    // Everything but the destination, so that the three runs below differ only in what each adds.
    const QStringList flags{QStringLiteral("package"), QStringLiteral("--type"), QStringLiteral("msi"),
                            QStringLiteral("--app-image"), folder, QStringLiteral("--app-version"), QStringLiteral("1.2.3"),
                            QStringLiteral("--vendor"), QStringLiteral("Example Ltd"), QStringLiteral("--win-menu"),
                            QStringLiteral("--win-shortcut"), QStringLiteral("--about-url"), QStringLiteral("https://example.com/"),
                            QStringLiteral("--file-associations"), work.filePath(QStringLiteral("hello.properties"))};
    const LauncherRun made = runDeploy(flags + QStringList{QStringLiteral("--dest"), work.filePath(QStringLiteral("first"))});
    // Compared before the exit code, so that a failed run shows its message in the test's output
    // and not just a number.
    QCOMPARE(errorText(made), QByteArray());
    QCOMPARE(made.exitCode, 0);
    // The whole listing is compared: a work file left next to the installer would fail the test
    // too.
    QCOMPARE(entriesOf(work.filePath(QStringLiteral("first"))), QStringList{fileName});
    const QString msi = work.filePath(QStringLiteral("first/") + fileName);

    QCOMPARE(msiTemplate(msi), summaryTemplate);
    QCOMPARE(msiProperty(msi, QStringLiteral("ProductName")), QStringLiteral("Demo"));
    QCOMPARE(msiProperty(msi, QStringLiteral("ProductVersion")), QStringLiteral("1.2.3"));
    QCOMPARE(msiProperty(msi, QStringLiteral("Manufacturer")), QStringLiteral("Example Ltd"));
    QCOMPARE(msiProperty(msi, QStringLiteral("ARPURLINFOABOUT")), QStringLiteral("https://example.com/"));
    // 1 installs for all users of the machine; the per-user package further down has no such
    // property.
    QCOMPARE(msiProperty(msi, QStringLiteral("ALLUSERS")), QStringLiteral("1"));
    QVERIFY(!msiProperty(msi, QStringLiteral("ARPPRODUCTICON")).isEmpty());
    const QString directories = msiTable(msi, QStringLiteral("Directory"));
    // The columns are the directory's key, its parent's key and its name, so this checks that the
    // vendor's folder lies directly below the 64-bit Program Files.
    QVERIFY2(directories.contains(QLatin1String("VendorFolder\tProgramFiles64Folder\tExample Ltd")), qPrintable(directories));
    QVERIFY2(directories.contains(QLatin1String("MenuGroupFolder\tProgramMenuFolder\tExample Ltd")), qPrintable(directories));
    const QString shortcuts = msiTable(msi, QStringLiteral("Shortcut"));
    // One shortcut for --win-menu and one for --win-shortcut, and both must lead to the program.
    QCOMPARE(shortcuts.count(QLatin1String("\tDemo\t")), 2);
    QCOMPARE(shortcuts.count(QLatin1String("[#ProgramFile]")), 2);
    const QString registry = msiTable(msi, QStringLiteral("Registry"));
    // The empty column between the two tabs is the value's name, and a value without a name is the
    // key's default. The extension's default names the type that the next two checks look up.
    QVERIFY2(registry.contains(QLatin1String("Software\\Classes\\.hello\t\tDemo.hello")), qPrintable(registry));
    // Shows that the continued line was joined, its indentation dropped and the escape decoded,
    // and that the letter survived the way into the MSI.
    QVERIFY2(registry.contains(QStringLiteral("Software\\Classes\\Demo.hello\t\tHello document \u00fc")), qPrintable(registry));
    // Windows Installer replaces [#ProgramFile] with the installed path, and the shell replaces %1
    // with the document. Both are quoted so that blanks in a path do not split it.
    QVERIFY2(registry.contains(QLatin1String("Software\\Classes\\Demo.hello\\shell\\open\\command\t\t\"[#ProgramFile]\" \"%1\"")), qPrintable(registry));

    // The same vendor and name give the same UpgradeCode, so that the next version replaces
    // this one; --win-upgrade-uuid gives another.
    const LauncherRun again = runDeploy(flags + QStringList{QStringLiteral("--dest"), work.filePath(QStringLiteral("second"))});
    QCOMPARE(again.exitCode, 0);
    const QString upgradeCode = msiProperty(msi, QStringLiteral("UpgradeCode"));
    QVERIFY(!upgradeCode.isEmpty());
    QCOMPARE(msiProperty(work.filePath(QStringLiteral("second/") + fileName), QStringLiteral("UpgradeCode")), upgradeCode);
    // The product code has to differ even for equal input: Windows Installer takes packages that
    // share one for the same product, and an upgrade replaces a product by another.
    QVERIFY(msiProperty(work.filePath(QStringLiteral("second/") + fileName), QStringLiteral("ProductCode"))
            != msiProperty(msi, QStringLiteral("ProductCode")));
    const LauncherRun named = runDeploy(flags + QStringList{QStringLiteral("--dest"), work.filePath(QStringLiteral("third")),
                                                            QStringLiteral("--win-upgrade-uuid"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                                            QStringLiteral("--win-per-user-install")});
    QCOMPARE(errorText(named), QByteArray());
    const QString third = work.filePath(QStringLiteral("third/") + fileName);
    // Given in lower case without braces, the UUID has to arrive in the form Windows Installer
    // uses for codes: upper case, in braces.
    QCOMPARE(msiProperty(third, QStringLiteral("UpgradeCode")), QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    // A missing property reads as a null string, so this checks that ALLUSERS is not set at all.
    QCOMPARE(msiProperty(third, QStringLiteral("ALLUSERS")), QString());
    QVERIFY2(msiTable(third, QStringLiteral("Directory")).contains(QLatin1String("ProgramsFolderOfUser\tLocalAppDataFolder\tPrograms")),
             qPrintable(msiTable(third, QStringLiteral("Directory"))));
}

void DeployInstallerTest::badInputIsRefusedInOneLine_data()
{
    // Qt Test collects the rows before init() makes the directory of each, so no path is known
    // here. Both the flags and the expected message say %1 instead, and the test fills it in.
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<bool>("withoutPath");
    QTest::addColumn<QString>("expected");   // %1 the work directory
    const QStringList msi{QStringLiteral("--type"), QStringLiteral("msi"), QStringLiteral("--app-image"), QStringLiteral("%1/images/Demo")};
    const QString associations = QStringLiteral("--file-associations");
    // The only row that takes the tools away, and so the only one that runs where they are not
    // installed.
    QTest::newRow("no wixl") << msi << QByteArray() << true
                             << QStringLiteral("an MSI is made with wixl and msibuild (msitools), and PATH holds no wixl; install msitools (Debian's packages wixl and msitools)");
    // The faulty key stands on the second line, behind a valid one, so that the line number in the
    // message is really tested.
    QTest::newRow("an extension with its dot")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray("mime-type=a/b\nextension=.hello\n") << false
            << QStringLiteral("the file associations %1/types.properties, line 2: the extension \".hello\" is not one: up to 32 letters, digits, '_', '+' or '-', without the dot");
    QTest::newRow("an unknown key")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray("extension=hello\nmime-type=a/b\ncolour=blue\n") << false
            << QStringLiteral("the file associations %1/types.properties, line 3: the key \"colour\" is none of extension, mime-type, description and icon");
    // A key that is missing has no line to point at, so this message names just the file.
    QTest::newRow("no MIME type")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray("extension=hello\n") << false
            << QStringLiteral("the file associations %1/types.properties give no mime-type");
    // 70000 bytes against a limit of 65536: the size is what gets reported, not the contents,
    // which are no valid line either.
    QTest::newRow("a file far larger than a few lines")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray(70000, 'x') << false
            << QStringLiteral("the file associations %1/types.properties hold 70000 bytes, over the limit of 65536");
    // Of the 1000 letters the message repeats 80, followed by three dots, which keeps it to a
    // readable line.
    QTest::newRow("an unknown key of a thousand characters, shown in part")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray(1000, 'k') + "=1\n" << false
            << QStringLiteral("the file associations %1/types.properties, line 1: the key \"") + QString(80, QLatin1Char('k'))
                       + QStringLiteral("...\" is none of extension, mime-type, description and icon");
    QTest::newRow("a broken escape")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray("extension=hello\ndescription=\\u12\n") << false
            << QStringLiteral("the file associations %1/types.properties, line 2: a \\u escape without four hexadecimal digits");
    // The file itself holds a backslash and an "n", so the description takes one line there and
    // becomes two only when the escape is decoded.
    QTest::newRow("a description of two lines")
            << msi + QStringList{associations, QStringLiteral("%1/types.properties")} << QByteArray("extension=hello\nmime-type=a/b\ndescription=one\\ntwo\n") << false
            << QStringLiteral("the file associations %1/types.properties, line 3: the description is not one line of at most 255 characters");
    QTest::newRow("four numbers")
            << msi + QStringList{QStringLiteral("--app-version"), QStringLiteral("1.2.3.4")} << QByteArray() << false
            << QStringLiteral("--app-version 1.2.3.4: an MSI's version has at most three numbers (major.minor.build), as Windows Installer compares no more");
    // 256 is the first value over the limit for a minor version. Two numbers alone are no fault,
    // so only the range can be what is refused.
    QTest::newRow("a minor version over 255")
            << msi + QStringList{QStringLiteral("--app-version"), QStringLiteral("1.256")} << QByteArray() << false
            << QStringLiteral("--app-version 1.256: an MSI's version is major.minor.build, major and minor from 0 to 255, build from 0 to 65535");
    // The directory exists and holds application folders, but the program's name is taken from the
    // folder's own, and there is no "images" or "images.exe" in it.
    QTest::newRow("no application image")
            << QStringList{QStringLiteral("--type"), QStringLiteral("msi"), QStringLiteral("--app-image"), QStringLiteral("%1/images")} << QByteArray() << false
            << QStringLiteral("the application image %1/images holds no program images or images.exe: it is no folder that package made (name another with --name)");
    // Plain.exe is a bare image without a marker or block, so there is nothing in it that stamp
    // could have written.
    QTest::newRow("an unstamped program")
            << QStringList{QStringLiteral("--type"), QStringLiteral("msi"), QStringLiteral("--app-image"), QStringLiteral("%1/images/Plain")} << QByteArray() << false
            << QStringLiteral("the application image %1/images/Plain is no folder that package made: Plain.exe is no program stamped by korvane-deploy");
    // Each file is valid by itself; only comparing the processors of the two shows the fault.
    QTest::newRow("an x64 program with an ARM64 runtime")
            << QStringList{QStringLiteral("--type"), QStringLiteral("msi"), QStringLiteral("--app-image"), QStringLiteral("%1/images/Mixed")} << QByteArray() << false
            << QStringLiteral("Mixed.exe is a program for x64, and its runtime's runtime/bin/server/jvm.dll is for ARM64: the program cannot load it");
    QTest::newRow("a Debian package of a Windows program")
            << QStringList{QStringLiteral("--type"), QStringLiteral("deb"), QStringLiteral("--app-image"), QStringLiteral("%1/images/Demo")} << QByteArray() << false
            << QStringLiteral("a Debian package installs a Linux program for x64 or ARM64, and Demo.exe is a Windows program for x64");
    // Refused before the build, and what the directory holds stays.
    QTest::newRow("--replace over a directory in the installer's place")
            << msi + QStringList{QStringLiteral("--dest"), QStringLiteral("%1/taken"), QStringLiteral("--replace")} << QByteArray() << false
            << QStringLiteral("%1/taken/Demo-1.0-x64.msi is a directory, which package does not replace with the installer; remove it first");
    QTest::newRow("an app image without an installer type")
            << QStringList{QStringLiteral("--app-image"), QStringLiteral("%1/images/Demo")} << QByteArray() << false
            << QStringLiteral("--app-image is the folder an installer is made of; give --type msi or deb with it");
}

void DeployInstallerTest::badInputIsRefusedInOneLine()
{
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, properties);
    QFETCH(bool, withoutPath);
    QFETCH(QString, expected);
    // The row that hides the tools expects them to be missing, so it has no need of them.
    if (!withoutPath && !haveMsiTools())
        QSKIP("needs wixl and msiinfo (msitools; scripts/install-deps.sh installs them)");
    const QDir work(workDir->path());
    // All folders are made for every row, whichever of them its flags name. That leaves the fault
    // a row describes as the only difference between the runs.
    QVERIFY(!windowsFolder(QStringLiteral("Demo"), x64Machine, x64Machine).isEmpty());
    QVERIFY(!windowsFolder(QStringLiteral("Mixed"), x64Machine, arm64Machine).isEmpty());
    QVERIFY(writeFile(work.filePath(QStringLiteral("images/Plain/Plain.exe")), windowsImage(x64Machine)));
    // Plain has a fitting runtime, so that its program is the only thing to object to.
    QVERIFY(writeFile(work.filePath(QStringLiteral("images/Plain/runtime/bin/server/jvm.dll")), windowsImage(x64Machine)));
    // An empty text means that the row's flags name no properties file.
    if (!properties.isEmpty())
        QVERIFY(writeFile(work.filePath(QStringLiteral("types.properties")), properties));
    // Writing a file below this path makes "Demo-1.0-x64.msi" a directory, and the file in it
    // shows afterwards whether anything was deleted.
    const QString takenPlace = work.filePath(QStringLiteral("taken/Demo-1.0-x64.msi/precious"));
    QVERIFY(writeFile(takenPlace, "precious"));
    // The row about --replace adds a --dest of its own after this one, and its expected message
    // names that later directory.
    QStringList arguments{QStringLiteral("package"), QStringLiteral("--dest"), work.filePath(QStringLiteral("dist"))};
    // replace() changes the string it is called on, so it works on a copy of the flag.
    for (const QString &flag : std::as_const(flags))
        arguments.append(QString(flag).replace(QLatin1String("%1"), work.path()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Windows has no wixl of its own: there PATH stays as it is.
#ifndef Q_OS_WIN
    if (withoutPath)
        environment.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("images")));
#endif
    const LauncherRun run = runDeploy(arguments, environment);
    // The whole text is compared, from the program's name to the single line end, so an extra line
    // such as a tool's own output or a usage text would fail the row.
    QCOMPARE(QString::fromUtf8(errorText(run)), QStringLiteral("korvane-deploy: ") + QString(expected).replace(QLatin1String("%1"), work.path()) + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, 1);
    // Not even the destination, which the run made.
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("dist"))));
    // Checked for every row, though only the one about --replace aims at this directory.
    QCOMPARE(readFile(takenPlace), QByteArray("precious"));
}

#ifdef Q_OS_LINUX
// Every path below a directory, relative to it.
QStringList treeOf(const QString &directory)
{
    QStringList paths;
    // Hidden takes in names that start with a dot and System entries such as dangling links, which
    // a package could leave behind unseen otherwise.
    QDirIterator entries(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(QDir(directory).relativeFilePath(entries.next()));
    // Directories are listed in no fixed order, and the lists are compared as a whole.
    paths.sort();
    return paths;
}

#endif

void DeployInstallerTest::debianPackageInstallsRunsAndGoes()
{
#ifndef Q_OS_LINUX
    QSKIP("a Debian package installs a Linux program");
#else
    for (const char *tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("needs dpkg, dpkg-deb and dpkg-shlibdeps (Debian's dpkg and dpkg-dev)");
    }
    if (geteuid() != 0)
        QSKIP("dpkg installs into a throwaway root only as root: it gives the files their owner");
    const QDir work(workDir->path());
    QVERIFY(work.mkpath(QStringLiteral("input")));
    QVERIFY(QFile::copy(QStringLiteral(KORVANE_PACKAGE_JARS "/hello.jar"), work.filePath(QStringLiteral("input/hello.jar"))));
    // Just the eight bytes of the PNG signature, with no image behind them. The run below has to
    // accept that without a message.
    QVERIFY(writeFile(work.filePath(QStringLiteral("hello.png")), QByteArray("\x89PNG\r\n\x1a\n", 8)));
    QVERIFY(writeFile(work.filePath(QStringLiteral("hello.properties")), hello.toUtf8()));
    // Unlike the MSI tests this makes the application and its installer in one run, from a jar and
    // with a runtime of its own, since the installed program is started later.
    const LauncherRun made = runDeploy({QStringLiteral("package"), QStringLiteral("--type"), QStringLiteral("deb"),
                                        QStringLiteral("--input"), work.filePath(QStringLiteral("input")),
                                        QStringLiteral("--main-jar"), QStringLiteral("hello.jar"),
                                        QStringLiteral("--dest"), work.filePath(QStringLiteral("dist")),
                                        QStringLiteral("--add-modules"), QStringLiteral("java.base"),
                                        QStringLiteral("--app-version"), QStringLiteral("2.1"),
                                        QStringLiteral("--vendor"), QStringLiteral("Example Ltd"),
                                        QStringLiteral("--description"), QStringLiteral("The sample"),
                                        QStringLiteral("--about-url"), QStringLiteral("https://example.com/"),
                                        QStringLiteral("--linux-shortcut"), QStringLiteral("--icon"), work.filePath(QStringLiteral("hello.png")),
                                        QStringLiteral("--linux-app-category"), QStringLiteral("java"),
                                        QStringLiteral("--file-associations"), work.filePath(QStringLiteral("hello.properties"))});
    QCOMPARE(errorText(made), QByteArray());
    QCOMPARE(made.exitCode, 0);
    // The installer's file keeps the spelling of the application's name, while the Debian package
    // below is "helloapp", because package names there must be lower case.
    QCOMPARE(entriesOf(work.filePath(QStringLiteral("dist"))), QStringList{QStringLiteral("HelloApp-2.1-amd64.deb")});
    const QString deb = work.filePath(QStringLiteral("dist/HelloApp-2.1-amd64.deb"));

    const QString control = QString::fromUtf8(runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb}));
    // Each text ends with its line end, so a version such as 2.1.3 would not pass for 2.1.
    for (const QString &field : {QStringLiteral("Package: helloapp\n"), QStringLiteral("Version: 2.1\n"),
                                 QStringLiteral("Architecture: amd64\n"), QStringLiteral("Maintainer: Example Ltd\n"),
                                 QStringLiteral("Section: java\n"), QStringLiteral("Homepage: https://example.com/\n"),
                                 QStringLiteral("Description: The sample\n")})
        QVERIFY2(control.contains(field), qPrintable(control));
    // What the program links: Debian's Qt Core and the C++ runtime. Not the runtime's JVM,
    // which comes with the package.
    const QString depends = control.section(QLatin1String("Depends: "), 1).section(QLatin1Char('\n'), 0, 0);
    // Only parts of names are looked for, as the full entries carry version limits and a release
    // may add a suffix, as in libqt6core6t64.
    QVERIFY2(depends.contains(QLatin1String("libqt6core6")) && depends.contains(QLatin1String("libstdc++6")), qPrintable(control));
    QVERIFY2(!depends.contains(QLatin1String("jvm")) && !depends.contains(QLatin1String("java")), qPrintable(control));
    const QString listing = QString::fromUtf8(runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}));
    // The entries are regular expressions. In the first, ".*" spans the size and date between
    // owner and path, so mode, owner and place are checked on one line; it cannot run on into the
    // next, as a dot matches no line end.
    for (const QString &entry : {QStringLiteral("-rwxr-xr-x root/root .* ./opt/HelloApp/HelloApp\n"),
                                 QStringLiteral(" ./opt/HelloApp/app/hello.jar\n"), QStringLiteral(" ./opt/HelloApp/runtime/lib/server/libjvm.so\n"),
                                 QStringLiteral(" ./usr/share/applications/helloapp.desktop\n"),
                                 QStringLiteral(" ./usr/share/pixmaps/helloapp.png\n"), QStringLiteral(" ./usr/share/mime/packages/helloapp.xml\n")})
        QVERIFY2(listing.contains(QRegularExpression(entry)), qPrintable(entry + listing));

    // Installed and removed for real, in a root of the test's own with its own dpkg database.
    const QDir root(work.filePath(QStringLiteral("root")));
    // dpkg does not create its database in an empty root, so the directories it works in are made
    // here. The empty status file below stands for a system with no package installed.
    for (const char *path : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        QVERIFY(QDir().mkpath(root.filePath(QLatin1String(path))));
    QVERIFY(writeFile(root.filePath(QStringLiteral("var/lib/dpkg/status")), QByteArray()));
    // Taken once the database is in place and before the installation, as the state that the
    // removal has to lead back to.
    const QStringList before = treeOf(root.path());
    int status = 0;
    // This moves both the installed files and dpkg's database below the directory, so the host's
    // own packages stay as they are.
    const QString dpkgRoot = QStringLiteral("--root=") + root.path();
    // The throwaway root has none of the packages the program depends on: the host's serve.
    const QByteArray installed = runTool(QStringLiteral("dpkg"), {dpkgRoot, QStringLiteral("--force-depends"),
                                                                  QStringLiteral("--install"), deb}, &status);
    // dpkg's output is shown on failure, as the status alone would not say which step went wrong.
    QVERIFY2(status == 0, installed.constData());
    const QString desktop = QString::fromUtf8(readFile(root.filePath(QStringLiteral("usr/share/applications/helloapp.desktop"))));
    // The paths must be those of a normal installation, without the throwaway root in front. The
    // program is quoted, %f stands for one opened file, and the list of types ends with a
    // semicolon, as desktop entries require.
    QVERIFY2(desktop.contains(QLatin1String("\nExec=\"/opt/HelloApp/HelloApp\" %f\n"))
                     && desktop.contains(QLatin1String("\nIcon=/usr/share/pixmaps/helloapp.png\n"))
                     && desktop.contains(QLatin1String("\nMimeType=application/x-hello;\n")),
             qPrintable(desktop));
    LauncherStart start;
    start.arguments = {QStringLiteral("one")};
    start.workingDirectory = work.path();
    // Started where it lies below the throwaway root and not from /opt, so the program has to find
    // its jar and runtime relative to itself.
    const LauncherRun run = runLauncher(root.filePath(QStringLiteral("opt/HelloApp/HelloApp")), start);
    // Checked first, so that an error from the launcher or the JVM is shown rather than just the
    // missing greeting.
    QCOMPARE(run.standardError, QByteArray());
    // Only the beginning is compared; what the sample prints after its arguments is left open.
    QVERIFY2(run.standardOutput.startsWith("Hello from HelloApp, a Java application running as a native program.\n"
                                           "Arguments (1):\n  [0] \"one\"\n"),
             run.standardOutput.constData());
    QCOMPARE(run.exitCode, 0);

    // Purging also drops configuration files and the package's record, which a plain removal may
    // keep.
    const QByteArray removed = runTool(QStringLiteral("dpkg"), {dpkgRoot, QStringLiteral("--purge"), QStringLiteral("helloapp")}, &status);
    QVERIFY2(status == 0, removed.constData());
    QStringList after;
    for (const QString &path : treeOf(root.path())) {
        // dpkg's own files change with every run, so they are left out. The prefix ends in a
        // slash, so the directory "var/lib/dpkg" itself stays in the list.
        if (!path.startsWith(QLatin1String("var/lib/dpkg/")))
            after.append(path);
    }
    QStringList beforeOutsideDatabase;
    // Filtered by the same rule as the list after the removal, or the database directories made
    // above would count as a difference.
    for (const QString &path : before) {
        if (!path.startsWith(QLatin1String("var/lib/dpkg/")))
            beforeOutsideDatabase.append(path);
    }
    // Fails on a leftover file and on an empty directory such as "opt/HelloApp", and just as well
    // when the removal took away something that was there before.
    QCOMPARE(after, beforeOutsideDatabase);
#endif
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(DeployInstallerTest)
#include "tst_deployinstaller.moc"
