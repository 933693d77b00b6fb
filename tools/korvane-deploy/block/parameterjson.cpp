/*
 * Turns JSON values into entries of a CBOR map keyed by parameter number, and such a map back into
 * JSON with named keys. Whole objects and single parameters both go through putParameter, which
 * refuses zero characters, then checks the value against the key's type before it touches the map.
 * Encoding is a separate last step that puts the keys in order. On the way back, values that do
 * not fit their key's type are still shown, in Qt's own conversion.
 */
#include "parameterjson.h"

#include "startupcacherecord.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace {

// Gives the integer for a JSON number, or for a name or version text where the key accepts one. An
// empty result means the value does not fit, and putParameter then reports what was expected.
std::optional<qint64> integerFromJson(const ParameterKey &key, const QJsonValue &value)
{
    std::optional<qint64> integer;
    // toInteger returns its default when the number is not a whole one that fits, so two different
    // defaults expose that case: 1.5 gives 0 and 1, which differ, while 7 gives 7 both times.
    if (value.isDouble() && value.toInteger(0) == value.toInteger(1))
        integer = value.toInteger();
    else if (value.isString() && key.number == JvmLocationMode)
        integer = locationModeFromName(value.toString());
    else if (value.isString() && key.number == MinimumJNIVersion)
        integer = integerFromText(value.toString());
    // The range holds for all three sources, so a name or version text is checked like a plain
    // number.
    if (integer && (*integer < key.least || *integer > key.greatest))
        return std::nullopt;
    return integer;
}

// The launcher, the JVM and the system's file calls read a text up to its first zero
// character: a value holding one would quietly stand for less than what was written.
bool holdsZeroCharacter(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().contains(QChar(u'\0'));
    if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray()) {
            if (holdsZeroCharacter(entry))
                return true;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Keys are tested as well as values, since a record's member names are text too.
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            if (entry.key().contains(QChar(u'\0')) || holdsZeroCharacter(entry.value()))
                return true;
        }
    }
    return false;
}

// Adds the entries to the list already in the map: with ["a"] there, ["b", "c"] leaves ["a", "b",
// "c"]. An absent key starts from an empty list, so an empty array still stores an empty list
// under it.
bool appendListEntries(QCborMap *parameters, const ParameterKey &key, const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    // This is a copy, put back only after the last entry has passed. An entry that is no string
    // therefore leaves the map's list as it was.
    QCborArray entries = parameters->value(key.number).toArray();
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            return false;
        if (key.type == ParameterType::ByteList)
            entries.append(entry.toString().toUtf8());
        else
            entries.append(entry.toString());
    }
    parameters->insert(key.number, entries);
    return true;
}

// JSON parse errors carry a byte offset; people look for a line and a column.
QString lineAndColumn(const QByteArray &text, qsizetype offset)
{
    const QByteArray before = text.left(offset);
    // On the first line lastIndexOf gives -1, which makes the line start 0. For an offset of 3 in
    // "{\n x" the line starts at 2, and the result is 2:2. Columns count bytes, so a character of
    // two bytes in UTF-8 moves the column by two.
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("%1:%2").arg(before.count('\n') + 1).arg(offset - lineStart + 1);
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error; a decoder with state would keep it,
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode only returns a proxy; turning it into a QString is what runs the decoder. Without
    // this variable hasError would have nothing to report.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QJsonValue listEntryToJson(const ParameterKey &key, const QCborValue &entry)
{
    if (key.type == ParameterType::TextList && entry.isString())
        return entry.toString();
    // Bytes that are not UTF-8 fall through to Qt's conversion, which gives base64url text, rather
    // than being shown with replacement characters.
    if (key.type == ParameterType::ByteList && entry.isByteArray() && isValidUtf8(entry.toByteArray()))
        return QString::fromUtf8(entry.toByteArray());
    return entry.toJsonValue();
}

QJsonValue parameterToJson(const ParameterKey &key, const QCborValue &value)
{
    switch (key.type) {
    case ParameterType::Integer:
        // A mode without a name is shown as its number instead of an empty string.
        if (value.isInteger() && key.number == JvmLocationMode && !locationModeName(value.toInteger()).isEmpty())
            return locationModeName(value.toInteger());
        break;
    case ParameterType::Text:
    case ParameterType::Boolean:
    case ParameterType::Record:
        break;
    case ParameterType::TextList:
    case ParameterType::ByteList:
        if (value.isArray()) {
            QJsonArray entries;
            for (const QCborValue &entry : value.toArray())
                entries.append(listEntryToJson(key, entry));
            return entries;
        }
        break;
    }
    return value.toJsonValue();
}

} // namespace

