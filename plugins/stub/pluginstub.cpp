// The whole of a stub plug-in: it has no plug-in class of its own and hands Qt's request for
// the root object to the plug-in importer, a static plug-in that a runtime library elsewhere in
// the process registers. Built once per library; pluginidentity.h, from the library's own
// directory, supplies the creation-function name and the metadata block.

#include "pluginidentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPluginLoader>
#include <QtPlugin>

#include <cstring>

using CreationFunction = QObject *(*)(QtPluginMetaDataFunction);

extern "C" Q_DECL_EXPORT QPluginMetaData qt_plugin_query_metadata_v2()
{
    // Qt's loader expects the range to start behind the magic, at the header.
    return { pluginMetaDataBlock.header.bytes,
             sizeof(pluginMetaDataBlock) - sizeof(pluginMetaDataBlock.magic) };
}

extern "C" Q_DECL_EXPORT QObject *qt_plugin_instance()
{
    const QJsonValue importerIid(QStringLiteral("io.korvane.PluginImporter"));
    const QList<QStaticPlugin> staticPlugins = QPluginLoader::staticPlugins();
    for (const QStaticPlugin &plugin : staticPlugins) {
        if (plugin.metaData().value(QLatin1String("IID")) != importerIid || !plugin.instance)
            continue;
        QObject *importer = plugin.instance();
        if (!importer)
            continue;
        // The importer answers qt_metacast with the address of the creation function that it
        // registered under the name, which is a lookup key here, not a class name.
        void *found = importer->qt_metacast(creationFunctionName);
        if (!found)
            return nullptr;
        CreationFunction create;
        static_assert(sizeof(create) == sizeof(found));
        std::memcpy(&create, &found, sizeof(create));
        return create(qt_plugin_query_metadata_v2);
    }
    return nullptr;
}
