#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The programs that package starts: the JDK's tools and the packaged program's training run.
// Each is started by its absolute path, never looked up in the current directory.

struct ToolStart
{
    QString program;              // absolute
    QStringList arguments;
    QString workingDirectory;     // empty: this process's
    int timeoutMs = -1;           // -1: no limit; an interruption stops it in any case
};

struct ToolRun
{
    bool started = false;
    bool timedOut = false;        // killed at the limit
    bool interrupted = false;     // killed as the work was interrupted
    bool crashed = false;
    int exitCode = 0;
    QString startError;           // why it did not start
    QByteArray standardOutput;    // the last 64 KiB of each
    QByteArray standardError;
};

ToolRun runTool(const ToolStart &start);

bool toolSucceeded(const ToolRun &run);

// What went wrong with a run that did not succeed, in one line for printError:
// "jlink failed with exit status 1: Error: Module x not found".
QString toolFailureText(const QString &name, const ToolRun &run);
// The same with another tail of its output.
QString toolFailureText(const QString &name, const ToolRun &run, const QString &tail);

// The last lines a tool wrote to standard error, or to standard output when it wrote nothing
// there (jlink reports its errors on standard output), without Java stack frames, joined on
// one line.
QString outputTail(const ToolRun &run);

// The last lines of both streams, each said to be which, without Java stack frames:
// "standard output: Error occurred during initialization of VM | Too small maximum heap;
// standard error: ...". Empty when the tool wrote nothing.
QString outputTails(const ToolRun &run);

// The tool NAME of a JDK, as an absolute path: JDK/bin/NAME, with ".exe" on Windows; empty,
// with *error, when the JDK has none.
QString jdkTool(const QString &jdkHome, const QString &name, QString *error);

// The absolute path of a program in the absolute entries of PATH (".exe" added on Windows);
// empty when none holds it.
QString findProgramOnPath(const QString &name);

// The JDK of the jlink found on PATH (absolute entries only, followed through links to the
// JDK's bin directory), else JAVA_HOME when it holds jlink. Empty, with *error, when neither.
QString defaultJdkHome(QString *error);
