#pragma once

#include "jvmlibrary.h"
#include "runtimeparameters.h"

#include <QByteArrayList>
#include <QDir>
#include <QList>
#include <QStringList>

#include <cstdarg>
#include <cstdio>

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
    // Points into jvmOptions: released before it.
    QList<JavaVMOption> optionArray;
};

// One entry per element, empty for an element that does not exist: canonical and in native
// separators.
QStringList resolvePathList(const QStringList &elements, const QDir &launcherDirectory);

// The start-up cache's options, when given, go before the JvmOptions, so that an option of
// the application's own can still override them.
JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv, const QByteArrayList &startupCacheOptions = {});

// The stack size in bytes of the thread that is to create and run the VM, which the JVM takes
// for the main thread's: what the last -Xss option asks for, and at least 64 KiB. 0 without
// such an option, or when the last one cannot be read: the process's first thread will do.
qint64 vmThreadStackSize(const QByteArrayList &jvmOptions);

// Takes the entry points of a loaded library, both resolved. Returns the JNIEnv of the calling
// thread with the VM in its slot; null after a failure, which has been reported. The option
// data and the library are the driver's to release.
JNIEnv *createVm(const JvmEntryPoints &entryPoints, JvmLaunch &launch);

// Detaches the calling thread from the VM in the slot, if any, destroys the VM and clears the
// slot.
void destroyJavaVm();

// The JVM's "vfprintf" hook: the JVM's output formatted by the launcher's own C runtime.
jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments);

// The "JVM options: %s\n" line that failure reports end with.
void printJvmOptionsLine(const JvmLaunch &launch);
