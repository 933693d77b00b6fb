#include "processes.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

std::shared_ptr<void> startTiedToPackager(QProcess &child, const QString &program, const QStringList &arguments)
{
#ifdef Q_OS_LINUX
    // The signal comes when the thread that forked the child ends: the main thread, which does
    // all of the packaging.
    const pid_t packager = getpid();
    // Runs in the child between fork and exec. Had the packager died before the request was
    // made, the child would have another parent already and never get the signal.
    child.setChildProcessModifier([packager] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != packager)
            raise(SIGKILL);
    });
#endif
    child.start(program, arguments);
    return nullptr;
}

bool isProcessRunning(qint64 processId)
{
    // kill(0) and kill(-1) would name groups of processes, not one.
    if (processId <= 0 || pid_t(processId) != processId)
        return false;
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
}
