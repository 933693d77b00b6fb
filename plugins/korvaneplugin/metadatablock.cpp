#include "metadatasection.h"
#include "pluginidentity.h"

// The placeholder the deployment tool replaces: valid CBOR that fills the map exactly, under
// two keys Qt does not know, so that an unreplaced copy still loads, with neither IID nor
// class name. Its keys are 0xCAFEBABE and 0xBABECAFE read as signed 32-bit numbers.
//
// constexpr makes every compiler build the block while compiling, or refuse to. The extern
// declaration in pluginidentity.h gives it external linkage, so that the debug information
// refers to the one copy in the section instead of keeping a copy of its value.
KORVANE_METADATA_SECTION constexpr MetaDataBlock<1024> pluginMetaDataBlock = {
    metaDataMagic(),
    metaDataHeader(),
    joinRuns(cborMapHead<2>(),
             cborInteger<-889275714>(), cborFilledByteString<1006>(0x0a),
             cborInteger<-1161901314>(), cborText("END")),
};
