#include "processes.h"

#include <windows.h>
#include <tlhelp32.h>

// A process created suspended has one thread, its first, to resume.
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
        if (const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

std::shared_ptr<void> startTiedToPackager(QProcess &child, const QString &program, const QStringList &arguments)
{
    // Suspended until it is in the job: a child that ran already could start processes of its
    // own outside it.
    child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *creation) {
        creation->flags |= CREATE_SUSPENDED;
    });
    child.start(program, arguments);
    if (child.state() == QProcess::NotRunning)
        return nullptr;
    // Not inheritable, so that korvane-deploy alone holds the job open.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    const DWORD processId = DWORD(child.processId());
    const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    if (job && process) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            AssignProcessToJobObject(job, process);
    }
    if (process)
        CloseHandle(process);
    // Whatever became of the tie, the child must run.
    resumeProcess(processId);
    if (!job)
        return nullptr;
    return std::shared_ptr<void>(job, [](void *handle) { CloseHandle(handle); });
}

bool isProcessRunning(qint64 processId)
{
    if (processId <= 0 || DWORD(processId) != processId)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
    if (!process)
        // Denied: there is such a process, of another user.
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
