#include "platform.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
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

SmallFile readSmallFile(const QString &path, qint64 largestSize)
{
    SmallFile file;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return file;
        file.outcome = SmallFile::Unreadable;
        file.reason = qt_error_string(errno);
        return file;
    }
    const auto closeFile = qScopeGuard([descriptor] { close(descriptor); });
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        file.outcome = SmallFile::NotAFile;
        return file;
    }
    if (status.st_size > largestSize) {
        file.outcome = SmallFile::TooLarge;
        return file;
    }
    // Read until the end, which a file that grows meanwhile, or one of the system's that tells
    // no size, reaches later than its size says; one byte beyond the limit is enough to tell.
    file.contents.resize(qsizetype(status.st_size) + 1);
    qsizetype size = 0;
    while (size <= largestSize) {
        if (size == file.contents.size())
            file.contents.resize(qMin(size * 2, qsizetype(largestSize) + 1));
        const ssize_t count = read(descriptor, file.contents.data() + size, size_t(file.contents.size() - size));
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            file.outcome = SmallFile::Unreadable;
            file.reason = qt_error_string(errno);
            file.contents.clear();
            return file;
        }
        size += count;
    }
    if (size > largestSize) {
        file.outcome = SmallFile::TooLarge;
        file.contents.clear();
        return file;
    }
    file.contents.truncate(size);
    file.outcome = SmallFile::Read;
    return file;
}

QString userSettingsDirectory()
{
    // A relative value would make the settings the current directory's; the base directory
    // rules say to ignore one.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (isAbsoluteSearchPath(configured))
        return configured;
    const QString home = qEnvironmentVariable("HOME");
    if (isAbsoluteSearchPath(home))
        return home + QStringLiteral("/.config");
    return QString();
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
