#include "startupcache.h"

#include "childtool.h"

#include <QTemporaryDir>

StartupCache startupCacheFor(int featureVersion)
{
    StartupCache cache;
    if (featureVersion < 13)
        return cache;
    // JDK 25 can make an ahead-of-time cache, which starts a little faster still; but it takes
    // the cached classes without checking the jars of the class path (measured on 25.0.3: a
    // jar replaced in the folder, and the classes of the one before it ran). A dynamic archive
    // is checked against the jars, their size and time, and one that no longer matches is
    // not used.
    cache.fileName = QStringLiteral("app.jsa");
    cache.description = QStringLiteral("dynamic CDS archive");
    cache.trainingOptions = {QStringLiteral("-XX:ArchiveClassesAtExit=$APPDIR/app.jsa")};
    // The JVM then says on standard output, by default, amid the application's own output,
    // that it runs without the archive: its logging of these tags goes nowhere instead. JDK 25
    // logs some of it under the tag "aot", which a JDK 17 refuses to start with.
    cache.runOptions = {QStringLiteral("-XX:SharedArchiveFile=$APPDIR/app.jsa"),
                        featureVersion >= 25 ? QStringLiteral("-Xlog:aot*=off,cds*=off")
                                             : QStringLiteral("-Xlog:cds*=off")};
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
                                "--training-timeout, or --startup-cache off%2")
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
