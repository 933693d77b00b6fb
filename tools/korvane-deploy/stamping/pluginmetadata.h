#pragma once

#include <QString>

#include <optional>

// What `korvane-deploy plugin` writes: a copy of KorvanePlugin as built that Qt's plug-in
// loader takes for another plug-in, by the metadata in its ".qtmetadata" section.
struct PluginRequest
{
    QString pluginPath;
    QString outputPath;
    QString iid;
    QString className;
    std::optional<QString> metaDataPath;   // a JSON object; none: no JSON metadata
};

// Writes the output through a temporary file beside it and a rename, with the plug-in's
// permissions. Returns false, with *error (one line), having written nothing, when the output
// is the plug-in itself, the metadata file holds no JSON object, the metadata does not fit the
// placeholder, or the plug-in is not KorvanePlugin with its placeholder intact.
bool writePluginMetaData(const PluginRequest &request, QString *error);
