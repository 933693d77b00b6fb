#include "deployfixture.h"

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
