/*
 * Runs korvane-deploy for the tests and turns what it prints into values they can compare. A
 * single run goes through runLauncher, while simultaneous runs drive QProcess directly; both end
 * as a LauncherRun. The text helpers then take the captured bytes: linesOf does the splitting for
 * progressSteps and progressDetail, and shownParameters makes a run of its own to read the
 * parameters back.
 */
#include "deployfixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

QString deployPath()
{
    return QStringLiteral(KORVANE_DEPLOY_PATH);
}

LauncherRun runDeploy(const QStringList &arguments, const QProcessEnvironment &environment)
{
    LauncherStart start;
    start.arguments = arguments;
    start.environment = environment;
    start.timeoutMs = 180000;
    return runLauncher(deployPath(), start);
}

QList<LauncherRun> runDeployTogether(const QList<QStringList> &argumentLists, const QProcessEnvironment &environment)
{
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &arguments : argumentLists) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment);
        processes.back()->start(deployPath(), arguments);
    }
    QList<LauncherRun> runs;
    // Waiting starts only after every process has been started, otherwise the runs would follow
    // one another. Results keep the order of argumentLists, whichever process ends first.
    for (const std::unique_ptr<QProcess> &process : processes) {
        LauncherRun run;
        if (!process->waitForFinished(180000)) {
            process->kill();
            // Lets QProcess take note of the kill, so that the run is reported as crashed with
            // exit code -1.
            process->waitForFinished();
        }
        run.standardOutput = process->readAllStandardOutput();
        run.standardError = process->readAllStandardError();
        run.crashed = process->exitStatus() != QProcess::NormalExit;
        run.exitCode = run.crashed ? -1 : process->exitCode();
        runs.append(run);
    }
    return runs;
}

QByteArray errorText(const LauncherRun &run)
{
    return QByteArray(run.standardError).replace("\r\n", "\n");
}

QJsonObject shownParameters(const QString &program)
{
    const LauncherRun shown = runDeploy({QStringLiteral("show"), program});
    return QJsonDocument::fromJson(shown.standardOutput).object();
}

QStringList entriesOf(const QString &directory)
{
    // QDir::System also lists broken symbolic links, which would otherwise go unnoticed.
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                     QDir::Name);
}

QStringList linesOf(const QByteArray &output)
{
    return QString::fromUtf8(output).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList progressSteps(const QByteArray &output)
{
    static const QRegularExpression line(QStringLiteral("^(\\S+) +\\d+\\.\\d\\d s  \\S.*$"));
    QStringList steps;
    for (const QString &text : linesOf(output)) {
        const QRegularExpressionMatch match = line.match(text);
        // A stray line stays in the list with its text, so a comparison with the expected steps
        // fails and shows it.
        steps.append(match.hasMatch() ? match.captured(1) : QStringLiteral("not a progress line: ") + text);
    }
    return steps;
}

QString progressDetail(const QByteArray &output, const QString &step)
{
    for (const QString &text : linesOf(output)) {
        // The added space keeps a step from matching a longer one that begins alike. In "STEP 1.25
        // s  WHAT" the separator is at 9, and skipping its 4 characters leaves "WHAT".
        if (text.startsWith(step + QLatin1Char(' ')))
            return text.mid(text.indexOf(QLatin1String(" s  ")) + 4);
    }
    return QString();
}
