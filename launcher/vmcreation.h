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

JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv);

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
