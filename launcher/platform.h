#pragma once

// Everything the launcher does differently per operating system, behind a handful of
// functions: platform_windows.cpp for the Windows build, platform_unix.cpp for the others.

#include <QDir>
#include <QLibrary>
#include <QString>
#include <QStringList>

#include <functional>

// Where the running executable file lies, as the system records it, with the file's own name;
// empty when the system does not tell. Windows: GetModuleFileNameW. Linux: /proc/self/exe, so
// that a launcher reached through a symbolic link is the file the link leads to.
QString executableFilePath();

// The layout of a Java installation.
// Windows: jvm.dll below "bin"; Unix: libjvm.so below "lib".
QString jvmLibraryFilePattern();          // "%1.dll" / "lib%1.so", with %1 the base name "jvm"
QString javaLibraryDirectoryName();       // "bin" / "lib"
QString javaLauncherFileName();           // "java.exe" / "java"
QLibrary::LoadHints jvmLibraryLoadHints();
// Makes the libraries loaded from now on find their imports in the Java home's library
// directory too. Windows: the C runtime DLLs that jvm.dll imports lie in bin, where the search
// for a DLL's imports does not look, and a bundled runtime may have them nowhere else. Unix:
// nothing to do, the JVM library finds its own by its run path.
void findJvmImportsIn(const QDir &javaLibraryDirectory);

// Where an installed Java may be found.
char pathListSeparator();                 // ';' / ':' between the entries of PATH
char directorySeparator();                // '\\' / '/', as written in environment values
QStringList javaHomeCandidatePatterns();  // java below a Java home named by a variable
QString pathCandidatePattern();           // java in a PATH entry
QStringList javaHomeLauncherPaths();      // what makes a registry result a Java home
// Whether a path names the same place whatever the current directory is. Unix: it begins with
// "/". Windows: with a drive and a separator (C:\tools), or a separator (\\server\share, and
// \tools on the current drive); "C:tools" is relative to the current directory of drive C.
bool isAbsoluteSearchPath(const QString &path);

// The bare program name resolved the way the operating system's program search would,
// but never in the current directory: the system directories (Windows) and the absolute
// entries of PATH. Empty when nothing is found.
QString findProgramOutsideCurrentDirectory(const QString &name);

// Read-only access to the registry below a key path such as
// "HKEY_CURRENT_USER\Software\JavaSoft\JDK". Unix has no registry: it reads no keys.
struct RegistryReader
{
    // The text of a named value in a subkey of a key, empty when anything is missing.
    std::function<QString(const QString &keyPath, const QString &subkey, const QString &name)>
            value;
    // Whether the key itself holds the named value.
    std::function<bool(const QString &keyPath, const QString &name)> contains;
};
RegistryReader systemRegistry();

// Runs work on a new thread with a stack of stackSize bytes and waits for it to end. False when
// no such thread can be made; work has not run then.
bool runOnNewThread(qint64 stackSize, const std::function<void()> &work);
