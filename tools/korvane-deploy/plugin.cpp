/*
 * Turns a built KorvanePlugin library into a copy with other plug-in metadata by overwriting a
 * fixed-size block in its image. The options are checked and the metadata encoded first; then the
 * library is read into memory, its metadata section found by walking the ELF or PE section table,
 * and the placeholder there compared byte for byte. Only then is the block replaced and the whole
 * image written to the output. Each step reports through a bool and an error text, which the
 * command's entry point prints.
 */
#include "deploycommands.h"
#include "deployfiles.h"
#include "deployoutput.h"

#include <QCborMap>
#include <QCborValue>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// Repeats the block's sizes and the map's keys, which are constants below; a change to those has
// to be made here too.
const QString pluginHelpText = QStringLiteral(R"(Usage: korvane-deploy plugin --plugin IN --output OUT --iid IID --class-name NAME
                             [--metadata FILE.json]

Writes a copy of the KorvanePlugin library IN to OUT that stands for another
plug-in: Qt's plug-in loader reads IID, NAME and the JSON object from
FILE.json as that copy's metadata. IN is never changed. OUT is written to a
temporary file beside it and renamed, so an existing OUT is replaced whole or
not at all. OUT gets IN's permissions.

  --plugin IN          KorvanePlugin as built (an ELF or a PE file): its
                       metadata placeholder is still intact
  --output OUT         the library to write; not IN itself
  --iid IID            the plug-in's interface identifier
  --class-name NAME    the plug-in's class name
  --metadata FILE.json the plug-in's JSON metadata, an object (Qt's loader
                       shows it as "MetaData")
  -h, --help           this text

The metadata block lies at the start of the section ".qtmetadata" (in a PE
file ".qtmetad"): the 12-byte magic "QTMETADATA !", four header bytes, then
1024 bytes for the metadata, which hold a placeholder in KorvanePlugin as
built. plugin writes there one CBOR map with Qt's integer keys (2 the IID, 3
the class name, 4 the JSON metadata), then zero bytes up to the end of the
1024; the magic and the header stay as they are. The map's encoding may take
at most 1024 bytes.
)");

constexpr qsizetype magicSize = 12;
constexpr qsizetype headerSize = 4;
constexpr qsizetype metaDataSize = 1024;
// 12 + 4 + 1024 = 1040 bytes, the least a metadata section must hold.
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
    // The parts are 6, 3, 1006, 5 and 4 bytes long, 1024 together. The length must stay equal to
    // metaDataSize, or the comparison in locatePlaceholderBlock could never succeed.
    return QByteArray::fromHex("a23a35014541" "5903ee") + QByteArray(1006, '\n')
            + QByteArray::fromHex("3a45413501" "63454e44");
}

// Where a section's bytes lie in the file. Both finders make one only after rangeWithin has
// accepted it, so the narrowing from quint64 loses nothing.
struct SectionRange
{
    qsizetype offset = 0;
    qsizetype size = 0;
};

// Reads unsigned fields of either byte order, failing for any field that does not lie
// within the image.
struct ImageReader
{
    // A reference, not a copy: the image must outlive the reader.
    const QByteArray &image;
    bool bigEndian = false;
    // Never reset, so a caller can read several fields in a row and check once, before it relies
    // on any of them.
    bool failed = false;

    // Gives 0 for a field outside the image, which may also be a real value; only `failed` tells
    // them apart. The result has room for a width of up to 8 bytes.
    quint64 read(quint64 offset, int width)
    {
        if (offset > quint64(image.size()) || quint64(image.size()) - offset < quint64(width)) {
            failed = true;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the most significant byte first in either order. For the little-endian bytes
            // 34 12, it reads index 1 and then index 0, giving 0x1234.
            const quint64 byte = quint8(image.at(qsizetype(offset) + (bigEndian ? i : width - 1 - i)));
            value = (value << 8) | byte;
        }
        return value;
    }
};

// Subtracts instead of adding, so that offset + size cannot overflow. An empty range at the very
// end of the image is within it.
bool rangeWithin(const QByteArray &image, quint64 offset, quint64 size)
{
    return offset <= quint64(image.size()) && size <= quint64(image.size()) - offset;
}

