#pragma once

#include "parameterkeys.h"

#include <QByteArray>
#include <QCborMap>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The conversions between the JSON form of the parameters, which users write and `show`
// prints, and the CBOR map that goes into the launcher's block.

// Sets one parameter from its JSON form: a single value replaces what the map holds, the
// entries of a list are appended to it. Returns false, with *error, for a value of the wrong
// type.
bool putParameter(QCborMap *parameters, const ParameterKey &key, const QJsonValue &value,
                  QString *error);

// Puts every key of a JSON parameter object into the map. *error gives the place of malformed
// JSON as line:column, or names the key that is unknown or holds a wrong value.
bool putParametersFromJson(QCborMap *parameters, const QByteArray &json, QString *error);

// The map's CBOR encoding, keys in ascending order.
QByteArray encodeParameters(const QCborMap &parameters);

// The JSON form of a map read from a block. Values of the type the launcher reads come out in
// the form putParametersFromJson takes; anything else in Qt's JSON form of the CBOR value.
QJsonObject parametersToJson(const QCborMap &parameters);
