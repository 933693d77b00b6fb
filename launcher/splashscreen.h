#pragma once

#include "runtimeparameters.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QDir>
#include <QString>

// The JVM knows no -splash:FILE option and refuses to start with one; java shows the image
// itself, through the Java home's splash library, before it creates the VM. So does the
// launcher: the option is taken out of what the VM is handed, and the image shown as soon as
// the JVM library, which the splash library needs, is loaded.

// Whether a VM option asks for a splash image.
bool isSplashOption(QByteArrayView option);

// The image the last -splash: option names, among the JvmOptions, the options of the JVM
// options files and then the command-line arguments routed to the JVM, as java takes the last
// one. Absolute, with a relative name taken from the launcher directory; empty when there is
// none, or the last one names no file.
QString splashImagePath(const RuntimeParameters &parameters, const QByteArrayList &fileOptions,
                        const QDir &launcherDirectory, int argc, char **argv);

// Shows the image through the Java home's splash library, in the scaled variant beside it
// (name@2x.png, name@150pct.png) where the display is scaled and the library finds one. Without
// an image, a usable library, or an image it can read, the application starts without a splash
// and nothing is said, as with java.
void showSplashScreen(const QString &javaHome, const QString &imagePath);
