#pragma once

#include "blocklayout.h"

// KorvanePlugin stands for whichever plug-in the deployment tool writes into a copy's block.
inline constexpr char creationFunctionName[] = "CreatePluginInstanceFunction";

// The reported size is fixed by this type, so whatever is written has to fit in the map.
extern const MetaDataBlock<1024> pluginMetaDataBlock;
