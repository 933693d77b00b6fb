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

// defaultLibraryPath is used when neither the library path nor an option gives
// java.library.path.
JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv, const QStringList &defaultLibraryPath);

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
