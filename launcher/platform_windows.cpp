#include "platform.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <limits>

#include <process.h>
#include <windows.h>

QString executableFilePath()
{
    // A path that does not fit is cut to the buffer, so the buffer grows until it fits, up to
    // the longest path Windows has.
    QList<wchar_t> buffer(MAX_PATH);
    while (buffer.size() <= 65536) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return QString();
        if (length < DWORD(buffer.size()))
            return QString::fromWCharArray(buffer.data(), int(length));
        buffer.resize(buffer.size() * 2);
    }
    return QString();
}

QString jvmLibraryFilePattern()
{
    return QStringLiteral("%1.dll");
}

QString javaLibraryDirectoryName()
{
    return QStringLiteral("bin");
}

QString javaLauncherFileName()
{
    return QStringLiteral("java.exe");
}

QLibrary::LoadHints jvmLibraryLoadHints()
{
    // These hints have no effect on Windows; they are set as the loader's contract says.
    return QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint
            | QLibrary::DeepBindHint;
}

void findJvmImportsIn(const QDir &javaLibraryDirectory)
{
    // The directory is searched for the imports of every DLL loaded from now on, after the
    // launcher's own directory, and takes the place of the current directory in that search.
    const QString path = QDir::toNativeSeparators(javaLibraryDirectory.absolutePath());
    SetDllDirectoryW(reinterpret_cast<const wchar_t *>(path.utf16()));
}

bool isAbsoluteSearchPath(const QString &path)
{
    const auto isSeparator = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (!path.isEmpty() && isSeparator(path.at(0)))
        return true;
    return path.size() >= 3 && path.at(0).isLetter() && path.at(1) == u':' && isSeparator(path.at(2));
}

char pathListSeparator()
{
    return ';';
}

char directorySeparator()
{
    return '\\';
}

QStringList javaHomeCandidatePatterns()
{
    return { QStringLiteral("%1\\bin\\java.exe"), QStringLiteral("%1\\jre\\bin\\java.exe") };
}

QString pathCandidatePattern()
{
    return QStringLiteral("%1\\java.exe");
}

QStringList javaHomeLauncherPaths()
{
    return { QStringLiteral("bin/java.exe"), QStringLiteral("jre/bin/java.exe") };
}

static QString windowsDirectory(UINT (WINAPI *query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return QString();
    return QString::fromWCharArray(buffer, int(length));
}

QString findProgramOutsideCurrentDirectory(const QString &name)
{
    // CreateProcess would look in the current directory first; this search never does.
    QStringList directories = { windowsDirectory(GetSystemDirectoryW),
                                windowsDirectory(GetWindowsDirectoryW) };
    const QByteArrayList entries = qgetenv("PATH").split(pathListSeparator());
    for (const QByteArray &entry : entries)
        directories.append(QString::fromLocal8Bit(entry));
    for (const QString &directory : directories) {
        if (!isAbsoluteSearchPath(directory))
            continue;
        const QFileInfo program(QDir(directory).absoluteFilePath(name));
        if (program.isFile())
            return program.absoluteFilePath();
    }
    return QString();
}

// QSettings on a key path opens that key for writing too, and creates it when it is missing:
// every search would leave empty product keys behind. Opened on the root instead, it reaches
// the key path as a group, and keys read through groups are only opened, never created.
static QString registryRoot(const QString &keyPath)
{
    return keyPath.section(u'\\', 0, 0);
}

// QSettings separates the keys of a group with '/'.
static QString groupBelowRoot(const QString &keyPath)
{
    return keyPath.section(u'\\', 1).replace(u'\\', u'/');
}

RegistryReader systemRegistry()
{
    return { [](const QString &keyPath, const QString &subkey, const QString &name) {
                 QSettings root(registryRoot(keyPath), QSettings::NativeFormat);
                 root.beginGroup(groupBelowRoot(keyPath));
                 root.beginGroup(subkey);
                 return root.value(name).toString();
             },
             [](const QString &keyPath, const QString &name) {
                 QSettings root(registryRoot(keyPath), QSettings::NativeFormat);
                 root.beginGroup(groupBelowRoot(keyPath));
                 return root.contains(name);
             } };
}

static unsigned __stdcall runWork(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return 0;
}

bool runOnNewThread(qint64 stackSize, const std::function<void()> &work)
{
    // The size reserves the stack rather than committing it all at once, as the stack reserve
    // of an executable's header does. _beginthreadex sets up the C runtime for the thread.
    if (stackSize > qint64(std::numeric_limits<unsigned>::max()))
        return false;
    const uintptr_t thread = _beginthreadex(nullptr, unsigned(stackSize), runWork,
                                            const_cast<std::function<void()> *>(&work),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    return true;
}
