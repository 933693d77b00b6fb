#pragma once

#include "parameterblockformat.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QCborError>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

constexpr qint64 DefaultJniVersion = 0x00010008; // JNI_VERSION_1_8

// The launcher's configuration, read from the CBOR map that the deployment tool writes into the
// executable file. A missing key, or a value of another type, reads as the field's default; a
// key added to the block is a field here and a line in readRuntimeParameters.
struct RuntimeParameters
{
    qint64 jvmLocationMode = ParameterBlock::InstalledJava;
    QString localJavaHome;
    qint64 minimumJavaVersion = 0;
    QString mainClass;
    QStringList classPath;
    QStringList modulePath;
    QStringList libraryPath;
    QByteArrayList jvmOptions;
    qint64 minimumJniVersion = DefaultJniVersion;
    QStringList jvmArgumentPrefixes;
    // Whether the JVM options files of the program's folder and of the user are read: only a
    // CBOR false turns them off.
    bool userOptions = true;
    // The start-up cache the application was packaged with: a map that startupcache.h reads.
    // Undefined in a block without one, which starts without a cache.
    QCborValue startupCache;
};

RuntimeParameters readRuntimeParameters(const QCborMap &map);

struct RuntimeParametersOutcome
{
    enum Kind { Loaded, DecodingError, NoMap };
    Kind kind = NoMap;
    QCborMap map;                   // as decoded, when Loaded
    RuntimeParameters parameters;   // read from it
    QCborError error = { QCborError::NoError };
};

// Decodes the first CBOR data item of a block; what follows it is never looked at.
RuntimeParametersOutcome decodeRuntimeParameters(QByteArrayView block);

// Decodes the block inside this executable's image.
RuntimeParametersOutcome loadRuntimeParameters();
