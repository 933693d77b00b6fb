#include "splashscreen.h"

#include "jvmlibrary.h"
#include "libraryimage.h"
#include "platform.h"
#include "vmcreation.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstddef>

static constexpr QByteArrayView splashOption = "-splash:";

bool isSplashOption(QByteArrayView option)
{
    return option.startsWith(splashOption);
}

QString splashImagePath(const RuntimeParameters &parameters, const QByteArrayList &fileOptions,
                        const QDir &launcherDirectory, int argc, char **argv)
{
    QByteArray image;
    for (const QByteArray &bytes : parameters.jvmOptions) {
        const QByteArray option = stampedJvmOption(bytes, launcherDirectory);
        if (isSplashOption(option))
            image = option.sliced(splashOption.size());
    }
    for (const QByteArray &option : fileOptions) {
        if (isSplashOption(option))
            image = option.sliced(splashOption.size());
    }
    const QStringList prefixes = parameters.jvmArgumentPrefixes;
    for (int i = 1; i < argc; ++i) {
        if (startsWithAnyPrefix(argv[i], prefixes) && isSplashOption(argv[i]))
            image = QByteArray(argv[i]).sliced(splashOption.size());
    }
    if (image.isEmpty())
        return QString();
    // The splash library opens the file by the name it is given, which must not lead into the
    // current directory.
    return QDir::toNativeSeparators(launcherDirectory.absoluteFilePath(QFile::decodeName(image)));
}

// The splash library's exports, as the JDK has them since 9; the three of scaling may be absent.
struct SplashEntryPoints
{
    void (*init)() = nullptr;
    int (*loadFile)(const char *fileName) = nullptr;
    void (*setFileJarName)(const char *fileName, const char *jarName) = nullptr;
    int (*scaledNameMaximumPostfixLength)(const char *fileName) = nullptr;
    unsigned char (*scaledImageName)(const char *jarName, const char *fileName, float *scaleFactor,
                                     char *scaledName, std::size_t scaledNameSize) = nullptr;
    void (*setScaleFactor)(float scaleFactor) = nullptr;
};

template<typename Function>
static void resolveSplashFunction(QLibrary &library, const char *symbol, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
}

static SplashEntryPoints resolveSplashEntryPoints(QLibrary &library)
{
    SplashEntryPoints entryPoints;
    resolveSplashFunction(library, "SplashInit", entryPoints.init);
    resolveSplashFunction(library, "SplashLoadFile", entryPoints.loadFile);
    resolveSplashFunction(library, "SplashSetFileJarName", entryPoints.setFileJarName);
    resolveSplashFunction(library, "SplashGetScaledImgNameMaxPstfixLen",
                          entryPoints.scaledNameMaximumPostfixLength);
    resolveSplashFunction(library, "SplashGetScaledImageName", entryPoints.scaledImageName);
    resolveSplashFunction(library, "SplashSetScaleFactor", entryPoints.setScaleFactor);
    return entryPoints;
}

// The splash library opens the image on the launcher's thread: a FIFO would hold the start for
// ever, waiting for a writer. A missing file is the library's to pass over. (It opens the scaled
// variants too, to see whether they exist; those lie beside the image, in the application's
// own folder.)
static bool isSpecialFile(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() && !file.isFile();
}

// The file to load: the scaled variant the library picks for the display, with the scale set
// for it, or else the image itself.
static QByteArray scaledImageFile(const SplashEntryPoints &entryPoints, const QByteArray &file)
{
    if (!entryPoints.scaledNameMaximumPostfixLength || !entryPoints.scaledImageName
        || !entryPoints.setScaleFactor)
        return file;
    const int postfixLength = entryPoints.scaledNameMaximumPostfixLength(file.constData());
    if (postfixLength <= 0)
        return file;
    QByteArray scaledName(file.size() + postfixLength + 1, '\0');
    float scaleFactor = 1;
    if (!entryPoints.scaledImageName(nullptr, file.constData(), &scaleFactor, scaledName.data(),
                                     std::size_t(scaledName.size())))
        return file;
    entryPoints.setScaleFactor(scaleFactor);
    return QByteArray(scaledName.constData());
}

// A splash library that cannot be loaded here (cut short, or built for another processor) is
// passed over as a missing one is: the application does not need it to run.
static bool isLoadableImage(const QString &path)
{
    const LibraryImage image = readLibraryImage(path);
    return !image.cutShort && !isForAnotherProcessor(image);
}

void showSplashScreen(const QString &javaHome, const QString &imagePath)
{
    if (imagePath.isEmpty() || isSpecialFile(imagePath))
        return;
    const QString libraryPath = javaLibraryDirectory(javaHome).filePath(splashLibraryFileName());
    if (!isLoadableImage(libraryPath))
        return;
    // Never unloaded: the splash window's thread runs in it, and AWT goes on using it.
    QLibrary library(libraryPath);
    if (!library.load())
        return;
    const SplashEntryPoints entryPoints = resolveSplashEntryPoints(library);
    if (!entryPoints.init || !entryPoints.loadFile || !entryPoints.setFileJarName)
        return;

    const QByteArray file = QFile::encodeName(imagePath);
    entryPoints.init();
    // SplashScreen.getImageURL names the image as given, not its scaled variant.
    if (entryPoints.loadFile(scaledImageFile(entryPoints, file).constData()))
        entryPoints.setFileJarName(file.constData(), nullptr);
}
