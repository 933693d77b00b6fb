#include "platform.h"

#include <QByteArrayList>
#include <QFileInfo>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

QString executableFilePath()
{
    // The kernel's own link to the file it runs, with every link on the way resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString jvmLibraryFilePattern()
{
    return QStringLiteral("lib%1.so");
}

QString javaLibraryDirectoryName()
{
    return QStringLiteral("lib");
}

QString javaLauncherFileName()
{
    return QStringLiteral("java");
}

QLibrary::LoadHints jvmLibraryLoadHints()
{
    // RTLD_DEEPBIND is left out: it breaks the JVM's signal chaining and cannot be combined
    // with AddressSanitizer.
    return QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint;
}

void findJvmImportsIn(const QDir &)
{
}

bool isAbsoluteSearchPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

char pathListSeparator()
{
    return ':';
}

char directorySeparator()
{
    return '/';
}

QStringList javaHomeCandidatePatterns()
{
    return { QStringLiteral("%1/bin/java"), QStringLiteral("%1/jre/bin/java") };
}

QString pathCandidatePattern()
{
    return QStringLiteral("%1/java");
}

QStringList javaHomeLauncherPaths()
{
    return { QStringLiteral("bin/java"), QStringLiteral("jre/bin/java") };
}

QString findProgramOutsideCurrentDirectory(const QString &name)
{
    // An empty or relative PATH entry stands for the current directory: skip those.
    const QByteArrayList entries = qgetenv("PATH").split(pathListSeparator());
    for (const QByteArray &entry : entries) {
        const QString directory = QString::fromLocal8Bit(entry);
        if (!isAbsoluteSearchPath(directory))
            continue;
        const QFileInfo program(directory + QLatin1Char('/') + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return QString();
}

RegistryReader systemRegistry()
{
    return { [](const QString &, const QString &, const QString &) { return QString(); },
             [](const QString &, const QString &) { return false; },
             [](const QString &) { return QStringList(); } };
}

QString fromSystemCodePage(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

std::shared_ptr<void> startTiedToThisProcess(QProcess &child, const QString &program,
                                             const QStringList &arguments)
{
#ifdef Q_OS_LINUX
    // The signal comes when the thread that forks the child ends: the main thread, which runs
    // the whole search.
    const pid_t launcher = getpid();
    // Runs in the child between fork and exec. Should the launcher have died before the request
    // was made, the child has been handed to another parent and would never get the signal.
    child.setChildProcessModifier([launcher] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != launcher)
            raise(SIGKILL);
    });
#endif
    child.start(program, arguments, QIODevice::ReadWrite);
    return nullptr;
}

static void *runWork(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return nullptr;
}

bool runOnNewThread(qint64 stackSize, const std::function<void()> &work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, size_t(stackSize)) == 0
            && pthread_create(&thread, &attributes, runWork,
                              const_cast<std::function<void()> *>(&work))
                    == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

QStringList defaultJavaLibraryPath(const QString &)
{
    return {};
}

bool handsOwnOutputHookToJvm()
{
    return true;
}

bool mayWriteToJvmStream(std::FILE *)
{
    return true;
}

bool isJvmStandardStream(std::FILE *stream)
{
    return stream == stdout || stream == stderr;
}
