#include "jvmlibrary.h"

#include "libraryimage.h"
#include "messages.h"
#include "platform.h"

#include <QFileInfoList>
#include <QLatin1String>
#include <QStringList>

QLibrary *jvmLibrarySlot = nullptr;

static QString jvmLibraryFileName(const QString &pattern)
{
    return pattern.arg(QLatin1String("jvm"));
}

QDir javaLibraryDirectory(const QString &javaHome)
{
    QDir bin(javaHome);
    if (bin.exists(javaLauncherFileName()))
        bin.cdUp();
    bin.cd(javaLibraryDirectoryName());
    return bin;
}

QFileInfo locateJvmLibrary(const QString &javaHome)
{
    const QDir bin = javaLibraryDirectory(javaHome);
    const QString pattern = jvmLibraryFilePattern();
    const QString fileName = jvmLibraryFileName(pattern);
    QFileInfo result;
    for (const QString &subdirectory : { QStringLiteral("server"), QStringLiteral("client") }) {
        // cd leaves the copy where it is when the subdirectory is missing, so a library lying
        // in the bin directory itself is a candidate too.
        QDir candidate = bin;
        candidate.cd(subdirectory);
        result = QFileInfo(candidate.filePath(fileName));
        if (result.isFile())
            return result;
    }
    searchJvmLibrary(bin, result, pattern);
    return result;
}

static void searchDirectory(const QDir &directory, QFileInfo &result, const QString &fileName,
                            QStringList &entered)
{
    const QString canonicalPath = directory.canonicalPath();
    if (canonicalPath.isEmpty() || entered.contains(canonicalPath))
        return;
    entered.append(canonicalPath);

    // No sort flags of its own: the directory's order, by name ignoring case, applies.
    const QFileInfoList entries =
            directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            searchDirectory(QDir(entry.absoluteFilePath()), result, fileName, entered);
            if (result.isFile())
                return;
        } else if (entry.fileName() == fileName) {
            result = entry;
            return;
        }
    }
}

void searchJvmLibrary(const QDir &directory, QFileInfo &result, const QString &pattern)
{
    QStringList entered;
    searchDirectory(directory, result, jvmLibraryFileName(pattern), entered);
}

static void reportLoadFailure(const QString &reason)
{
    printMessage("Unable to load JVM: %s\n", messageText(reason));
}

// A library without both entry points is never called. QLibrary's error text after a failed
// resolve does not name the symbol, so the report does.
static QFunctionPointer resolveEntryPoint(const char *symbol)
{
    const QFunctionPointer entryPoint = jvmLibrarySlot->resolve(symbol);
    if (!entryPoint) {
        reportLoadFailure(QStringLiteral("%1 does not export %2")
                                  .arg(jvmLibrarySlot->fileName(), QLatin1String(symbol)));
    }
    return entryPoint;
}

// What the file's headers tell before it is loaded. Loading a file cut short would end the
// process with a bus error when the loader touches the missing part, and the system's text for
// a library of another processor ("not a valid Win32 application") does not say what is wrong.
static bool reportUnloadableImage(const QString &path)
{
    const LibraryImage image = readLibraryImage(path);
    if (image.cutShort) {
        reportLoadFailure(QStringLiteral("%1 is damaged (cut short)").arg(path));
        return true;
    }
    if (isForAnotherProcessor(image)) {
        reportLoadFailure(QStringLiteral("%1 is built for %2; this program runs on %3")
                                  .arg(path, machineName(image), machineName(ownLibraryImage())));
        return true;
    }
    return false;
}

QLibrary::LoadHints jvmLibraryLoadHints()
{
    // RTLD_DEEPBIND is left out: it breaks the JVM's signal chaining and cannot be combined
    // with AddressSanitizer.
    return QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint;
}

bool loadJvmLibrary(const QString &javaHome, JvmEntryPoints &entryPoints)
{
    const QFileInfo library = locateJvmLibrary(javaHome);
    if (reportUnloadableImage(library.absoluteFilePath()))
        return false;
    findJvmImportsIn(javaLibraryDirectory(javaHome));
    jvmLibrarySlot = new QLibrary(library.absoluteFilePath());
    jvmLibrarySlot->setLoadHints(jvmLibraryLoadHints());
    if (!jvmLibrarySlot->load()) {
        reportLoadFailure(jvmLibrarySlot->errorString());
        return false;
    }

    entryPoints.createJavaVm =
            reinterpret_cast<CreateJavaVmFunction>(resolveEntryPoint("JNI_CreateJavaVM"));
    if (entryPoints.createJavaVm) {
        entryPoints.getDefaultJavaVmInitArgs = reinterpret_cast<GetDefaultJavaVmInitArgsFunction>(
                resolveEntryPoint("JNI_GetDefaultJavaVMInitArgs"));
    }
    if (!entryPoints.createJavaVm || !entryPoints.getDefaultJavaVmInitArgs) {
        entryPoints = JvmEntryPoints();
        return false;
    }
    return true;
}
