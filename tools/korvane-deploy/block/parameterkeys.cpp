/*
 * Holds the constant table that ties each runtime parameter's block number to its name, its type
 * and the range of its integer values, and looks rows up by number or by name. Callers get
 * references or pointers into that one table, so there is nothing to free and a result stays valid
 * while the program runs. Beside the lookups stand the conversions between text and numbers and
 * the wording for a value of the wrong form, which reads the same rows.
 */
#include "parameterkeys.h"

#include <limits>

namespace {

constexpr qint64 anyGreatest = std::numeric_limits<qint64>::max();

// The launcher uses the JNI version as a 32-bit value.
constexpr qint64 greatestJniVersion = 0xFFFFFFFF;

// Each row carries its own number and the lookups compare that, so they do not depend on a row's
// position. The last two columns are the range of an Integer row; rows of the other types hold 0
// there.
const std::array<ParameterKey, KeyCount> keyTable = {{
    // The launcher finds no Java for any other mode: such a block is never written.
    {JvmLocationMode, QLatin1String("JvmLocationMode"), ParameterType::Integer, InstalledJava, LocalJava},
    {LocalJavaHome, QLatin1String("LocalJavaHome"), ParameterType::Text, 0, 0},
    {MinimumJavaVersion, QLatin1String("MinimumJavaVersion"), ParameterType::Integer, 0, anyGreatest},
    {MainClass, QLatin1String("MainClass"), ParameterType::Text, 0, 0},
    {ClassPath, QLatin1String("ClassPath"), ParameterType::TextList, 0, 0},
    {ModulePath, QLatin1String("ModulePath"), ParameterType::TextList, 0, 0},
    {LibraryPath, QLatin1String("LibraryPath"), ParameterType::TextList, 0, 0},
    {JvmOptions, QLatin1String("JvmOptions"), ParameterType::ByteList, 0, 0},
    {MinimumJNIVersion, QLatin1String("MinimumJNIVersion"), ParameterType::Integer, 0, greatestJniVersion},
    {JvmArgumentPrefixes, QLatin1String("JvmArgumentPrefixes"), ParameterType::TextList, 0, 0},
    {UserOptions, QLatin1String("UserOptions"), ParameterType::Boolean, 0, 0},
    {StartupCache, QLatin1String("StartupCache"), ParameterType::Record, 0, 0},
}};

} // namespace

const std::array<ParameterKey, KeyCount> &parameterKeys()
{
    return keyTable;
}

// The number must have a row in keyTable, because the pointer from the lookup is dereferenced
// unchecked. A number read from a file belongs in findParameterKey, which returns null for an
// unknown one.
const ParameterKey &parameterKey(ParameterNumber number)
{
    return *findParameterKey(qint64(number));
}

const ParameterKey *findParameterKey(qint64 number)
{
    for (const ParameterKey &key : keyTable) {
        if (key.number == number)
            return &key;
    }
    return nullptr;
}

const ParameterKey *findParameterKey(const QString &name)
{
    for (const ParameterKey &key : keyTable) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

// The comparison is exact, case included: "localJava" gives no mode.
std::optional<qint64> locationModeFromName(const QString &name)
{
    if (name == QLatin1String("InstalledJava"))
        return InstalledJava;
    if (name == QLatin1String("LocalJava"))
        return LocalJava;
    return std::nullopt;
}

QString locationModeName(qint64 mode)
{
    if (mode == InstalledJava)
        return QStringLiteral("InstalledJava");
    if (mode == LocalJava)
        return QStringLiteral("LocalJava");
    return QString();
}

// "010" gives 10 and "0x00150000" gives 1376256. "12a" and a number beyond 64 bits give no value,
// and neither does "-0x10": it does not begin with the prefix, so it is read as decimal and fails.
std::optional<qint64> integerFromText(const QString &text)
{
    bool ok = false;
    // Base 0 would read a leading zero as octal; only "0x" switches the base.
    const bool hexadecimal = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qint64 value = hexadecimal ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    if (!ok || (hexadecimal && text.size() == 2))
        return std::nullopt;
    return value;
}

QString expectedValueText(const ParameterKey &key)
{
    QString expected;
    switch (key.type) {
    case ParameterType::Integer:
        // The two special keys come before the test of the range: MinimumJNIVersion also starts at
        // 0 and would otherwise be described as "an integer of 0 or more", without its upper bound
        // or its string form.
        if (key.number == JvmLocationMode)
            expected = QStringLiteral("\"LocalJava\" or \"InstalledJava\" (or 1 or 0)");
        else if (key.number == MinimumJNIVersion)
            expected = QStringLiteral("an integer from 0 to 0xFFFFFFFF, or a string holding one in hexadecimal or decimal");
        else if (key.least == 0)
            expected = QStringLiteral("an integer of 0 or more");
        else
            expected = QStringLiteral("an integer");
        break;
    case ParameterType::Text:
        expected = QStringLiteral("a string");
        break;
    case ParameterType::TextList:
    case ParameterType::ByteList:
        expected = QStringLiteral("an array of strings");
        break;
    case ParameterType::Boolean:
        expected = QStringLiteral("true or false");
        break;
    case ParameterType::Record:
        expected = QStringLiteral("an object as package writes it");
        break;
    }
    return QStringLiteral("\"%1\" must be %2").arg(key.name, expected);
}
