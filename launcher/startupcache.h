#pragma once

#include "runtimeparameters.h"

#include <QByteArrayList>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The start-up cache that korvane-deploy package made for the application, as its record in
// the parameter block describes it.
struct StartupCacheRecord
{
    bool aotCache = false;         // else a dynamic archive
    QString file;                  // relative to the launcher's directory
    qint64 size = -1;
    QString fingerprint;
    QString javaVersion;
    QString javaRuntimeVersion;
    struct ClassPathFile
    {
        qint64 size = -1;
        QString fingerprint;
    };
    QList<ClassPathFile> classPath;
};

// The record under the key StartupCache; none when the block holds none, or one this launcher
// does not read in full (a kind it does not know, an item missing or of another type).
std::optional<StartupCacheRecord> startupCacheRecord(const RuntimeParameters &parameters);

// Whether the cache may be used: the runtime in the Java home is the one it was made for, its
// file is there with the recorded size and fingerprint, and the class path files are the
// recorded ones, in the recorded order, each of the recorded size and fingerprint. The class
// path files are the final list that the JVM is given, one entry per file, empty for one
// that does not exist.
bool startupCacheMatches(const StartupCacheRecord &record, const QDir &launcherDirectory,
                         const QString &javaHome, const QStringList &classPathFiles);

// The JVM options that use the cache, and keep the JVM's notes about it off the
// application's output.
QByteArrayList startupCacheOptionsFor(const StartupCacheRecord &record, const QDir &launcherDirectory);

// The three together: the options when the block describes a cache that matches, else none.
// A cache that does not match is left out without a word: the application runs as it would
// without one.
QByteArrayList startupCacheOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                                   const QString &javaHome, const QStringList &classPathFiles);
