#include "metadatasection.h"
#include "pluginidentity.h"

// constexpr makes every compiler build the block while compiling, or refuse to. The extern
// declaration in pluginidentity.h gives it external linkage, so that the debug information
// refers to the one copy in the section instead of keeping a copy of its value.
KORVANE_METADATA_SECTION constexpr MetaDataBlock<62> pluginMetaDataBlock = {
    metaDataMagic(),
    metaDataHeader(),
    joinRuns(cborIndefiniteMapStart(),
             cborInteger<iidKey>(), cborText("org.qt-project.Qt.QQmlEngineExtensionInterface"),
             cborInteger<classNameKey>(), cborText("Arcbridge"),
             cborBreak()),
};
