#pragma once

#include <QByteArrayList>
#include <QByteArrayView>
#include <QCborError>
#include <QCborMap>
#include <QString>
#include <QStringList>

// The launcher's configuration: a CBOR map with integer keys, written into the executable
// file by the deployment tool and decoded once per run.
using RuntimeParameters = QCborMap;

enum RuntimeParameterKey : qint64 {
    JvmLocationMode = 0,
    LocalJavaHome = 1,
    MinimumJavaVersion = 2,
    MainClass = 3,
    ClassPath = 4,
    ModulePath = 5,
    LibraryPath = 6,
    JvmOptions = 7,
    MinimumJNIVersion = 8,
    JvmArgumentPrefixes = 9,
    // The start-up cache that the application was packaged with: a map that startupcache.h
    // reads. A block without it starts without a cache.
    StartupCache = 11,
};

enum JvmLocation : qint64 {
    InstalledJava = 0,
    LocalJava = 1,
};

constexpr qsizetype RuntimeParameterBlockSize = 16401;
constexpr qint64 DefaultJniVersion = 0x00010008; // JNI_VERSION_1_8

struct RuntimeParametersOutcome
{
    enum Kind { Loaded, DecodingError, NoMap };
    Kind kind = NoMap;
    RuntimeParameters parameters;
    QCborError error = { QCborError::NoError };
};

// Decodes the first CBOR data item of a block; what follows it is never looked at.
RuntimeParametersOutcome decodeRuntimeParameters(QByteArrayView block);

// Decodes the block inside this executable's image.
RuntimeParametersOutcome loadRuntimeParameters();

// A missing key, or a value of another type, reads as the key's default.
qint64 jvmLocationMode(const RuntimeParameters &parameters);
QString localJavaHome(const RuntimeParameters &parameters);
qint64 minimumJavaVersion(const RuntimeParameters &parameters);
QString mainClass(const RuntimeParameters &parameters);
QStringList classPath(const RuntimeParameters &parameters);
QStringList modulePath(const RuntimeParameters &parameters);
QStringList libraryPath(const RuntimeParameters &parameters);
QByteArrayList jvmOptions(const RuntimeParameters &parameters);
qint64 minimumJniVersion(const RuntimeParameters &parameters);
QStringList jvmArgumentPrefixes(const RuntimeParameters &parameters);
