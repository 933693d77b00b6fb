#pragma once

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QString>

#include <jni.h>

// The process-wide JVM library slot: the heap QLibrary of the JVM library, null when empty.
extern QLibrary *jvmLibrarySlot;

using CreateJavaVmFunction = jint(JNICALL *)(JavaVM **, void **, void *);
using GetDefaultJavaVmInitArgsFunction = jint(JNICALL *)(void *);

struct JvmEntryPoints
{
    CreateJavaVmFunction createJavaVm = nullptr;
    GetDefaultJavaVmInitArgsFunction getDefaultJavaVmInitArgs = nullptr;
};

QFileInfo locateJvmLibrary(const QString &javaHome);
void searchJvmLibrary(const QDir &directory, QFileInfo &result, const QString &pattern);
bool loadJvmLibrary(const QFileInfo &library, JvmEntryPoints &entryPoints);
void releaseJvmLibrary();
