#pragma once

#include <QByteArrayView>
#include <QCborMap>

#include <optional>

// The launcher's reading of a block, for targets that also include the deployment tool's
// headers, whose key names are the launcher's own and cannot share a file with them.

// The map the launcher decodes from the block, none for a decoding error or another item.
std::optional<QCborMap> launcherParameters(QByteArrayView block);

// Reads all ten keys as the launcher's stages do, so that no value can trip a reader.
void readAllParameters(const QCborMap &parameters);
