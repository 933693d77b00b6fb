// korvane-deploy plugin, the plug-in metadata writer, on an arbitrary library image or on
// arbitrary JSON metadata. The first input byte chooses which: even, the rest is the library
// file IN (with fixed metadata); odd, the rest is the metadata file (with KorvanePlugin as
// built for IN). The whole writing runs, files and all, in a directory in memory.

#include "pluginmetadata.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Workspace
{
    QTemporaryDir directory;
    QString plugin;
    QString metaData;
    QString output;
    QByteArray builtPlugin;
    QByteArray seedMetaData;
};

QString memoryBackedTemporaryDirectory()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/hardening-fuzz-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/hardening-fuzz-XXXXXX");
}

Workspace &workspace()
{
    static Workspace space = [] {
        Workspace made{QTemporaryDir(memoryBackedTemporaryDirectory()), {}, {}, {}, {}, {}};
        QFile built(QStringLiteral(KORVANE_KORVANEPLUGIN_PATH));
        if (!made.directory.isValid() || !built.open(QIODevice::ReadOnly))
            std::abort();
        made.builtPlugin = built.readAll();
        made.seedMetaData = QByteArrayLiteral("{\"Keys\": [\"fuzz\"], \"Version\": 1}");
        made.plugin = made.directory.filePath(QStringLiteral("in.so"));
        made.metaData = made.directory.filePath(QStringLiteral("metadata.json"));
        made.output = made.directory.filePath(QStringLiteral("out.so"));
        return made;
    }();
    return space;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Workspace &space = workspace();
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const bool imageGiven = (data[0] & 1) == 0;
    writeFile(space.plugin, imageGiven ? rest : space.builtPlugin);
    writeFile(space.metaData, imageGiven ? space.seedMetaData : rest);
    QFile::remove(space.output);

    QString error;
    const bool written = writePluginMetaData({space.plugin, space.output, QStringLiteral("org.example.Fuzzed"),
                                              QStringLiteral("Fuzzed"), space.metaData}, &error);
    // A success writes the output, a failure leaves none behind and says why.
    if (written != QFileInfo::exists(space.output) || written == !error.isEmpty())
        std::abort();
    return 0;
}
