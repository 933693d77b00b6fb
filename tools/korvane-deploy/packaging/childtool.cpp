/*
 * Runs an external program to its end and condenses the outcome into one line of text. runTool
 * fills a ToolRun from inside a local event loop, where output, the exit and a periodic check for
 * interruption or timeout arrive as events. toolSucceeded judges the flags of that record, and the
 * text functions reduce its output bytes to a few telling lines. The lookups at the end find JDK
 * tools, or a JDK, without searching relative entries of PATH.
 */
#include "childtool.h"

#include "deployoutput.h"
#include "interruption.h"
#include "processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int tailLines = 3;
// How soon a tool is stopped once the work is interrupted.
constexpr int interruptionCheckMs = 100;
// Counted on the joined line, separators included; the "..." that marks a cut comes on top.
constexpr qsizetype tailCharacters = 400;
// What is kept of each output stream of a tool: its last 64 KiB.
constexpr qsizetype keptOutputBytes = qsizetype(64) << 10;

// Drops bytes from the front: with 65,000 held and 1,000 more, the first 464 go. The cut falls
// anywhere, so the oldest kept line may be partial.
void keepTail(QByteArray *tail, const QByteArray &more)
{
    tail->append(more);
    if (tail->size() > keptOutputBytes)
        tail->remove(0, tail->size() - keptOutputBytes);
}

// Matches "at Foo.bar(Foo.java:3)" and "... 12 more"; a "Caused by:" line is no frame and stays.
bool isStackFrame(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1String("at ")) || (trimmed.startsWith(QLatin1String("..."))
                                                        && trimmed.endsWith(QLatin1String("more")));
}

// Walks from the end, so blank lines and frames don't use up the three places: "a", "", "Error:
// x", "at Foo.bar" gives "a | Error: x".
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

// Blocks until the tool has ended, yet other events of the calling thread are delivered meanwhile.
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
    // Each stream is read as it comes and only its tail kept, so that a tool that writes
    // hundreds of megabytes does not grow this process by as much. QProcess's own waiting
    // functions would gather a stream into memory while they wait on the other.
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { keepTail(&run.standardOutput, process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { keepTail(&run.standardError, process.readAllStandardError()); });
    // Held until this function returns, so the tie lasts as long as the wait.
    const std::shared_ptr<void> tie = startTiedToPackager(process, start.program, start.arguments);
    if (!process.waitForStarted(-1)) {
        run.startError = process.errorString();
        return run;
    }
    run.started = true;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    // Runs every 100 ms, so a limit of 250 ms takes effect at about 300. The kill makes the
    // process emit finished, which ends the loop; stopping the timer first keeps the flags as they
    // were when the kill was decided.
    QObject::connect(&check, &QTimer::timeout, [&] {
        run.interrupted = wasInterrupted();
        run.timedOut = start.timeoutMs >= 0 && clock.elapsed() >= start.timeoutMs;
        if (run.interrupted || run.timedOut) {
            check.stop();
            process.kill();
        }
    });
    check.start(interruptionCheckMs);
    // A short-lived tool may have ended during waitForStarted, before finished was connected to
    // the loop; entering it then would wait for ever.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Takes whatever the two handlers had not yet read when the process ended.
    keepTail(&run.standardOutput, process.readAllStandardOutput());
    keepTail(&run.standardError, process.readAllStandardError());
    // A killed process also reports CrashExit, so a stop made here must not count as a crash.
    run.crashed = !run.timedOut && !run.interrupted && process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    return run;
}

// The exit code alone won't do: it is 0 by default, even for a tool that never started.
bool toolSucceeded(const ToolRun &run)
{
    return run.started && !run.timedOut && !run.interrupted && !run.crashed && run.exitCode == 0;
}

// Standard output is also used when standard error held nothing but blank lines and stack frames.
QString outputTail(const ToolRun &run)
{
    const QString tail = lastLines(run.standardError);
    return tail.isEmpty() ? lastLines(run.standardOutput) : tail;
}

QString outputTails(const ToolRun &run)
{
    QStringList tails;
    if (const QString tail = lastLines(run.standardOutput); !tail.isEmpty())
        tails.append(QStringLiteral("standard output: ") + tail);
    if (const QString tail = lastLines(run.standardError); !tail.isEmpty())
        tails.append(QStringLiteral("standard error: ") + tail);
    return tails.join(QLatin1String("; "));
}

QString toolFailureText(const QString &name, const ToolRun &run)
{
    return toolFailureText(name, run, outputTail(run));
}

QString toolFailureText(const QString &name, const ToolRun &run, const QString &tail)
{
    QString what;
    if (!run.started)
        return QStringLiteral("%1 did not start: %2").arg(name, run.startError);
    if (run.crashed)
        what = QStringLiteral("%1 crashed").arg(name);
    else
        what = QStringLiteral("%1 failed with exit status %2").arg(name).arg(run.exitCode);
    // Both texts go in with one arg() call, so a "%1" or "%2" in the tool's output is left as it
    // is.
    return tail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, tail);
}

QString jdkTool(const QString &jdkHome, const QString &name, QString *error)
{
    const QString bin = QDir(jdkHome).filePath(QStringLiteral("bin"));
    // With a directory given, findExecutable doesn't fall back to PATH, so a tool of another JDK
    // is not picked up.
    const QString tool = QStandardPaths::findExecutable(name, {bin});
    if (tool.isEmpty())
        *error = QStringLiteral("the JDK %1 has no %2 in its bin directory").arg(shownPath(jdkHome), name);
    return tool;
}

QString findProgramOnPath(const QString &name)
{
    QStringList searchPath;
    for (const QString &entry : qEnvironmentVariable("PATH").split(QDir::listSeparator())) {
        if (QDir::isAbsolutePath(entry))
            searchPath.append(entry);
    }
    // An empty list would make findExecutable search PATH itself, relative entries included.
    return searchPath.isEmpty() ? QString() : QStandardPaths::findExecutable(name, searchPath);
}

QString defaultJdkHome(QString *error)
{
    const QString jlink = findProgramOnPath(QStringLiteral("jlink"));
    if (!jlink.isEmpty()) {
        // /usr/bin/jlink is a link to the JDK's own bin/jlink, whose JDK it is.
        const QFileInfo tool(QFileInfo(jlink).canonicalFilePath());
        // Two steps up: /opt/jdk/bin/jlink gives /opt/jdk/bin, then /opt/jdk.
        return QFileInfo(tool.absolutePath()).absolutePath();
    }
    // Unset or relative, it fails the absolute path test and counts as no JDK.
    const QString javaHome = qEnvironmentVariable("JAVA_HOME");
    if (QDir::isAbsolutePath(javaHome)
        && !QStandardPaths::findExecutable(QStringLiteral("jlink"), {QDir(javaHome).filePath(QStringLiteral("bin"))}).isEmpty())
        return javaHome;
    *error = QStringLiteral("no JDK found: no jlink on PATH, nor in JAVA_HOME; name one with --jdk DIR");
    return QString();
}
