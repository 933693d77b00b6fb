#include "metadatasection.h"
#include "pluginidentity.h"

// The placeholder the deployment tool replaces: valid CBOR that fills the map exactly, under
// two keys Qt does not know, so that an unreplaced copy still loads, with neither IID nor
// class name. Its keys are 0xCAFEBABE and 0xBABECAFE read as signed 32-bit numbers.
// Defined apart from the code that reports it, and with external linkage, so that the
// compiler keeps one copy of it: the one in the section.
KORVANE_METADATA_SECTION const MetaDataBlock<1024> pluginMetaDataBlock = {
    metaDataMagic(),
    metaDataHeader(),
    joinRuns(cborMapHead<2>(),
             cborInteger<-889275714>(), cborFilledByteString<1006>(0x0a),
             cborInteger<-1161901314>(), cborText("END")),
};
