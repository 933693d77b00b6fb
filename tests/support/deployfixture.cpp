#include "deployfixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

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
        steps.append(match.hasMatch() ? match.captured(1) : QStringLiteral("not a progress line: ") + text);
    }
    return steps;
}

QString progressDetail(const QByteArray &output, const QString &step)
{
    for (const QString &text : linesOf(output)) {
        if (text.startsWith(step + QLatin1Char(' ')))
            return text.mid(text.indexOf(QLatin1String(" s  ")) + 4);
    }
    return QString();
}
