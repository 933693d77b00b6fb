/*
 * Runs the JDK's jdeps, jlink and jar as child processes, and reads facts from a runtime's folder
 * and a jar's manifest. Functions that start a tool return false with *error set when it fails or
 * gives nothing usable; the others answer 0, false or an empty string for what they do not find.
 * The list that findModuleDependencies yields has the form that linkRuntime hands to jlink. The
 * functions share no state, so each can be called on its own.
 */
#include "javaruntime.h"

#include "childtool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

bool findModuleDependencies(const QString &jdeps, int featureVersion, const QStringList &jars,
                            QString *modules, QString *error)
{
    ToolStart start;
    // Versioned classes in a jar begin with release 9, so an older runtime, or the 0 of an unknown
    // one, reads the jar's base classes. Classes that the jars refer to but do not hold are
    // ignored instead of ending the run.
    start.program = jdeps;
    // jdeps refuses a multi-release jar unless told which release to read it as.
    start.arguments = QStringList{QStringLiteral("--multi-release"),
                                  featureVersion >= 9 ? QString::number(featureVersion) : QStringLiteral("base"),
                                  QStringLiteral("--print-module-deps"), QStringLiteral("--ignore-missing-deps")}
            + jars;
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jdeps"), run);
        return false;
    }
    // The modules are its last line; warnings about the jars come before it.
    const QStringList lines = QString::fromLocal8Bit(run.standardOutput).trimmed().split(QLatin1Char('\n'));
    *modules = lines.last().trimmed();
    // Keeps a warning from being taken for modules: "java.base,java.desktop" matches, a sentence
    // with spaces does not. Empty output splits into one empty line, so last() is valid and the
    // pattern then refuses it. *modules is overwritten even on failure.
    static const QRegularExpression moduleList(QStringLiteral("^[A-Za-z0-9_.]+(,[A-Za-z0-9_.]+)*$"));
    if (!moduleList.match(*modules).hasMatch()) {
        *error = QStringLiteral("jdeps printed no module list: %1").arg(outputTail(run));
        return false;
    }
    return true;
}

// jlink creates outputDirectory itself and refuses one that exists. No module path is given, so
// the modules come from jlink's own JDK.
bool linkRuntime(const QString &jlink, const QString &modules, const QString &outputDirectory,
                 QString *error)
{
    ToolStart start;
    start.program = jlink;
    start.arguments = {QStringLiteral("--add-modules"), modules, QStringLiteral("--strip-debug"),
                       QStringLiteral("--no-header-files"), QStringLiteral("--no-man-pages"),
                       QStringLiteral("--generate-cds-archive"), QStringLiteral("--output"), outputDirectory};
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jlink"), run);
        return false;
    }
    return true;
}

// The optional "1." covers the old numbering: "1.8.0_392" gives 8, "17.0.9" gives 17. The
// multiline option lets the entry stand on a line other than the first. Returns 0 if there is
// none.
int featureVersionFromRelease(const QByteArray &release)
{
    static const QRegularExpression versionLine(
            QStringLiteral("^JAVA_VERSION=\"?(1\\.)?([0-9]+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = versionLine.match(QString::fromLatin1(release));
    return match.hasMatch() ? match.captured(2).toInt() : 0;
}

// An unreadable release file and one without a version both give 0.
int runtimeFeatureVersion(const QString &runtimeDirectory)
{
    QFile release(QDir(runtimeDirectory).filePath(QStringLiteral("release")));
    if (!release.open(QIODevice::ReadOnly))
        return 0;
    return featureVersionFromRelease(release.readAll());
}

// The library lies in a subfolder, as in bin/server or lib/server, hence the search through
// subdirectories. The flag describes the target's launcher, not the system this runs on. A folder
// that does not exist gives an empty string.
QString findJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher)
{
    const QString below = QDir(runtimeDirectory).filePath(windowsLauncher ? QStringLiteral("bin") : QStringLiteral("lib"));
    const QString library = windowsLauncher ? QStringLiteral("jvm.dll") : QStringLiteral("libjvm.so");
    QDirIterator files(below, {library}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

bool runtimeHoldsJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher)
{
    return !findJvmLibrary(runtimeDirectory, windowsLauncher).isEmpty();
}

QString mainClassInManifest(const QByteArray &manifest)
{
    // A manifest's lines are at most 72 bytes; a longer value goes on in lines that begin with
    // a space. Its main section ends at the first empty line. Attribute names are not
    // case-sensitive.
    const QStringList lines = QString::fromUtf8(manifest).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Continued lines are joined before any name is looked up: "Main-Class: com.exam" followed by
    // " ple.App" gives com.example.App. Only the one leading space is dropped.
    QStringList attributes;
    for (const QString &line : lines) {
        if (line.isEmpty())
            break;
        // On an empty list last() would be invalid, so a first line that begins with a space is
        // kept as a line of its own.
        if (line.startsWith(QLatin1Char(' ')) && !attributes.isEmpty())
            attributes.last() += line.mid(1);
        else
            attributes.append(line);
    }
    for (const QString &attribute : std::as_const(attributes)) {
        const qsizetype colon = attribute.indexOf(QLatin1Char(':'));
        if (colon > 0 && attribute.left(colon).compare(QLatin1String("Main-Class"), Qt::CaseInsensitive) == 0)
            return attribute.mid(colon + 1).trimmed();
    }
    return QString();
}

bool readMainClass(const QString &jarTool, const QString &jar, QString *mainClass, QString *error)
{
    // The jar tool extracts into its working directory only.
    const QTemporaryDir extracted;
    if (!extracted.isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: %1").arg(extracted.errorString());
        return false;
    }
    ToolStart start;
    start.program = jarTool;
    // The jar's path must be absolute, as a relative one would be looked up in the temporary
    // directory.
    start.arguments = {QStringLiteral("--extract"), QStringLiteral("--file"), QFileInfo(jar).absoluteFilePath(),
                       QStringLiteral("META-INF/MANIFEST.MF")};
    start.workingDirectory = extracted.path();
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jar"), run);
        return false;
    }
    // Declared after the temporary directory and so closed before that is removed, which Windows
    // requires of an open file.
    QFile manifest(extracted.filePath(QStringLiteral("META-INF/MANIFEST.MF")));
    if (!manifest.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no main class: %1 has no manifest; name the class with --main-class").arg(jar);
        return false;
    }
    *mainClass = mainClassInManifest(manifest.readAll());
    if (mainClass->isEmpty()) {
        *error = QStringLiteral("no main class: the manifest of %1 names no Main-Class; name the class with --main-class").arg(jar);
        return false;
    }
    return true;
}
