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
    QList<const char *> programArguments;
    jint jniVersion = 0;
    QList<JavaVMOption> optionArray;
};

QStringList resolvePathList(const QStringList &elements, const QDir &launcherDirectory);
JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv);
// Null after a failure, reported and torn down.
JNIEnv *createVm(const JvmEntryPoints &entryPoints, JvmLaunch &launch);
void destroyJavaVm();
void releaseLaunchData(JvmLaunch &launch);
jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments);
