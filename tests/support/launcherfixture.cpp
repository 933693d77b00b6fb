#include "launcherfixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

QString builtLauncherPath()
{
    return QStringLiteral(KORVANE_LAUNCHER_PATH);
}

QByteArray parameterBlockMarker()
{
    // Assembled at run time so that this test binary does not carry the marker as a literal.
    return QByteArray("KORVANE_") + QByteArray("LAUNCHER!");
}

bool writeStampedLauncher(const QString &path, const QByteArray &blockBytes)
{
    QFile built(builtLauncherPath());
    if (!built.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(built.fileName()));
        return false;
    }
    QByteArray image = built.readAll();
    const qsizetype at = image.indexOf(parameterBlockMarker());
    if (at < 0 || blockBytes.size() > parameterBlockSize) {
        qWarning("no parameter block in the launcher, or too many bytes for it");
        return false;
    }
    image.replace(at, blockBytes.size(), blockBytes);
    QFile stamped(path);
    if (!stamped.open(QIODevice::WriteOnly | QIODevice::Truncate) || stamped.write(image) != image.size()) {
        qWarning("cannot write %s", qPrintable(path));
        return false;
    }
    stamped.close();
    return stamped.setPermissions(built.permissions());
}

QByteArray encodeParameters(const QCborMap &parameters)
{
    return parameters.toCborValue().toCbor();
}

LauncherRun runLauncher(const QString &program, const LauncherStart &start)
{
    QProcess process;
    process.setProcessEnvironment(start.environment);
    if (!start.workingDirectory.isEmpty())
        process.setWorkingDirectory(start.workingDirectory);

    // The child's argv[0] is chosen by exec'ing the program again from inside the child, with
    // everything prepared before the fork.
    const QByteArray programBytes = QFile::encodeName(program);
    QList<QByteArray> argumentBytes;
    argumentBytes.append(start.argv0);
    for (const QString &argument : start.arguments)
        argumentBytes.append(argument.toLocal8Bit());
    QList<char *> childArgv;
    for (QByteArray &bytes : argumentBytes)
        childArgv.append(bytes.data());
    childArgv.append(nullptr);
    if (!start.argv0.isNull()) {
        process.setChildProcessModifier([&programBytes, &childArgv] {
            ::execv(programBytes.constData(), childArgv.data());
        });
    }

    process.start(program, start.arguments);
    LauncherRun run;
    if (!process.waitForFinished(start.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    run.exitCode = process.exitCode();
    run.crashed = run.crashed || process.exitStatus() == QProcess::CrashExit;
    return run;
}