bool putParameter(QCborMap *parameters, const ParameterKey &key, const QJsonValue &value,
                  QString *error)
{
    // This comes before the switch, so that it covers every type, nested record values included,
    // and a refused value never reaches the map.
    if (holdsZeroCharacter(value)) {
        *error = QStringLiteral("\"%1\" must not hold a zero character").arg(key.name);
        return false;
    }
    bool fits = false;
    switch (key.type) {
    case ParameterType::Integer:
        if (const std::optional<qint64> integer = integerFromJson(key, value)) {
            parameters->insert(key.number, *integer);
            fits = true;
        }
        break;
    case ParameterType::Text:
        if (value.isString()) {
            parameters->insert(key.number, value.toString());
            fits = true;
        }
        break;
    case ParameterType::TextList:
    case ParameterType::ByteList:
        fits = appendListEntries(parameters, key, value);
        break;
    case ParameterType::Boolean:
        if (value.isBool()) {
            parameters->insert(key.number, value.toBool());
            fits = true;
        }
        break;
    case ParameterType::Record:
        if (!value.isObject())
            break;
        // A record brings its own reason for failing, so this case returns directly; falling
        // through would replace that reason with the general text on the expected value.
        if (const std::optional<QCborMap> record = startupCacheRecordFromJson(value, error)) {
            parameters->insert(key.number, *record);
            return true;
        }
        *error = QStringLiteral("\"%1\": %2").arg(key.name, *error);
        return false;
    }
    if (!fits)
        *error = expectedValueText(key);
    return fits;
}

bool putParametersFromJson(QCborMap *parameters, const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("malformed JSON at %1: %2")
                         .arg(lineAndColumn(json, parseError.offset), parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the parameters must be a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    // The first member that fails ends the loop, and what earlier members put into the map stays
    // there. A caller that goes on after a failure must not take the map for unchanged.
    for (auto member = object.begin(); member != object.end(); ++member) {
        const ParameterKey *key = findParameterKey(member.key());
        if (!key) {
            *error = QStringLiteral("unknown key \"%1\"").arg(member.key());
            return false;
        }
        if (!putParameter(parameters, *key, member.value(), error))
            return false;
    }
    return true;
}

QByteArray encodeParameters(const QCborMap &parameters)
{
    QCborMap ordered;
    // Entries are encoded in the order they were inserted, so the order of parameterKeys() decides
    // the order in the block, not the order in which users gave the parameters. A key missing from
    // that table is not encoded, even if the map holds it.
    for (const ParameterKey &key : parameterKeys()) {
        if (parameters.contains(key.number))
            ordered.insert(key.number, parameters.value(key.number));
    }
    return ordered.toCborValue().toCbor();
}

QJsonObject parametersToJson(const QCborMap &parameters)
{
    QJsonObject object;
    for (auto entry = parameters.begin(); entry != parameters.end(); ++entry) {
        const QCborValue number = entry.key();
        // The key must be an integer before it is looked up; an integer the table does not know
        // gives a null key as well, and both take the other branch.
        if (const ParameterKey *key = number.isInteger() ? findParameterKey(number.toInteger()) : nullptr) {
            object.insert(key->name, parameterToJson(*key, entry.value()));
        } else {
            // Another writer's key: shown in CBOR's notation, so that 10 and "10" stay apart.
            object.insert(number.toDiagnosticNotation(), entry.value().toJsonValue());
        }
    }
    return object;
}
