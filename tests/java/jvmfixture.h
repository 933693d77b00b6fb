#pragma once

#include "launcherfixture.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QTest>

#include <initializer_list>

// A test that runs on the real JVM skips where the build has no JDK of its target's to run
// on: a cross build, such as the Windows build tested under wine.
#define REQUIRE_REAL_JVM()                                                        \
    do {                                                                          \
        if (realJavaHome().isEmpty())                                             \
            QSKIP("no JDK for the target on this machine: runs on the real JVM"); \
    } while (false)

// Where the test build put the compiled Java fixtures, and the Java homes the tests run on.
QString fixtureClassesDirectory();   // package fixture
QString strayClassesDirectory();     // Stray, in the unnamed package
QString fixtureModulesDirectory();   // the module fixture.module, exploded
QString realJavaHome();              // the JDK that compiled the fixtures
QString fakeJavaHome();              // the test-double JVM
QString fakeClientJavaHome();        // the test-double JVM as a client VM
QString incompleteJavaHome();        // a JVM library lacking JNI_GetDefaultJavaVMInitArgs
QString runtimeDependentJavaHome();  // Windows: a jvm.dll importing a DLL from the home's bin

QStringList texts(std::initializer_list<const char *> utf8);
QCborArray textArray(const QStringList &texts);
QCborArray byteArrayArray(const QByteArrayList &bytes);

// Parameters that run `mainClass` from the fixture classes on the Java home given.
QCborMap fixtureParameters(const QString &javaHome, const QString &mainClass);

// The place of the JVM library below a Java home, for a variant such as "server":
// lib/server/libjvm.so, or bin/server/jvm.dll on Windows.
QString jvmLibraryBelowHome(const QString &variant);

// Writes a launcher stamped with `parameters` into `directory` and runs it.
LauncherRun runStampedLauncher(const QString &directory, const QCborMap &parameters,
                               const LauncherStart &start = {});

// The environment that makes the test-double JVM log its calls to `logPath` and act out
// `scenario` (empty: everything succeeds).
QProcessEnvironment fakeJvmEnvironment(const QString &logPath, const QByteArray &scenario = {});
QByteArray readFile(const QString &path);

// A JVM report without the stack frames of the JDK's own classes, whose line numbers
// change with every JDK update.
QByteArray withoutJdkFrames(const QByteArray &report);

// A library image with another machine number in its ELF or PE header, as a library built
// for another processor has it; and the number of a processor other than this build's.
QByteArray withImageMachine(QByteArray image, quint16 machine);
quint16 foreignImageMachine(const QByteArray &image);
// What the launcher calls that other processor: "ARM64" in an x64 build, "x64" in an ARM64 one.
QString foreignProcessorName();

// Makes `link` a symbolic link to `target`, creating the parent directories of `link`.
bool makeLink(const QString &target, const QString &link);
