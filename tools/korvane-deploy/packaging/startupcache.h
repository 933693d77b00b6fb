#pragma once

#include <QString>
#include <QStringList>

// The start-up cache that package makes with a training run of the packaged program: the
// classes it loaded, stored in the application folder and mapped at every later start.
struct StartupCache
{
    QString fileName;            // in the application folder; empty: no cache on this runtime
    QString description;         // "dynamic CDS archive", for the progress line
    QStringList trainingOptions; // JvmOptions of the training run, which writes the cache
    QStringList runOptions;      // JvmOptions of the program as shipped, which use it
};

// The cache a runtime of this feature version makes: a dynamic class data sharing archive from
// JDK 13 on; none before 13 (or for 0, unknown).
StartupCache startupCacheFor(int featureVersion);

// Runs the program once for training, from a working directory of its own, with nothing on
// its standard input. It must end by itself, with status 0, within the limit; otherwise
// false, with *error saying which and ending with the tail of its standard error.
bool runTrainingRun(const QString &program, const QStringList &arguments, int timeoutSeconds,
                    QString *error);
