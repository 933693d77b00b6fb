#pragma once

// Everything the launcher does differently per operating system, behind a handful of
// functions: platform_windows.cpp for the Windows build, platform_unix.cpp for the others.

#include <QByteArrayView>
#include <QDir>
#include <QLibrary>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>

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
    // The text of a named value in a subkey of a key (a path of subkeys, separated by
    // backslashes), empty when anything is missing. A REG_EXPAND_SZ value comes with the
    // environment variables it names expanded.
    std::function<QString(const QString &keyPath, const QString &subkey, const QString &name)>
            value;
    // Whether the key itself holds the named value.
    std::function<bool(const QString &keyPath, const QString &name)> contains;
    // The names of the key's subkeys, none when the key is missing.
    std::function<QStringList(const QString &keyPath)> subkeys;
};
RegistryReader systemRegistry();

// Text that a child program wrote in the system's encoding rather than this process's.
// Windows: the ANSI code page of the system's default locale, which a console program writing
// to a pipe uses; the launcher's own code page is UTF-8 by its manifest, a child's is not.
// Unix: the locale's encoding.
QString fromSystemCodePage(QByteArrayView bytes);

// Starts a child that dies with the launcher, however the launcher ends: killed, it would
// otherwise leave a hanging java running on, orphaned. The tie lasts as long as the returned
// handle, which must be kept until the child has been reaped.
// Linux: the child asks for SIGKILL when the thread that started it ends, and ends itself at
// once should the launcher be gone before it asked. Windows: the child starts suspended, is put
// in a job object of its own that kills what it holds when its last handle, the launcher's,
// closes, and only then runs. Only the child is in the job: the launcher is not, since the
// processes that the Java application starts must outlive it.
std::shared_ptr<void> startTiedToThisProcess(QProcess &child, const QString &program,
                                             const QStringList &arguments);

// Runs work on a new thread with a stack of stackSize bytes and waits for it to end. False when
// no such thread can be made; work has not run then.
bool runOnNewThread(qint64 stackSize, const std::function<void()> &work);

// The library path that stands in for the JVM's default when the application gives none: that
// default must not name the current directory. Windows: the JVM's own ends with "." and takes
// PATH's entries as they are; this one is the runtime's bin, the system directory, the Windows
// directory, then the absolute entries of PATH. Unix: none, the JVM's own names no current
// directory.
QStringList defaultJavaLibraryPath(const QString &javaHome);

// Whether the launcher hands the JVM an output hook of its own, through which alone the JVM
// reports a failure of its initialization, and whether that hook may write to a stream the JVM
// gives it. Unix: always, the JVM and the launcher share one C runtime. Windows: a JDK's
// jvm.dll has a C runtime of its own, whose streams this one's functions must not touch: the
// hook is handed over only where standard error reaches nobody, so that the message box can
// show the JVM's report, and writes only to this C runtime's standard output and error;
// elsewhere the JVM reports on its own streams, as without a hook.
bool handsOwnOutputHookToJvm();
bool mayWriteToJvmStream(std::FILE *stream);
// Whether a stream the JVM writes to is its standard output or error. Windows: where the JVM
// has a C runtime of its own its streams cannot be told apart, and every one counts.
bool isJvmStandardStream(std::FILE *stream);
