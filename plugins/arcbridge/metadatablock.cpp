#include "metadatasection.h"
#include "pluginidentity.h"

// Defined here, away from the code that reports it, and with external linkage, so that the
// compiler keeps one copy of it: the one in the section.
KORVANE_METADATA_SECTION const MetaDataBlock<62> pluginMetaDataBlock = {
    metaDataMagic(),
    metaDataHeader(),
    joinRuns(cborIndefiniteMapStart(),
             cborInteger<iidKey>(), cborText("org.qt-project.Qt.QQmlEngineExtensionInterface"),
             cborInteger<classNameKey>(), cborText("Arcbridge"),
             cborBreak()),
};