// The file ranges of the ELF sections named ".qtmetadata", 32 or 64 bits, either byte order.
std::optional<QList<SectionRange>> findElfMetaDataSections(const QByteArray &image)
{
    // The first 16 bytes are the ELF identification; the length check makes the direct reads of
    // bytes 4 and 5 below valid.
    if (!image.startsWith("\x7f" "ELF") || image.size() < 16)
        return std::nullopt;
    // Byte 4 is 2 for 64 bits and byte 5 is 2 for big-endian; other values are treated as 32 bits
    // and little-endian. All later field offsets and widths follow from these two.
    const bool wide = image.at(4) == 2;
    ImageReader reader{image, image.at(5) == 2};
    const int word = wide ? 8 : 4;
    // From the ELF header: where the section table starts, the size of one section header, their
    // number, and which section holds the names.
    const quint64 tableOffset = reader.read(wide ? 0x28 : 0x20, word);
    const quint64 entrySize = reader.read(wide ? 0x3a : 0x2e, 2);
    const quint64 count = reader.read(wide ? 0x3c : 0x30, 2);
    const quint64 namesIndex = reader.read(wide ? 0x3e : 0x32, 2);
    // Also turns down an image without section headers, since no index is below a count of 0. The
    // entry size must be the standard one because the field offsets below are fixed.
    if (reader.failed || namesIndex >= count || entrySize != (wide ? 64u : 40u))
        return std::nullopt;

    // Field offsets within a section header.
    const quint64 offsetField = wide ? 24 : 16;
    const quint64 sizeField = wide ? 32 : 20;
    const auto header = [&](quint64 index) { return tableOffset + index * entrySize; };
    const quint64 namesOffset = reader.read(header(namesIndex) + offsetField, word);
    const quint64 namesSize = reader.read(header(namesIndex) + sizeField, word);
    if (reader.failed || !rangeWithin(image, namesOffset, namesSize))
        return std::nullopt;
    // Section headers hold only an offset into this table of names, so it has to be read before
    // any section can be recognised.
    const QByteArray names = image.mid(qsizetype(namesOffset), qsizetype(namesSize));

    const QByteArray wanted = QByteArrayLiteral(".qtmetadata");
    QList<SectionRange> found;
    for (quint64 index = 0; index < count; ++index) {
        const quint64 nameAt = reader.read(header(index), 4);
        const quint64 offset = reader.read(header(index) + offsetField, word);
        const quint64 size = reader.read(header(index) + sizeField, word);
        if (reader.failed)
            return std::nullopt;
        // A name offset outside the table skips this one section and does not fail the file.
        if (nameAt >= namesSize)
            continue;
        // Compares 12 bytes, the name and its closing zero, so that a longer name that starts with
        // ".qtmetadata" does not match.
        if (names.mid(qsizetype(nameAt), wanted.size() + 1) != wanted + '\0')
            continue;
        // Checked for matching sections only: a section such as .bss takes no room in the file,
        // and its size may well reach past the end.
        if (!rangeWithin(image, offset, size))
            return std::nullopt;
        found.append({qsizetype(offset), qsizetype(size)});
    }
    // An empty list means a readable ELF file without such a section; no value means one that
    // could not be read. The caller words its error by that difference.
    return found;
}

