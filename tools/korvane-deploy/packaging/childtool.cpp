#include "childtool.h"

#include "deployoutput.h"
#include "interruption.h"
#include "processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

constexpr int tailLines = 3;
// How soon a tool is stopped once the work is interrupted.
constexpr int interruptionCheckMs = 100;
constexpr qsizetype tailCharacters = 400;

bool isStackFrame(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1String("at ")) || (trimmed.startsWith(QLatin1String("..."))
                                                        && trimmed.endsWith(QLatin1String("more")));
}

QString lastLines(const QByteArray &output)
{
    QStringList kept;
    const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend() && kept.size() < tailLines; ++line) {
        const QString text = line->trimmed();
        if (!text.isEmpty() && !isStackFrame(text))
            kept.prepend(text);
    }
    QString joined = kept.join(QLatin1String(" | "));
    if (joined.size() > tailCharacters)
        joined = QStringLiteral("...") + joined.right(tailCharacters);
    return joined;
}

} // namespace

ToolRun runTool(const ToolStart &start)
{
    ToolRun run;
    // A tool started after the interruption came would be stopped at once.
    if (wasInterrupted()) {
        run.interrupted = true;
        return run;
    }
    QProcess process;
    if (!start.workingDirectory.isEmpty())
        process.setWorkingDirectory(start.workingDirectory);
    // A tool that reads its standard input (an interactive shell, say) sees it end at once.
    process.setStandardInputFile(QProcess::nullDevice());
    if (start.discardStandardOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    const std::shared_ptr<void> tie = startTiedToPackager(process, start.program, start.arguments);
    if (!process.waitForStarted(-1)) {
        run.startError = process.errorString();
        return run;
    }
    run.started = true;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(interruptionCheckMs) && process.state() != QProcess::NotRunning) {
        run.interrupted = wasInterrupted();
        run.timedOut = start.timeoutMs >= 0 && clock.elapsed() >= start.timeoutMs;
        if (run.interrupted || run.timedOut) {
            process.kill();
            process.waitForFinished(-1);
            break;
        }
    }
    run.crashed = !run.timedOut && !run.interrupted && process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

bool toolSucceeded(const ToolRun &run)
{
    return run.started && !run.timedOut && !run.interrupted && !run.crashed && run.exitCode == 0;
}

QString outputTail(const ToolRun &run)
{
    const QString tail = lastLines(run.standardError);
    return tail.isEmpty() ? lastLines(run.standardOutput) : tail;
}

QString toolFailureText(const QString &name, const ToolRun &run)
{
    QString what;
    if (!run.started)
        return QStringLiteral("%1 did not start: %2").arg(name, run.startError);
    if (run.crashed)
        what = QStringLiteral("%1 crashed").arg(name);
    else
        what = QStringLiteral("%1 failed with exit status %2").arg(name).arg(run.exitCode);
    const QString tail = outputTail(run);
    return tail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, tail);
}

QString jdkTool(const QString &jdkHome, const QString &name, QString *error)
{
    const QString bin = QDir(jdkHome).filePath(QStringLiteral("bin"));
    const QString tool = QStandardPaths::findExecutable(name, {bin});
    if (tool.isEmpty())
        *error = QStringLiteral("the JDK %1 has no %2 in its bin directory").arg(shownPath(jdkHome), name);
    return tool;
}

QString defaultJdkHome(QString *error)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList searchPath;
    for (const QString &entry : environment.value(QStringLiteral("PATH")).split(QDir::listSeparator())) {
        if (QDir::isAbsolutePath(entry))
            searchPath.append(entry);
    }
    if (!searchPath.isEmpty()) {
        const QString jlink = QStandardPaths::findExecutable(QStringLiteral("jlink"), searchPath);
        if (!jlink.isEmpty()) {
            // /usr/bin/jlink is a link to the JDK's own bin/jlink, whose JDK it is.
            const QFileInfo tool(QFileInfo(jlink).canonicalFilePath());
            return QFileInfo(tool.absolutePath()).absolutePath();
        }
    }
    const QString javaHome = environment.value(QStringLiteral("JAVA_HOME"));
    if (QDir::isAbsolutePath(javaHome)
        && !QStandardPaths::findExecutable(QStringLiteral("jlink"), {QDir(javaHome).filePath(QStringLiteral("bin"))}).isEmpty())
        return javaHome;
    *error = QStringLiteral("no JDK found: no jlink on PATH, nor in JAVA_HOME; name one with --jdk DIR");
    return QString();
}
