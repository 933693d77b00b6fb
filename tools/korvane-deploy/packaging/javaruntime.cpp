/*
 * Runs the JDK's jdeps, jlink and jar as child processes and reads a runtime's directory directly
 * for its version and JVM library. The functions share no state: each takes its paths from the
 * caller and, where it starts a tool, returns false with the reason in *error. When a runtime is
 * linked, the module list from jdeps goes on to jlink, and the finished image is then searched for
 * its version and library. A version of 0 means unknown throughout.
 */
#include "javaruntime.h"

#include "childtool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

// With featureVersion 0, or one below 9, the jars are read as "base", that is without their
// versioned entries. On failure *modules may already hold the rejected line, so use it only after
// true.
bool findModuleDependencies(const QString &jdeps, int featureVersion, const QStringList &jars,
                            QString *modules, QString *error)
{
    ToolStart start;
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
    // Guards against taking a warning for the result: "java.base,java.desktop" matches, while a
    // line with spaces or an empty output does not. Splitting an empty text still gives one empty
    // entry, so last() above has something to return.
    static const QRegularExpression moduleList(QStringLiteral("^[A-Za-z0-9_.]+(,[A-Za-z0-9_.]+)*$"));
    if (!moduleList.match(*modules).hasMatch()) {
        *error = QStringLiteral("jdeps printed no module list: %1").arg(outputTail(run));
        return false;
    }
    return true;
}

bool linkRuntime(const QString &jlink, const QString &modules, const QString &outputDirectory,
                 QString *error)
{
    ToolStart start;
    start.program = jlink;
    // The comma-separated modules stay one argument. The archive is also what a dynamic start-up
    // cache builds on: whyNoCache looks for classes.jsa beside the JVM library.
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

int featureVersionFromRelease(const QByteArray &release)
{
    // The optional "1." drops the old prefix: "1.8.0_402" gives 8, while in "17.0.15" no dot
    // follows the 1, so the group stays empty and 17 is captured. Multiline lets ^ match at
    // whichever line holds the entry.
    static const QRegularExpression versionLine(
            QStringLiteral("^JAVA_VERSION=\"?(1\\.)?([0-9]+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = versionLine.match(QString::fromLatin1(release));
    return match.hasMatch() ? match.captured(2).toInt() : 0;
}

int runtimeFeatureVersion(const QString &runtimeDirectory)
{
    QFile release(QDir(runtimeDirectory).filePath(QStringLiteral("release")));
    if (!release.open(QIODevice::ReadOnly))
        return 0;
    return featureVersionFromRelease(release.readAll());
}

QString findJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher)
{
    const QString below = QDir(runtimeDirectory).filePath(windowsLauncher ? QStringLiteral("bin") : QStringLiteral("lib"));
    const QString library = windowsLauncher ? QStringLiteral("jvm.dll") : QStringLiteral("libjvm.so");
    // Searches subdirectories because the library usually lies deeper, as in lib/server. A missing
    // directory simply yields no files.
    QDirIterator files(below, {library}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

bool runtimeHoldsJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher)
{
    return !findJvmLibrary(runtimeDirectory, windowsLauncher).isEmpty();
}

bool readJarManifest(const QString &jarTool, const QString &jar, JarManifest *manifest, QString *error)
{
    // The jar tool extracts into its working directory only.
    const QTemporaryDir extracted;
    if (!extracted.isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: %1").arg(extracted.errorString());
        return false;
    }
    ToolStart start;
    start.program = jarTool;
    // The jar's path must be absolute, since the tool runs in the temporary directory and would
    // look for a relative one there.
    start.arguments = {QStringLiteral("--extract"), QStringLiteral("--file"), QFileInfo(jar).absoluteFilePath(),
                       QStringLiteral("META-INF/MANIFEST.MF")};
    start.workingDirectory = extracted.path();
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jar"), run);
        return false;
    }
    // Must be read before the function returns, when the temporary directory is deleted. If the
    // tool succeeded but left no such file, that is no error: present becomes false and the
    // attributes empty.
    QFile file(extracted.filePath(QStringLiteral("META-INF/MANIFEST.MF")));
    manifest->present = file.open(QIODevice::ReadOnly);
    manifest->attributes = manifest->present ? mainSectionAttributes(file.readAll()) : QList<ManifestAttribute>();
    return true;
}
