#include "runtimeparameters.h"

#include <QCborArray>
#include <QCborValue>

#include <cmath>
#include <limits>

RuntimeParametersOutcome decodeRuntimeParameters(QByteArrayView block)
{
    QCborParserError parserError;
    const QCborValue item = QCborValue::fromCbor(QByteArray::fromRawData(block.data(), block.size()), &parserError);
    RuntimeParametersOutcome outcome;
    // The error is checked before the item is touched: an item cut off by the end of the
    // block may be half-built, and converting it is not safe.
    if (parserError.error != QCborError::NoError) {
        outcome.kind = RuntimeParametersOutcome::DecodingError;
        outcome.error = parserError.error;
        return outcome;
    }
    if (!item.isMap())
        return outcome;
    outcome.kind = RuntimeParametersOutcome::Loaded;
    outcome.parameters = item.toMap();
    return outcome;
}

static qint64 readInteger(const RuntimeParameters &parameters, RuntimeParameterKey key,
                          qint64 defaultValue)
{
    const QCborValue value = parameters.value(key);
    if (!value.isDouble())
        return value.toInteger(defaultValue);
    // A floating-point number is truncated to an integer, but converting NaN or one beyond the
    // 64-bit range is undefined (x86-64 gives the least integer, so 1e300 would accept every
    // Java version): NaN reads as the default, and a number out of range as the nearest end.
    const double number = value.toDouble();
    if (std::isnan(number))
        return defaultValue;
    if (number >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (number < -0x1p63)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

static QString readText(const RuntimeParameters &parameters, RuntimeParameterKey key)
{
    return parameters.value(key).toString();
}

static QStringList readTextArray(const RuntimeParameters &parameters, RuntimeParameterKey key)
{
    const QCborArray array = parameters.value(key).toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        texts.append(array.at(i).toString());
    return texts;
}

qint64 jvmLocationMode(const RuntimeParameters &parameters)
{
    return readInteger(parameters, JvmLocationMode, InstalledJava);
}

QString localJavaHome(const RuntimeParameters &parameters)
{
    return readText(parameters, LocalJavaHome);
}

qint64 minimumJavaVersion(const RuntimeParameters &parameters)
{
    return readInteger(parameters, MinimumJavaVersion, 0);
}

QString mainClass(const RuntimeParameters &parameters)
{
    return readText(parameters, MainClass);
}

QStringList classPath(const RuntimeParameters &parameters)
{
    return readTextArray(parameters, ClassPath);
}

QStringList modulePath(const RuntimeParameters &parameters)
{
    return readTextArray(parameters, ModulePath);
}

QStringList libraryPath(const RuntimeParameters &parameters)
{
    return readTextArray(parameters, LibraryPath);
}

QByteArrayList jvmOptions(const RuntimeParameters &parameters)
{
    const QCborArray array = parameters.value(JvmOptions).toArray();
    QByteArrayList options;
    options.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        options.append(array.at(i).toByteArray());
    return options;
}

qint64 minimumJniVersion(const RuntimeParameters &parameters)
{
    return readInteger(parameters, MinimumJNIVersion, DefaultJniVersion);
}

QStringList jvmArgumentPrefixes(const RuntimeParameters &parameters)
{
    return readTextArray(parameters, JvmArgumentPrefixes);
}

bool userOptions(const RuntimeParameters &parameters)
{
    return parameters.value(UserOptions).toBool(true);
}
