#pragma once

#include "jvmlibrary.h"
#include "runtimeparameters.h"

#include <QByteArrayList>
#include <QDir>
#include <QList>
#include <QStringList>

#include <cstdarg>
#include <cstdio>
#include <functional>

#include <jni.h>

// The process-wide Java VM slot, null until the VM has been created.
extern JavaVM *javaVmSlot;

// What VM creation builds and the VM uses until it has been destroyed.
struct JvmLaunch
{
    QByteArrayList jvmOptions;
    // The argv strings themselves, which live for the whole run.
    QList<const char *> programArguments;
    jint jniVersion = 0;
    // Where the application gives no library path, the one that stands in for the JVM's
    // default (defaultJavaLibraryPath); empty otherwise. Like the launcher's own hook it is
    // handed to creation after jvmOptions, and messages do not show it.
    QByteArray defaultLibraryPathOption;
    // Points into jvmOptions and defaultLibraryPathOption, and may end with the launcher's own
    // formatted-output hook: released before them.
    QList<JavaVMOption> optionArray;
};

// One entry per element, empty for an element that does not exist: canonical and in native
// separators.
QStringList resolvePathList(const QStringList &elements, const QDir &launcherDirectory);

// A JvmOptions element as the VM is handed it: up to a zero byte, with "$APPDIR" made the
// launcher directory.
QByteArray stampedJvmOption(const QByteArray &bytes, const QDir &launcherDirectory);

// Whether a command-line argument goes to the JVM: it begins with one of the prefixes.
bool startsWithAnyPrefix(const char *argument, const QStringList &prefixes);

// The class path files the JVM is given: each entry resolved, a "dir/*" entry standing for the
// jars of that directory.
QStringList resolvedClassPath(const RuntimeParameters &parameters, const QDir &launcherDirectory);

// The Java home, or else the first class, module or library path entry as the JVM would be
// given it, that holds the path-list separator (":", ";" on Windows); or an empty string. The
// JVM would split it there: its own library path is made of the Java home's directories.
QString pathEntryWithListSeparator(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                                   const QString &javaHome);

// The options the launcher adds to those of the parameters and the command line.
struct AddedJvmOptions
{
    // Those that use the start-up cache: before the JvmOptions, so that an option of the
    // application's own can still override them.
    QByteArrayList startupCache;
    // Those of the JVM options files: after the JvmOptions and before the options routed from
    // the command line. For the options of which the JVM takes the last, the command line
    // overrides the files, and the files the parameters.
    QByteArrayList fromFiles;
    // The java.library.path used when neither the library path nor an option gives one.
    QStringList defaultLibraryPath;
};

// A -splash: option is the launcher's to show (splashscreen.h), not the VM's: it is left out,
// wherever it comes from.
JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv, const AddedJvmOptions &added = {});

// The stack size in bytes of the thread that is to create and run the VM, which the JVM takes
// for the main thread's: what the last -Xss option asks for, and at least 64 KiB; for -Xss0,
// as for java, the JVM's default size, which jvmDefaultStackSize is asked for then only. 0
// without such an option, when the last one cannot be read, or when the JVM's default is 0:
// the process's first thread will do.
qint64 vmThreadStackSize(const QByteArrayList &jvmOptions,
                         const std::function<qint64()> &jvmDefaultStackSize);

// The stack size that the JVM gives a Java thread when no size is given (1 MiB on Linux x64);
// 0 when it leaves that to the system, as on Windows.
qint64 jvmDefaultStackSize(const JvmEntryPoints &entryPoints);

// Takes the entry points of a loaded library, both resolved. Returns the JNIEnv of the calling
// thread with the VM in its slot; null after a failure, which has been reported. The option
// data and the library are the driver's to release.
JNIEnv *createVm(const JvmEntryPoints &entryPoints, JvmLaunch &launch);

// Detaches the calling thread from the VM in the slot, if any, destroys the VM and clears the
// slot.
void destroyJavaVm();

// The JVM's "vfprintf" hook of a deployment that asks for it: the JVM's output formatted by
// the launcher's own C runtime. While the VM is being created it goes to the launcher's
// messages (creationreport.h).
jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments);

// The "JVM options: %s\n" line that failure reports end with, secrets masked; shortened where it
// goes to a message box, whole on standard error.
void printJvmOptionsLine(const JvmLaunch &launch);
