// What the launcher's check of a start-up cache costs, for bench/package: the check itself,
// as the launcher makes it at every start, run many times in one process so that the page
// cache is warm, as it is for a program started again and again.
//
//     startupcachecost PROGRAM ROUNDS       the check of a packaged program's cache
//     startupcachecost --jars ROUNDS JAR... the fingerprints of these jars alone
//
// Prints the median time of one check in milliseconds, and what was checked.

#include "cachefingerprint.h"
#include "runtimeparameters.h"
#include "startupcache.h"
#include "vmcreation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(int rounds, const std::function<void()> &work)
{
    QList<qint64> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        samples.append(clock.nsecsElapsed());
    }
    std::sort(samples.begin(), samples.end());
    return double(samples.at(samples.size() / 2)) / 1e6;
}

int checkJars(int rounds, const QStringList &jars)
{
    qint64 bytes = 0;
    for (const QString &jar : jars) {
        const FileFingerprint fingerprint = jarFingerprint(jar);
        if (fingerprint.fingerprint.isEmpty()) {
            std::fprintf(stderr, "startupcachecost: %s has no fingerprint\n", qPrintable(jar));
            return 1;
        }
        bytes += fingerprint.size;
    }
    const double ms = medianMs(rounds, [&] {
        for (const QString &jar : jars)
            jarFingerprint(jar);
    });
    std::printf("%.3f ms for %lld jars of %.1f MB\n", ms, qlonglong(jars.size()), double(bytes) / 1e6);
    return 0;
}

int checkProgram(int rounds, const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "startupcachecost: cannot read %s\n", qPrintable(program));
        return 1;
    }
    const QByteArray image = file.readAll();
    const qsizetype trailer = image.indexOf("KORVANE-DEPLOY-PARAMETERS");
    const qsizetype blockStart = trailer + 25 - RuntimeParameterBlockSize;
    if (trailer < 0 || blockStart < 0) {
        std::fprintf(stderr, "startupcachecost: %s is no stamped launcher\n", qPrintable(program));
        return 1;
    }
    const RuntimeParameters parameters =
            decodeRuntimeParameters(QByteArrayView(image).sliced(blockStart, RuntimeParameterBlockSize)).parameters;
    const QDir directory = QFileInfo(program).absoluteDir();
    const QString javaHome = directory.filePath(localJavaHome(parameters));
    QByteArrayList options;
    const double ms = medianMs(rounds, [&] {
        options = startupCacheOptions(parameters, directory, javaHome,
                                      resolvePathList(classPath(parameters), directory));
    });
    std::printf("%.3f ms, %lld class path files, cache used: %s\n", ms, qlonglong(classPath(parameters).size()),
                options.isEmpty() ? "no" : "yes");
    return options.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool jars = !arguments.isEmpty() && arguments.first() == QLatin1String("--jars");
    const QStringList rest = jars ? arguments.mid(1) : arguments;
    const int rounds = rest.value(jars ? 0 : 1).toInt();
    if (rounds <= 0 || rest.size() < 2 || (!jars && rest.size() != 2)) {
        std::fprintf(stderr, "usage: startupcachecost PROGRAM ROUNDS | --jars ROUNDS JAR...\n");
        return 2;
    }
    return jars ? checkJars(rounds, rest.mid(1)) : checkProgram(rounds, rest.first());
}
