#include "runtimeparameters.h"

#include <QCborArray>
#include <QCborValue>

#include <cmath>
#include <limits>

static qint64 readInteger(const QCborMap &map, ParameterBlock::Key key, qint64 defaultValue)
{
    const QCborValue value = map.value(key);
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

static QString readText(const QCborMap &map, ParameterBlock::Key key)
{
    return map.value(key).toString();
}

// Each element counts: one of another type reads as an empty entry.
template <typename List, typename Convert>
static List readArray(const QCborMap &map, ParameterBlock::Key key, Convert convert)
{
    const QCborArray array = map.value(key).toArray();
    List list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        list.append(convert(array.at(i)));
    return list;
}

static QStringList readTextArray(const QCborMap &map, ParameterBlock::Key key)
{
    return readArray<QStringList>(map, key, [](const QCborValue &value) { return value.toString(); });
}

static QByteArrayList readByteArray(const QCborMap &map, ParameterBlock::Key key)
{
    return readArray<QByteArrayList>(map, key,
                                     [](const QCborValue &value) { return value.toByteArray(); });
}

RuntimeParameters readRuntimeParameters(const QCborMap &map)
{
    using namespace ParameterBlock;
    RuntimeParameters parameters;
    parameters.jvmLocationMode = readInteger(map, JvmLocationMode, parameters.jvmLocationMode);
    parameters.localJavaHome = readText(map, LocalJavaHome);
    parameters.minimumJavaVersion = readInteger(map, MinimumJavaVersion, parameters.minimumJavaVersion);
    parameters.mainClass = readText(map, MainClass);
    parameters.classPath = readTextArray(map, ClassPath);
    parameters.modulePath = readTextArray(map, ModulePath);
    parameters.libraryPath = readTextArray(map, LibraryPath);
    parameters.jvmOptions = readByteArray(map, JvmOptions);
    parameters.minimumJniVersion = readInteger(map, MinimumJNIVersion, parameters.minimumJniVersion);
    parameters.jvmArgumentPrefixes = readTextArray(map, JvmArgumentPrefixes);
    parameters.userOptions = map.value(UserOptions).toBool(parameters.userOptions);
    parameters.startupCache = map.value(StartupCache);
    return parameters;
}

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
    outcome.map = item.toMap();
    outcome.parameters = readRuntimeParameters(outcome.map);
    return outcome;
}

