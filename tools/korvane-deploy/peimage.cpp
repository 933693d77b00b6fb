/*
 * Finds single header fields of a PE image by their byte offsets and reads them as little-endian
 * integers, or gives none when they lie outside the image. The checks for an image and for a
 * signature both go through the data directory lookup, while the symbol table repair needs only
 * the COFF header. The repair is the one place that writes, and it changes four bytes of the
 * updated image.
 */
#include "peimage.h"

#include <QtEndian>

#include <optional>

namespace {

constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
constexpr quint32 securityDirectory = 4;

// Compares by subtraction so that a huge offset cannot wrap round: in an image of 100 bytes, four
// bytes at offset 98 fail because only 2 are left.
template <typename T>
std::optional<T> readField(const QByteArray &image, quint64 offset)
{
    if (offset > quint64(image.size()) || quint64(image.size()) - offset < sizeof(T))
        return std::nullopt;
    return qFromLittleEndian<T>(image.constData() + offset);
}

// The file offset of the COFF header's PointerToSymbolTable field.
std::optional<quint64> symbolTablePointerField(const QByteArray &image)
{
    if (!image.startsWith("MZ"))
        return std::nullopt;
    const std::optional<quint32> peHeader = readField<quint32>(image, 0x3c);
    if (!peHeader || image.mid(qsizetype(*peHeader), 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    // Four bytes of PE signature, then 8 into the COFF header.
    return quint64(*peHeader) + 12;
}

// The file offset of the optional header's data directory entry, when the image has one.
std::optional<quint64> dataDirectoryEntry(const QByteArray &image, quint32 index)
{
    if (!image.startsWith("MZ"))
        return std::nullopt;
    const std::optional<quint32> peHeader = readField<quint32>(image, 0x3c);
    if (!peHeader || image.mid(qsizetype(*peHeader), 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    // The optional header's size stands 16 bytes into the COFF header, after the 4-byte signature;
    // the optional header itself starts after both, at 4 + 20 = 24.
    const std::optional<quint16> optionalHeaderSize = readField<quint16>(image, *peHeader + 20);
    const quint64 optionalHeader = quint64(*peHeader) + 24;
    const std::optional<quint16> magic = readField<quint16>(image, optionalHeader);
    if (!optionalHeaderSize || !magic || (*magic != pe32Magic && *magic != pe32PlusMagic))
        return std::nullopt;
    // The count of entries and the entries follow the fields, which PE32+ has wider.
    const quint64 countOffset = *magic == pe32Magic ? 92 : 108;
    const std::optional<quint32> count = readField<quint32>(image, optionalHeader + countOffset);
    // Entry 4 of a PE32+ image lies at 108 + 4 + 32 = 144, so the optional header must be at least
    // 152 bytes long. The entry must pass both limits, the stated count and the header's size.
    const quint64 entryOffset = countOffset + 4 + 8 * quint64(index);
    if (!count || index >= *count || entryOffset + 8 > *optionalHeaderSize)
        return std::nullopt;
    return optionalHeader + entryOffset;
}

} // namespace

// Asks for data directory entry 0, so an image whose optional header has no entries does not count
// as one.
bool isPeImage(const QByteArray &image)
{
    return dataDirectoryEntry(image, 0).has_value();
}

bool carriesSignature(const QByteArray &image)
{
    const std::optional<quint64> entry = dataDirectoryEntry(image, securityDirectory);
    if (!entry)
        return false;
    // The entry is two 32-bit fields, address and size; either one not zero counts as a signature.
    const std::optional<quint32> address = readField<quint32>(image, *entry);
    const std::optional<quint32> size = readField<quint32>(image, *entry + 4);
    return (address && *address != 0) || (size && *size != 0);
}

void repointSymbolTable(const QByteArray &original, QByteArray *updated)
{
    const std::optional<quint64> field = symbolTablePointerField(original);
    const std::optional<quint32> pointer = field ? readField<quint32>(original, *field) : std::nullopt;
    // A zero pointer means there is no symbol table. The field must lie at the same offset in both
    // images, because the offset found in the original is used to write into the updated one.
    if (!pointer || *pointer == 0 || *pointer >= quint64(original.size())
        || symbolTablePointerField(*updated) != field)
        return;
    const QByteArray tables = original.mid(qsizetype(*pointer));
    if (!updated->endsWith(tables))
        return;
    // The tables are now the last bytes of the file. With an original of 1000 bytes and a pointer
    // of 900 they take 100 bytes, so in an updated image of 1500 bytes the pointer becomes 1400.
    qToLittleEndian(quint32(updated->size() - tables.size()), updated->data() + *field);
}
