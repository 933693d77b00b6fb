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

// The directory of a Java home that holds the JVM library's directories: bin on Windows, lib
// elsewhere. A home named by the directory of its java launcher is taken from its parent.
QDir javaLibraryDirectory(const QString &javaHome);

// The JVM library below a Java home: the file found, or else the last candidate tried.
QFileInfo locateJvmLibrary(const QString &javaHome);

// Depth-first search, entries in the order of their names ignoring case, for the file named
// exactly (case-sensitively) as the pattern makes from "jvm";
// overwrites the result only when it finds it. Each directory is entered once, so links
// that lead back into the tree end the descent.
void searchJvmLibrary(const QDir &directory, QFileInfo &result, const QString &pattern);

// How the JVM library is loaded. Only the Unix loader reads these hints; Windows ignores them.
QLibrary::LoadHints jvmLibraryLoadHints();

// Locates the JVM library below the Java home, lets it find its imports there, loads it into
// the slot and resolves both entry points. A file that is cut short, or built for another
// processor, is reported without being loaded. On failure it has printed the message. The slot
// holds the library object, loaded or not, for the driver to release, once one was made.
bool loadJvmLibrary(const QString &javaHome, JvmEntryPoints &entryPoints);
