#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// What differs per system about the processes package deals with (processes_unix.cpp,
// processes_windows.cpp).

// Starts the child so that it dies with korvane-deploy, even when korvane-deploy is killed
// outright: a JDK tool or a training run left running would go on writing into a folder that
// nobody will place, or run an application nobody sees. On Linux the child asks for SIGKILL
// at its parent's death; on Windows it runs in a job that ends all its processes once the
// job's last handle, which the returned object holds, is closed. Hold the object as long as
// the child runs.
std::shared_ptr<void> startTiedToPackager(QProcess &child, const QString &program, const QStringList &arguments);

// Whether a process of this id runs on this machine now. Another process may have taken the
// id of one that ended: then the answer is yes, which only ever keeps what might be in use.
bool isProcessRunning(qint64 processId);
