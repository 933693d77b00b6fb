#include "platform.h"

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

void findJvmImportsIn(const QDir &)
{
}

bool isAbsoluteSearchPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

QStringList systemProgramDirectories()
{
    return QStringList();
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