// The file ranges of the PE sections whose header names ".qtmetad", the eight characters a
// section header holds of ".qtmetadata".
std::optional<QList<SectionRange>> findPeMetaDataSections(const QByteArray &image)
{
    if (!image.startsWith("MZ"))
        return std::nullopt;
    // Left at the reader's default byte order, little-endian, as PE headers are.
    ImageReader reader{image};
    const quint64 peHeader = reader.read(0x3c, 4);
    // 24 bytes cover the signature and the COFF header, from which the next two reads come.
    if (reader.failed || !rangeWithin(image, peHeader, 24)
        || image.mid(qsizetype(peHeader), 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    const quint64 count = reader.read(peHeader + 6, 2);
    const quint64 optionalHeaderSize = reader.read(peHeader + 20, 2);
    // The section table follows the optional header, whose length varies, so its start is computed
    // from the stated size.
    const quint64 tableOffset = peHeader + 24 + optionalHeaderSize;
    if (reader.failed)
        return std::nullopt;

    QList<SectionRange> found;
    for (quint64 index = 0; index < count; ++index) {
        const quint64 header = tableOffset + index * 40;
        // A virtual size of 1040 with 1536 bytes of raw data gives a range of 1040 bytes. When the
        // virtual size is the larger one, the raw size is used, as the rest is not in the file.
        const quint64 virtualSize = reader.read(header + 8, 4);
        const quint64 rawSize = reader.read(header + 16, 4);
        const quint64 rawOffset = reader.read(header + 20, 4);
        if (reader.failed)
            return std::nullopt;
        // The name fills all eight bytes of its field, so there is no closing zero to compare.
        if (image.mid(qsizetype(header), 8) != QByteArrayLiteral(".qtmetad"))
            continue;
        // The raw data is padded to the file alignment; the virtual size is the section's own.
        const quint64 size = qMin(virtualSize, rawSize);
        if (!rangeWithin(image, rawOffset, size))
            return std::nullopt;
        found.append({qsizetype(rawOffset), qsizetype(size)});
    }
    return found;
}

// The offset of the block in the image; false, with *error, when IN is not KorvanePlugin with
// its placeholder intact.
bool locatePlaceholderBlock(const QByteArray &image, const QString &pluginPath, qsizetype *blockOffset,
                            QString *error)
{
    // Trying ELF first costs nothing, as the two formats start with different bytes. An ELF file
    // that cannot be read also fails the PE check and ends in the same message.
    std::optional<QList<SectionRange>> sections = findElfMetaDataSections(image);
    if (!sections)
        sections = findPeMetaDataSections(image);
    if (!sections) {
        *error = QStringLiteral("%1 is neither an ELF nor a PE file that can be read").arg(pluginPath);
        return false;
    }
    if (sections->isEmpty()) {
        *error = QStringLiteral("%1 has no plug-in metadata section (\".qtmetadata\", in a PE file \".qtmetad\")")
                         .arg(pluginPath);
        return false;
    }
    // With two sections it would be unclear which one to write to.
    if (sections->size() > 1) {
        *error = QStringLiteral("%1 has %2 plug-in metadata sections; a plug-in has one")
                         .arg(pluginPath).arg(sections->size());
        return false;
    }
    const SectionRange section = sections->first();
    // Near the end of the image mid() may give fewer bytes; the block then fails one of the two
    // comparisons below, so its length needs no check of its own.
    const QByteArray block = image.mid(section.offset, blockSize);
    if (!block.startsWith(metaDataMagic())) {
        *error = QStringLiteral("%1: its metadata section does not start with the magic \"%2\"")
                         .arg(pluginPath, QString::fromLatin1(metaDataMagic()));
        return false;
    }
    // The size is tested because the block was cut by blockSize, not by the section's end, and
    // could reach into what follows. A copy that this command has already written fails here too,
    // since its placeholder is gone.
    if (section.size < blockSize || block.mid(magicSize + headerSize) != metaDataPlaceholder()) {
        *error = QStringLiteral("%1 holds no intact metadata placeholder; write into a copy of "
                                "KorvanePlugin as built").arg(pluginPath);
        return false;
    }
    *blockOffset = section.offset;
    return true;
}

// Sets *object only on success. An empty object is accepted; an array at the top level is not.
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

// The output is touched by the last statement alone, so a failure in any check before it leaves an
// existing output as it was.
bool writePluginMetaData(const QCommandLineParser &parser, QString *error)
{
    const QString pluginPath = parser.value(QStringLiteral("plugin"));
    const QString outputPath = parser.value(QStringLiteral("output"));
    const QString iid = parser.value(QStringLiteral("iid"));
    const QString className = parser.value(QStringLiteral("class-name"));
    // An option left out and one given an empty value both read as empty, and get the same
    // message.
    if (pluginPath.isEmpty() || outputPath.isEmpty() || iid.isEmpty() || className.isEmpty()) {
        *error = QStringLiteral("plugin needs --plugin IN, --output OUT, --iid IID and --class-name NAME; "
                                "see \"korvane-deploy plugin --help\"");
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("plugin takes no argument \"%1\"; see \"korvane-deploy plugin --help\"")
                         .arg(parser.positionalArguments().first());
        return false;
    }
    if (isSameFile(pluginPath, outputPath)) {
        *error = QStringLiteral("the output %1 is the plug-in itself, which plugin never changes").arg(outputPath);
        return false;
    }

    QCborMap metaData{{iidKey, iid}, {classNameKey, className}};
    // Without the option the map has no key 4 at all, rather than an empty object under it.
    if (parser.isSet(QStringLiteral("metadata"))) {
        QJsonObject object;
        if (!readMetaDataObject(parser.value(QStringLiteral("metadata")), &object, error))
            return false;
        metaData.insert(metaDataKey, QCborMap::fromJsonObject(object));
    }
    const QByteArray encoding = metaData.toCborValue().toCbor();
    // Keeps the count of padding bytes below from going negative. An encoding of exactly 1024
    // bytes fits, with no padding.
    if (encoding.size() > metaDataSize) {
        *error = QStringLiteral("the metadata encodes to %1 bytes, over the %2 that the placeholder holds")
                         .arg(encoding.size()).arg(metaDataSize);
        return false;
    }

    QByteArray image;
    qsizetype blockOffset = 0;
    // The order matters: the block is looked for only in an image that was read completely.
    if (!readWholeFile(pluginPath, &image, error)
        || !locatePlaceholderBlock(image, pluginPath, &blockOffset, error))
        return false;
    // Qt's loader reads one CBOR item from the start and nothing behind it. Zero bytes rather
    // than the rest of the placeholder: no trace of it stays, so a written copy is never
    // taken for an unwritten one.
    image.replace(blockOffset + magicSize + headerSize, metaDataSize,
                  encoding + QByteArray(metaDataSize - encoding.size(), '\0'));
    // The new bytes are as many as those replaced: an encoding of 300 bytes gets 724 zero bytes
    // behind it. The file's length and all section offsets therefore stay valid, and no header
    // needs a change.
    return writeFileAtomically(outputPath, image, QFileInfo(pluginPath).permissions(), error);
}

} // namespace

int runPluginCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The option names must match those that writePluginMetaData asks the parser for.
    parser.addOption({QStringLiteral("plugin"), QString(), QStringLiteral("IN")});
    parser.addOption({QStringLiteral("output"), QString(), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("iid"), QString(), QStringLiteral("IID")});
    parser.addOption({QStringLiteral("class-name"), QString(), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("metadata"), QString(), QStringLiteral("FILE.json")});

    // A value means that the command is already over, and is its exit status; without one the
    // options are ready to be read.
    if (const std::optional<int> ended = parseSubcommand(parser, QStringLiteral("plugin"), arguments, pluginHelpText))
        return *ended;
    QString error;
    if (!writePluginMetaData(parser, &error)) {
        printError(error);
        return CommandFailed;
    }
    return CommandSucceeded;
}
