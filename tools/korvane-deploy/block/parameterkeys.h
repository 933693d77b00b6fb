#pragma once

#include "parameterblockformat.h"

#include <QLatin1String>
#include <QString>

#include <array>
#include <optional>

// The launcher's runtime parameters: the integer keys of the map in its parameter block, the
// names this tool reads and prints them by, and the CBOR type each is written as.

// Record: a map of the shape its key fixes (see startupcacherecord.h).
enum class ParameterType { Integer, Text, TextList, ByteList, Boolean, Record };

struct ParameterKey
{
    qint64 number;
    QLatin1String name;
    ParameterType type;
    qint64 least;       // the range an Integer value must lie in
    qint64 greatest;
};

// The numbers and the mode values are the block format's; the tool names them as it does.
using namespace ParameterBlock;
using ParameterNumber = ParameterBlock::Key;

const std::array<ParameterKey, KeyCount> &parameterKeys();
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
