#include "pluginmetadata.h"

#include "deployfiles.h"
#include "executableimage.h"

#include <QCborMap>
#include <QCborValue>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qsizetype magicSize = 12;
constexpr qsizetype headerSize = 4;
constexpr qsizetype metaDataSize = 1024;
constexpr qsizetype blockSize = magicSize + headerSize + metaDataSize;

// Qt's integer keys of the metadata map.
constexpr int iidKey = 2;
constexpr int classNameKey = 3;
constexpr int metaDataKey = 4;

QByteArray metaDataMagic()
{
    return QByteArrayLiteral("QTMETADATA !");
}

// The 1024 bytes that KorvanePlugin is built with: a map of two entries under keys Qt does
// not know, a byte string of 1006 newlines and the text "END".
QByteArray metaDataPlaceholder()
{
    return QByteArray::fromHex("a23a35014541" "5903ee") + QByteArray(1006, '\n')
            + QByteArray::fromHex("3a45413501" "63454e44");
}

// The offset of the block in the image; false, with *error, when IN is not KorvanePlugin with
// its placeholder intact.
bool locatePlaceholderBlock(const QByteArray &image, const QString &pluginPath, qsizetype *blockOffset,
                            QString *error)
{
    // A PE section header holds the first eight characters of the name, ".qtmetad".
    std::optional<QList<SectionRange>> sections = findElfSections(image, QByteArrayLiteral(".qtmetadata"));
    if (!sections)
        sections = findPeSections(image, QByteArrayLiteral(".qtmetadata"));
    if (!sections) {
        *error = QStringLiteral("%1 is neither an ELF nor a PE file that can be read").arg(pluginPath);
        return false;
    }
    if (sections->isEmpty()) {
        *error = QStringLiteral("%1 has no plug-in metadata section (\".qtmetadata\", in a PE file \".qtmetad\")")
                         .arg(pluginPath);
        return false;
    }
    if (sections->size() > 1) {
        *error = QStringLiteral("%1 has %2 plug-in metadata sections; a plug-in has one")
                         .arg(pluginPath).arg(sections->size());
        return false;
    }
    const SectionRange section = sections->first();
    const QByteArray block = image.mid(section.offset, blockSize);
    if (!block.startsWith(metaDataMagic())) {
        *error = QStringLiteral("%1: its metadata section does not start with the magic \"%2\"")
                         .arg(pluginPath, QString::fromLatin1(metaDataMagic()));
        return false;
    }
    if (section.size < blockSize || block.mid(magicSize + headerSize) != metaDataPlaceholder()) {
        *error = QStringLiteral("%1 holds no intact metadata placeholder; write into a copy of "
                                "KorvanePlugin as built").arg(pluginPath);
        return false;
    }
    *blockOffset = section.offset;
    return true;
}

bool readMetaDataObject(const QString &path, QJsonObject *object, QString *error)
{
    QByteArray json;
    if (!readWholeFile(path, &json, error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("%1 holds no JSON object").arg(path);
        return false;
    }
    *object = document.object();
    return true;
}

} // namespace

bool writePluginMetaData(const PluginRequest &request, QString *error)
{
    const QString &pluginPath = request.pluginPath;
    const QString &outputPath = request.outputPath;
    if (isSameFile(pluginPath, outputPath)) {
        *error = QStringLiteral("the output %1 is the plug-in itself, which plugin never changes").arg(outputPath);
        return false;
    }

    QCborMap metaData{{iidKey, request.iid}, {classNameKey, request.className}};
    if (request.metaDataPath) {
        QJsonObject object;
        if (!readMetaDataObject(*request.metaDataPath, &object, error))
            return false;
        metaData.insert(metaDataKey, QCborMap::fromJsonObject(object));
    }
    const QByteArray encoding = metaData.toCborValue().toCbor();
    if (encoding.size() > metaDataSize) {
        *error = QStringLiteral("the metadata encodes to %1 bytes, over the %2 that the placeholder holds")
                         .arg(encoding.size()).arg(metaDataSize);
        return false;
    }

    QByteArray image;
    qsizetype blockOffset = 0;
    if (!readWholeFile(pluginPath, &image, error)
        || !locatePlaceholderBlock(image, pluginPath, &blockOffset, error))
        return false;
    // Qt's loader reads one CBOR item from the start and nothing behind it. Zero bytes rather
    // than the rest of the placeholder: no trace of it stays, so a written copy is never
    // taken for an unwritten one.
    image.replace(blockOffset + magicSize + headerSize, metaDataSize,
                  encoding + QByteArray(metaDataSize - encoding.size(), '\0'));
    return writeFileAtomically(outputPath, image, QFileInfo(pluginPath).permissions(), error);
}

