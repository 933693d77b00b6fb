/*
 * Turns the splash image that a jar names into files in the application folder and the JVM option
 * that shows them. The functions keep no state between calls and pass their results through the
 * caller: splashImageEntry accepts the image's name, scaledVariants picks its variants from what
 * listJarEntries read, and extractSplashImage copies them all into one folder. splashOption then
 * takes the bare file name, as splashFileName gives it. The two functions that read the jar run
 * the jar tool as a child process, and *error is written only on failure.
 */
#include "splashimage.h"

#include "childtool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString splashPrefix = QStringLiteral("-splash:");
const QString splashModule = QStringLiteral("java.desktop");

// Why a name cannot be that of a file in the application folder on every system the folder
// may go to, or an empty text.
QString whyNoFileInside(const QString &name)
{
    static const QRegularExpression unusable(QStringLiteral("[\\x00-\\x1f*?\"<>|]"));
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("is an absolute path");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("holds a backslash, which on Windows separates directories");
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("holds a colon, which on Windows names a drive or a stream");
    if (unusable.match(name).hasMatch())
        return QStringLiteral("holds a character that a Windows file name cannot hold");
    // Empty parts are kept by the split, so "images//splash.png" and "images/" are both refused
    // below.
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.contains(QLatin1String("..")))
        return QStringLiteral("leads up with \"..\"");
    if (parts.contains(QString()) || parts.contains(QLatin1String(".")))
        return QStringLiteral("holds an empty or \".\" part");
    return QString();
}

} // namespace

// Both an empty value and a refused one return an empty text; only *error tells them apart, so it
// must be empty before the call.
QString splashImageEntry(const QString &value, QString *error)
{
    const QString entry = value.trimmed();
    if (entry.isEmpty())
        return QString();
    const QString why = whyNoFileInside(entry);
    if (!why.isEmpty()) {
        *error = QStringLiteral("it %1").arg(why);
        return QString();
    }
    return entry;
}

QString splashFileName(const QString &entry)
{
    // Without a slash lastIndexOf gives -1, and mid(0) is the whole name.
    return entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList scaledVariants(const QString &entry, const QStringList &jarEntries)
{
    // The library puts "@<percent>pct", or for a whole scale "@<scale>x", before the last dot
    // of the file's name, or at its end when it has none (measured on JDK 17 and 25).
    const qsizetype slash = entry.lastIndexOf(QLatin1Char('/'));
    // A dot in a directory's name is no extension: in "img.d/splash" the dot is at 3 and the slash
    // at 5, so the suffix goes at the end. With neither, both are -1 and the end is taken too.
    qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = entry.size();
    const QRegularExpression variant(QStringLiteral("^%1@[0-9]+(pct|x)%2$")
                                             .arg(QRegularExpression::escape(entry.left(dot)),
                                                  QRegularExpression::escape(entry.mid(dot))));
    QStringList variants;
    for (const QString &name : jarEntries) {
        if (variant.match(name).hasMatch())
            variants.append(name);
    }
    variants.sort();
    return variants;
}

bool hasSplashOption(const QStringList &options)
{
    for (const QString &option : options) {
        if (option.startsWith(splashPrefix))
            return true;
    }
    return false;
}

bool showsSplash(const QStringList &options)
{
    // The launcher, like java, takes the last one; an empty one means no splash.
    for (auto option = options.crbegin(); option != options.crend(); ++option) {
        // "-splash:" alone is no longer than the prefix, so after "-splash:a.png" it gives false
        // here, while hasSplashOption still gives true.
        if (option->startsWith(splashPrefix))
            return option->size() > splashPrefix.size();
    }
    return false;
}

QString splashOption(const QString &fileName)
{
    // $APPDIR stays in the text as it is: "splash.png" gives "-splash:$APPDIR/splash.png".
    return splashPrefix + QStringLiteral("$APPDIR/") + fileName;
}

// Carriage returns are dropped before the split, so both kinds of line end give the same names.
// *entries is untouched on failure.
bool listJarEntries(const QString &jarTool, const QString &jar, QStringList *entries, QString *error)
{
    ToolStart start;
    start.program = jarTool;
    start.arguments = {QStringLiteral("--list"), QStringLiteral("--file"), QFileInfo(jar).absoluteFilePath()};
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jar"), run);
        return false;
    }
    *entries = QString::fromLocal8Bit(run.standardOutput).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}

bool extractSplashImage(const QString &jarTool, const QString &jar, const SplashImage &image,
                        const QString &folder, QString *error)
{
    // The jar tool extracts into its working directory only, with the jar's directories.
    const QTemporaryDir extracted;
    if (!extracted.isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: %1").arg(extracted.errorString());
        return false;
    }
    // Variants found by scaledVariants lie in the image's own directory, so their names stay
    // distinct when the directories are dropped.
    const QStringList names = QStringList{image.entry} + image.variants;
    ToolStart start;
    start.program = jarTool;
    // The jar's path must be absolute, since the tool runs in the temporary directory and would
    // look for a relative one there.
    start.arguments = QStringList{QStringLiteral("--extract"), QStringLiteral("--file"), QFileInfo(jar).absoluteFilePath()}
            + names;
    start.workingDirectory = extracted.path();
    const ToolRun run = runTool(start);
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("jar"), run);
        return false;
    }
    for (const QString &name : names) {
        QFile file(extracted.filePath(name));
        const QString copy = QDir(folder).filePath(splashFileName(name));
        // QFile::copy does not overwrite: a file of that name already in the folder is an error,
        // as is an entry that the tool did not extract. Copies made before the failure stay in the
        // folder.
        if (!file.copy(copy)) {
            *error = QStringLiteral("cannot extract %1 of %2 to %3: %4").arg(name, jar, copy, file.errorString());
            return false;
        }
    }
    return true;
}

QString splashLibraryBelowRuntime(bool windowsLauncher)
{
    return windowsLauncher ? QStringLiteral("bin/splashscreen.dll") : QStringLiteral("lib/libsplashscreen.so");
}

QString withSplashModule(const QString &modules)
{
    // Whole names are compared, so a longer module name that merely begins with java.desktop does
    // not count.
    if (modules.split(QLatin1Char(',')).contains(splashModule))
        return modules;
    return modules + QLatin1Char(',') + splashModule;
}
