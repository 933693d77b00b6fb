#pragma once

#include "jarmanifest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Java side of a package: the modules its jars need, the runtime made of them, the
// runtime's version, and the manifest of a jar. The JDK's tools do the work; their
// paths come from jdkTool.

// The modules the jars need, as jdeps prints them ("java.base,java.desktop"), multi-release
// jars read as the release of that feature version (the JDK's own, whose runtime they will
// run on).
bool findModuleDependencies(const QString &jdeps, int featureVersion, const QStringList &jars,
                            QString *modules, QString *error);

// A runtime image at outputDirectory (which must not exist yet) with these modules, stripped
// and with the class data sharing archive of its own classes, without which it starts about
// twice as slowly.
bool linkRuntime(const QString &jlink, const QString &modules, const QString &outputDirectory,
                 QString *error);

// The feature version of JAVA_VERSION in a runtime's release file (17 for "17.0.15", 8 for
// "1.8.0_402"); 0 when the file gives none.
int featureVersionFromRelease(const QByteArray &release);
int runtimeFeatureVersion(const QString &runtimeDirectory);

// Whether a runtime holds the JVM library that a launcher of that kind loads: jvm.dll below
// bin for a Windows launcher, libjvm.so below lib for the others.
bool runtimeHoldsJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher);

struct JarManifest
{
    bool present = false;   // whether the jar has one
    QList<ManifestAttribute> attributes;   // of its main section
};

// The first such library, or an empty text when it holds none.
QString findJvmLibrary(const QString &runtimeDirectory, bool windowsLauncher);

// The jar's manifest, read with the JDK's jar tool. False, with *error, when the tool fails.
bool readJarManifest(const QString &jarTool, const QString &jar, JarManifest *manifest, QString *error);
