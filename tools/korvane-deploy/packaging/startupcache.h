#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The start-up cache that package makes with a training run of the packaged program: the
// classes it loaded, stored in the application folder and mapped at every later start. The
// program is not stamped with the options that use it: the launcher adds them itself, after
// checking the cache's record (startupcacherecord.h).
struct StartupCacheRecipe
{
    QString fileName;            // in the application folder; empty: no cache on this runtime
    QLatin1String kind;          // AotCacheKind or DynamicArchiveKind, as the record names it
    QString description;         // "AOT cache", for the progress line
    QStringList trainingOptions; // JvmOptions of the training run, which writes the cache
};

// The cache a runtime of this feature version makes: JDK 25's ahead-of-time cache from 25
// on, a dynamic class data sharing archive from JDK 13 to 24; none before 13 (or for 0,
// unknown).
StartupCacheRecipe startupCacheFor(int featureVersion);

// The first of the options that makes or uses a cache of its own, which the training run and
// the launcher's own cache options would fight with; empty when there is none.
QString ownCacheOption(const QStringList &javaOptions);

// Runs the program once for training, from a working directory of its own, with nothing on
// its standard input. It must end by itself, with status 0, within the limit; otherwise
// false, with *error saying which and ending with the tails of both its output streams.
bool runTrainingRun(const QString &program, const QStringList &arguments, int timeoutSeconds,
                    QString *error);
