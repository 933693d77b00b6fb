#include "startupcache.h"

#include "childtool.h"

#include <QTemporaryDir>

StartupCache startupCacheFor(int featureVersion)
{
    StartupCache cache;
    // A cache that no longer matches the jars, the runtime or the folder's place is not used,
    // and the run goes on without it; but the JVM says so on standard output, by default,
    // amid the application's own output. Its logging of these tags goes nowhere instead.
    if (featureVersion >= 25) {
        cache.fileName = QStringLiteral("app.aot");
        cache.description = QStringLiteral("AOT cache");
        cache.trainingOptions = {QStringLiteral("-XX:AOTCacheOutput=$APPDIR/app.aot")};
        cache.runOptions = {QStringLiteral("-XX:AOTCache=$APPDIR/app.aot"),
                            QStringLiteral("-Xlog:aot*=off,cds*=off")};
    } else if (featureVersion >= 13) {
        cache.fileName = QStringLiteral("app.jsa");
        cache.description = QStringLiteral("dynamic CDS archive");
        cache.trainingOptions = {QStringLiteral("-XX:ArchiveClassesAtExit=$APPDIR/app.jsa")};
        cache.runOptions = {QStringLiteral("-XX:SharedArchiveFile=$APPDIR/app.jsa"),
                            QStringLiteral("-Xlog:cds*=off")};
    }
    return cache;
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
    start.discardStandardOutput = true;
    const ToolRun run = runTool(start);
    if (run.timedOut) {
        const QString tail = outputTail(run);
        *error = QStringLiteral("the training run did not end within %1 s and was stopped; it must end by "
                                "itself: give --training-args that make the application exit, a longer "
                                "--training-timeout, or --aot-cache off%2")
                         .arg(timeoutSeconds)
                         .arg(tail.isEmpty() ? QString() : QStringLiteral(": ") + tail);
        return false;
    }
    if (!toolSucceeded(run)) {
        *error = toolFailureText(QStringLiteral("the training run"), run);
        return false;
    }
    return true;
}
