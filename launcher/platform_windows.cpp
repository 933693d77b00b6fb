#include "platform.h"

#include "messages.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <limits>

#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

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

// QSettings separates the keys of a group with '/'; a backslash in a group's name is no
// separator to it.
static QString groupBelowRoot(const QString &keyPath)
{
    return keyPath.section(u'\\', 1).replace(u'\\', u'/');
}

static QString subkeyGroup(const QString &subkey)
{
    return QString(subkey).replace(u'\\', u'/');
}

static const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// QSettings reads a REG_EXPAND_SZ value as the text stored, %SystemDrive% and all; only the
// registry tells that the value is of that type.
static QString expandedIfExpandable(const QString &keyPath, const QString &subkey,
                                    const QString &name, const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QString root = registryRoot(keyPath);
    const HKEY rootKey = root == QLatin1String("HKEY_LOCAL_MACHINE") ? HKEY_LOCAL_MACHINE
            : root == QLatin1String("HKEY_CURRENT_USER")             ? HKEY_CURRENT_USER
                                                                     : nullptr;
    QString path = keyPath.section(u'\\', 1);
    if (!subkey.isEmpty())
        path += u'\\' + subkey;
    DWORD type = REG_NONE;
    if (!rootKey
        || RegGetValueW(rootKey, wide(path), wide(name), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                        nullptr)
                != ERROR_SUCCESS
        || type != REG_EXPAND_SZ)
        return text;
    const DWORD length = ExpandEnvironmentStringsW(wide(text), nullptr, 0);
    if (length == 0)
        return text;
    QList<wchar_t> expanded(length);
    if (ExpandEnvironmentStringsW(wide(text), expanded.data(), length) != length)
        return text;
    return QString::fromWCharArray(expanded.data(), int(length) - 1);
}

RegistryReader systemRegistry()
{
    return { [](const QString &keyPath, const QString &subkey, const QString &name) {
                 QSettings root(registryRoot(keyPath), QSettings::NativeFormat);
                 root.beginGroup(groupBelowRoot(keyPath));
                 root.beginGroup(subkeyGroup(subkey));
                 return expandedIfExpandable(keyPath, subkey, name, root.value(name).toString());
             },
             [](const QString &keyPath, const QString &name) {
                 QSettings root(registryRoot(keyPath), QSettings::NativeFormat);
                 root.beginGroup(groupBelowRoot(keyPath));
                 return root.contains(name);
             },
             [](const QString &keyPath) {
                 QSettings root(registryRoot(keyPath), QSettings::NativeFormat);
                 root.beginGroup(groupBelowRoot(keyPath));
                 return root.childGroups();
             } };
}

// The ANSI code page of the system's default locale, named: wine refuses
// LOCALE_NAME_SYSTEM_DEFAULT, which stands for the same locale. A locale without one (Unicode
// only) has 0.
static UINT systemAnsiCodePage()
{
    wchar_t locale[LOCALE_NAME_MAX_LENGTH];
    DWORD codePage = 0;
    if (GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) == 0
        || GetLocaleInfoEx(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t))
                == 0
        || codePage == 0)
        return CP_UTF8;
    return UINT(codePage);
}

QString fromSystemCodePage(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    const UINT codePage = systemAnsiCodePage();
    const int size = int(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return QString::fromUtf8(bytes);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(codePage, 0, bytes.data(), size, reinterpret_cast<wchar_t *>(text.data()),
                        length);
    return text;
}

// Lets a process that was created suspended run: its threads, of which it has only its first.
static void resumeProcess(DWORD processId)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

std::shared_ptr<void> startTiedToThisProcess(QProcess &child, const QString &program,
                                             const QStringList &arguments)
{
    // Suspended until it is in the job: should the launcher die in between, a child that ran
    // already would be out of the tie.
    child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *creation) {
        creation->flags |= CREATE_SUSPENDED;
    });
    child.start(program, arguments, QIODevice::ReadWrite);
    if (child.state() != QProcess::Running)
        return nullptr;
    const DWORD processId = DWORD(child.processId());
    // Not inheritable, so that only the launcher holds the job open.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    if (job && process) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            AssignProcessToJobObject(job, process);
    }
    if (process)
        CloseHandle(process);
    // Whatever became of the tie, the probe must run.
    resumeProcess(processId);
    if (!job)
        return nullptr;
    return std::shared_ptr<void>(job, [](void *handle) { CloseHandle(handle); });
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

QStringList defaultJavaLibraryPath(const QString &javaHome)
{
    QStringList directories = { QDir::toNativeSeparators(QDir::cleanPath(
                                        QDir(javaHome).absoluteFilePath(QStringLiteral("bin")))),
                                windowsDirectory(GetSystemDirectoryW),
                                windowsDirectory(GetWindowsDirectoryW) };
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(pathListSeparator()));
    for (const QString &entry : entries) {
        if (isAbsoluteSearchPath(entry))
            directories.append(entry);
    }
    directories.removeAll(QString());
    return directories;
}

bool handsOwnOutputHookToJvm()
{
    return !messagesReachStandardError();
}

bool mayWriteToJvmStream(std::FILE *stream)
{
    return stream == stdout || stream == stderr;
}

bool isJvmStandardStream(std::FILE *)
{
    return true;
}
