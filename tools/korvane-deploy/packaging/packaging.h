#pragma once

#include "installer.h"
#include "programresources.h"

#include <QString>
#include <QStringList>

class QElapsedTimer;

// --type: jpackage's kinds of package.
enum class PackageType { AppImage, Msi, Deb };

// What `korvane-deploy package` makes an application folder of: the flags, as given.
struct PackageRequest
{
    QString input;
    QString mainJar;              // relative to input
    QString mainClass;            // empty: the main jar's Main-Class
    QString name;                 // empty: the main class's simple name
    QString dest;
    QString runtimeImage;         // empty: a runtime made with jlink
    QString jdk;                  // empty: the JDK of the jlink on PATH, else JAVA_HOME
    QString addModules;           // empty: what jdeps finds
    QStringList javaOptions;
    QString launcher;             // empty: the launcher built beside korvane-deploy
    QStringList dllPath;          // empty: defaultDllDirectories
    bool replace = false;
    bool cache = true;
    bool userOptions = true;      // the program reads NAME.vmoptions beside it and the user's
    int trainingTimeoutSeconds = 120;
    QStringList trainingArguments;
    // A Windows program's icon and version information, as stamp writes them; the product name
    // is the program's name.
    ProgramIdentity identity;
    PackageType type = PackageType::AppImage;
    InstallerOptions installer;
};

// Makes DEST/NAME, printing one progress line per step. Returns false, with *error (one
// line), having left DEST as it was.
bool packageApplication(const PackageRequest &request, QString *error);

// Prints the progress line of a step: its name, the time since *clock started, and what it
// made; then restarts the clock.
void reportStep(const QString &step, QElapsedTimer *clock, const QString &detail);

// Makes the destination with the directories it lies in that are missing, noted in *made
// (the deepest first) for removeEmptyDirectories when the run fails.
bool makeDestination(const QString &destination, QStringList *made, QString *error);

// Removes the directories, in order, as far as they are empty.
void removeEmptyDirectories(const QStringList &directories);
