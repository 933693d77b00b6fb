#pragma once

#include "blocklayout.h"

// Arcbridge declares itself a QML engine extension plug-in.
inline constexpr char creationFunctionName[] = "CreateArcBridgeFunction";

extern const MetaDataBlock<62> pluginMetaDataBlock;
