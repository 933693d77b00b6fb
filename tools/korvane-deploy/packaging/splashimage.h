#pragma once

#include <QString>
#include <QStringList>

// The splash screen of a package: the image that the main jar's SplashScreen-Image names,
// which java -jar shows from the jar itself. The launcher reads no jar, so package extracts
// the image, and the scaled variants the jar holds beside it, into the application folder and
// stamps the -splash: option that shows it. Whatever shows a splash needs the runtime's splash
// library, which comes with java.desktop.

struct SplashImage
{
    QString entry;          // the image's name in the jar ("images/splash.png"); empty: none
    QStringList variants;   // the names of its scaled variants in the jar
};

// The jar entry that a SplashScreen-Image value names, or an empty text, with *error, for a
// value that names no file of the jar or would lead out of the folder: an absolute path, a
// `..`, a backslash or a drive letter. An empty value names none, without an error.
QString splashImageEntry(const QString &value, QString *error);

// The name of the image in the application folder, where its variants go too: its own name,
// without the jar's directories.
QString splashFileName(const QString &entry);

// Of the jar's entries, the scaled variants of the image that the splash library looks for on
// a scaled display: "images/splash@200pct.png" and "images/splash@2x.png" beside
// "images/splash.png"; ordered by name, whatever the jar's order.
QStringList scaledVariants(const QString &entry, const QStringList &jarEntries);

// Whether a list of JVM options holds a -splash: option, and whether the last one, which is
// the one that counts, names an image.
bool hasSplashOption(const QStringList &options);
bool showsSplash(const QStringList &options);

// The option that shows the image extracted into the folder.
QString splashOption(const QString &fileName);

// The names in a jar, as its jar tool lists them.
bool listJarEntries(const QString &jarTool, const QString &jar, QStringList *entries, QString *error);

// Extracts the image and its variants from the jar into `folder`, under their file names.
bool extractSplashImage(const QString &jarTool, const QString &jar, const SplashImage &image,
                        const QString &folder, QString *error);

// Where a runtime holds the splash library that a launcher of that kind loads:
// "lib/libsplashscreen.so", or "bin/splashscreen.dll" for a Windows launcher.
QString splashLibraryBelowRuntime(bool windowsLauncher);

// The module list with java.desktop, which brings the splash library; unchanged when it has it.
QString withSplashModule(const QString &modules);
