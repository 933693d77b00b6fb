#include "startupcache.h"

#include "cachefingerprint.h"
#include "childtool.h"

#include <QTemporaryDir>

StartupCacheRecipe startupCacheFor(int featureVersion)
{
    StartupCacheRecipe cache;
    if (featureVersion >= 25) {
        // Made in one step: at the end of the training run the JVM starts the runtime's java
        // to assemble the cache from what the run recorded.
        cache.fileName = QStringLiteral("app.aot");
        cache.kind = AotCacheKind;
        cache.description = QStringLiteral("AOT cache");
        cache.trainingOptions = {QStringLiteral("-XX:AOTCacheOutput=$APPDIR/app.aot")};
    } else if (featureVersion >= 13) {
        cache.fileName = QStringLiteral("app.jsa");
        cache.kind = DynamicArchiveKind;
        cache.description = QStringLiteral("dynamic CDS archive");
        cache.trainingOptions = {QStringLiteral("-XX:ArchiveClassesAtExit=$APPDIR/app.jsa")};
    }
    return cache;
}

QString ownCacheOption(const QStringList &javaOptions)
{
    static const QLatin1String cacheOptions[] = {
        QLatin1String("-XX:ArchiveClassesAtExit"), QLatin1String("-XX:SharedArchiveFile"),
        QLatin1String("-XX:AOTCache"),             QLatin1String("-XX:AOTMode"),
        QLatin1String("-XX:AOTConfiguration"),     QLatin1String("-XX:+AutoCreateSharedArchive"),
        QLatin1String("-Xshare:"),
    };
    for (const QString &option : javaOptions) {
        for (const QLatin1String cacheOption : cacheOptions) {
            if (option.startsWith(cacheOption))
                return option;
        }
    }
    return QString();
}

bool runTrainingRun(const QString &program, const QStringList &arguments, int timeoutSeconds,
                    QString *error)
{
    // Whatever the application writes where it is started stays out of the package.
    const QTemporaryDir workingDirectory;
    if (!workingDirectory.isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: %1").arg(workingDirectory.errorString());
        return false;
    }
    ToolStart start;
    start.program = program;
    start.arguments = arguments;
    start.workingDirectory = workingDirectory.path();
    start.timeoutMs = timeoutSeconds * 1000;
    const ToolRun run = runTool(start);
    // The JVM gives its reason for not starting on standard output, the launcher its own on
    // standard error: the message needs both.
    const QString tails = outputTails(run);
    const QString withTails = tails.isEmpty() ? QString() : QStringLiteral(": ") + tails;
    if (run.timedOut) {
        *error = QStringLiteral("the training run did not end within %1 s and was stopped; it must end by "
                                "itself: give --training-args that make the application exit, a longer "
                                "--training-timeout, or --startup-cache off%2")
                         .arg(timeoutSeconds)
                         .arg(withTails);
        return false;
    }
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("the training run"), run, tails);
        return false;
    }
    return true;
}
