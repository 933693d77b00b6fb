#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <optional>

// The launcher's runtime parameters: the integer keys of the map in its parameter block, the
// names this tool reads and prints them by, and the CBOR type each is written as.

// Record: a map of the shape its key fixes (see startupcacherecord.h).
enum class ParameterType { Integer, Text, TextList, ByteList, Record };

struct ParameterKey
{
    qint64 number;
    QLatin1String name;
    ParameterType type;
    qint64 least;       // the range an Integer value must lie in
    qint64 greatest;
};

enum ParameterNumber : qint64 {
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
    StartupCache = 11,
};

// The values of JvmLocationMode that have a name.
constexpr qint64 InstalledJava = 0;
constexpr qint64 LocalJava = 1;

const std::array<ParameterKey, 11> &parameterKeys();
const ParameterKey &parameterKey(ParameterNumber number);
const ParameterKey *findParameterKey(qint64 number);
const ParameterKey *findParameterKey(const QString &name);

// "LocalJava" and "InstalledJava" as their mode numbers.
std::optional<qint64> locationModeFromName(const QString &name);
QString locationModeName(qint64 mode);   // empty for a mode without a name

// A decimal integer, or a hexadecimal one after "0x".
std::optional<qint64> integerFromText(const QString &text);

// The value's expected form, for messages: "\"MainClass\" must be a string".
QString expectedValueText(const ParameterKey &key);
