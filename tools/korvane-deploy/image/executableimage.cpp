/*
 * Reads headers, sections, imports and the processor out of PE and ELF images held in memory, and
 * corrects one PE header field after an update. The PE functions build on each other:
 * readPeHeaders locates the headers, readDataDirectory and readPeSections start from its result,
 * and fileOffsetOf turns loaded addresses into file offsets with the section list. Fields are read
 * through FieldReader, whose failed flag is checked before the values are relied on.
 */
#include "executableimage.h"

#include <QtEndian>

namespace {

// Offsets are 64 bits wide so that sums with 32-bit header fields do not wrap.
constexpr quint64 peOffsetField = 0x3c;
constexpr quint64 coffHeaderSize = 20;
constexpr quint64 sectionHeaderSize = 40;
constexpr quint64 importDescriptorSize = 20;
constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
constexpr quint32 importDirectory = 1;
constexpr quint32 securityDirectory = 4;
constexpr qsizetype longestDllName = 260;

bool rangeWithin(const QByteArray &image, quint64 offset, quint64 size)
{
    // Subtracts instead of adding, as offset + size could wrap with 64-bit ELF fields. In an image
    // of 100 bytes, offset 90 with size 20 fails because 20 is more than the 10 left; offset 100
    // with size 0 passes.
    return offset <= quint64(image.size()) && size <= quint64(image.size()) - offset;
}

// Reads unsigned fields of either byte order. A field that does not lie within the image reads
// as 0 and marks the reader failed, so that a run of reads is checked once at its end.
struct FieldReader
{
    // A reference, so the image has to outlive the reader.
    const QByteArray &image;
    bool bigEndian = false;
    // Stays set once a read has failed; later good reads do not clear it.
    bool failed = false;

    quint64 read(quint64 offset, int width)
    {
        if (!rangeWithin(image, offset, quint64(width))) {
            failed = true;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the most significant byte first: the bytes 34 12 read as 0x1234 in
            // little-endian order and as 0x3412 in big-endian order.
            const quint64 byte = quint8(image.at(qsizetype(offset) + (bigEndian ? i : width - 1 - i)));
            value = (value << 8) | byte;
        }
        return value;
    }
    quint16 u16(quint64 offset) { return quint16(read(offset, 2)); }
    quint32 u32(quint64 offset) { return quint32(read(offset, 4)); }
};

// Gives the reason, when asked for, and nothing.
template <typename T>
std::optional<T> unreadable(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return std::nullopt;
}

} // namespace

std::optional<PeHeaders> readPeHeaders(const QByteArray &image, QString *reason)
{
    FieldReader reader{image};
    const quint64 peHeader = reader.u32(peOffsetField);
    // The signature holds zero bytes, so its length of 4 is given; as a plain C string it would
    // end after "PE".
    if (!image.startsWith("MZ") || reader.failed || !rangeWithin(image, peHeader, 4)
        || image.mid(qsizetype(peHeader), 4) != QByteArray("PE\0\0", 4))
        return unreadable<PeHeaders>(reason, QStringLiteral("it is no Windows image"));
    PeHeaders headers;
    headers.coffHeader = peHeader + 4;
    headers.sectionCount = reader.u16(headers.coffHeader + 2);
    headers.optionalHeaderSize = reader.u16(headers.coffHeader + 16);
    headers.optionalHeader = headers.coffHeader + coffHeaderSize;
    // Asks for the whole 20-byte header, so that callers can read its other fields, such as
    // Machine and the symbol table pointer.
    if (reader.failed || !rangeWithin(image, headers.coffHeader, coffHeaderSize))
        return unreadable<PeHeaders>(reason, QStringLiteral("its PE headers are cut off or of an unknown kind"));
    return headers;
}

bool isPeImage(const QByteArray &image)
{
    return readPeHeaders(image).has_value();
}

std::optional<DataDirectories> readDataDirectories(const QByteArray &image, const PeHeaders &headers,
                                                   QString *reason)
{
    FieldReader reader{image};
    const quint16 magic = reader.u16(headers.optionalHeader);
    if (reader.failed || (magic != pe32Magic && magic != pe32PlusMagic))
        return unreadable<DataDirectories>(reason, QStringLiteral("its PE headers are cut off or of an unknown kind"));
    // The count of entries and the entries follow the fields, which PE32+ has wider.
    const quint64 countAt = headers.optionalHeader + (magic == pe32Magic ? 92 : 108);
    // The entries start right after the four-byte count. The count is taken as it stands;
    // readDataDirectory checks an index against it.
    const DataDirectories directories{countAt + 4, reader.u32(countAt)};
    if (reader.failed)
        return unreadable<DataDirectories>(reason, QStringLiteral("its PE headers are cut off"));
    return directories;
}

std::optional<DataDirectory> readDataDirectory(const QByteArray &image, const PeHeaders &headers, quint32 index)
{
    const std::optional<DataDirectories> directories = readDataDirectories(image, headers);
    if (!directories)
        return std::nullopt;
    // An entry is eight bytes, the address and then the size. For PE32+, entry 1 lies at 108 + 4 +
    // 8 = 120 bytes into the optional header. It has to be counted and also end within the
    // header's declared size, since the count alone may claim more than is there.
    const quint64 entry = directories->entries + 8 * quint64(index);
    if (index >= directories->count || entry + 8 > headers.optionalHeader + headers.optionalHeaderSize)
        return std::nullopt;
    FieldReader reader{image};
    const DataDirectory directory{reader.u32(entry), reader.u32(entry + 4)};
    if (reader.failed)
        return std::nullopt;
    return directory;
}

std::optional<QList<PeSection>> readPeSections(const QByteArray &image, const PeHeaders &headers)
{
    FieldReader reader{image};
    QList<PeSection> sections;
    // The section table follows the optional header by its declared size, so this also works for
    // an image whose optional header has size 0.
    const quint64 table = headers.optionalHeader + headers.optionalHeaderSize;
    for (quint64 index = 0; index < headers.sectionCount; ++index) {
        const quint64 at = table + index * sectionHeaderSize;
        PeSection section;
        section.virtualSize = reader.u32(at + 8);
        section.virtualAddress = reader.u32(at + 12);
        section.rawSize = reader.u32(at + 16);
        section.rawOffset = reader.u32(at + 20);
        if (reader.failed)
            return std::nullopt;
        // The reads above reach past these eight bytes, so the name is complete once they have
        // succeeded.
        section.name = image.mid(qsizetype(at), 8);
        sections.append(section);
    }
    return sections;
}

std::optional<quint64> fileOffsetOf(quint32 address, const QList<PeSection> &sections, const QByteArray &image)
{
    for (const PeSection &section : sections) {
        const quint64 start = section.virtualAddress;
        // The first test keeps the unsigned subtraction from wrapping. A section can be larger in
        // memory than in the file or the other way round, so the larger size decides whether it
        // holds the address.
        if (address < start || address - start >= qMax(section.virtualSize, section.rawSize))
            continue;
        const quint64 within = address - start;
        // The part of a section beyond its raw data exists only in memory. With a virtual address
        // of 0x1000, a virtual size of 0x300, a raw size of 0x200 and a raw offset of 0x400,
        // address 0x1010 gives 0x410, while 0x1250 gives nothing.
        if (within >= section.rawSize || section.rawOffset + within >= quint64(image.size()))
            return std::nullopt;
        return section.rawOffset + within;
    }
    return std::nullopt;
}

bool readImportedDlls(const QByteArray &image, QStringList *names, QString *error)
{
    names->clear();
    const std::optional<PeHeaders> headers = readPeHeaders(image, error);
    const std::optional<DataDirectories> directories =
            headers ? readDataDirectories(image, *headers, error) : std::nullopt;
    if (!directories)
        return false;
    // Too few directory entries means no imports, which is success with an empty list. With that
    // settled, a missing entry below can only mean damaged headers.
    if (directories->count <= importDirectory)
        return true;
    const std::optional<DataDirectory> imports = readDataDirectory(image, *headers, importDirectory);
    if (!imports) {
        *error = QStringLiteral("its PE headers are cut off");
        return false;
    }
    if (imports->address == 0)
        return true;
    const std::optional<QList<PeSection>> sections = readPeSections(image, *headers);
    if (!sections) {
        *error = QStringLiteral("its section table is cut off");
        return false;
    }

    // Gathered apart from *names, so that a failure halfway leaves the caller with no names
    // instead of some.
    QStringList found;
    // Each descriptor's address is mapped afresh, so one that runs out of its section's file data
    // is reported instead of read from whatever follows in the file.
    for (quint32 address = imports->address;; address += importDescriptorSize) {
        const std::optional<quint64> descriptor = fileOffsetOf(address, *sections, image);
        FieldReader reader{image};
        const quint32 lookupAddress = descriptor ? reader.u32(*descriptor) : 0;
        const quint32 nameAddress = descriptor ? reader.u32(*descriptor + 12) : 0;
        const quint32 thunkAddress = descriptor ? reader.u32(*descriptor + 16) : 0;
        if (!descriptor || reader.failed) {
            *error = QStringLiteral("its import directory lies outside the file");
            return false;
        }
        // The directory ends with a descriptor of zeros.
        if (nameAddress == 0 && lookupAddress == 0 && thunkAddress == 0) {
            *names = found;
            return true;
        }
        const std::optional<quint64> nameAt = fileOffsetOf(nameAddress, *sections, image);
        const qsizetype start = nameAt ? qsizetype(*nameAt) : 0;
        // A name address outside the sections' file data gives -1, as a missing terminator does,
        // so both end in the same error.
        const qsizetype end = nameAt ? image.indexOf('\0', start) : -1;
        if (end < 0 || end == start || end - start > longestDllName) {
            *error = QStringLiteral("an import's DLL name lies outside the file or is no name");
            return false;
        }
        found.append(QString::fromLatin1(image.constData() + start, end - start));
    }
}

bool carriesSignature(const QByteArray &image)
{
    const std::optional<PeHeaders> headers = readPeHeaders(image);
    const std::optional<DataDirectory> security =
            headers ? readDataDirectory(image, *headers, securityDirectory) : std::nullopt;
    // Either field being non-zero counts as a signature; the signature itself is not examined.
    return security && (security->address != 0 || security->size != 0);
}

void repointSymbolTable(const QByteArray &original, QByteArray *updated)
{
    // The COFF header's PointerToSymbolTable field.
    const auto pointerField = [](const QByteArray &image) -> std::optional<quint64> {
        const std::optional<PeHeaders> headers = readPeHeaders(image);
        return headers ? std::optional<quint64>(headers->coffHeader + 8) : std::nullopt;
    };
    const std::optional<quint64> field = pointerField(original);
    FieldReader reader{original};
    const quint32 pointer = field ? reader.u32(*field) : 0;
    // A pointer of 0 means there is no symbol table. The updated image must be a PE image with the
    // field at the same offset, or it is left untouched.
    if (!field || reader.failed || pointer == 0 || pointer >= quint64(original.size())
        || pointerField(*updated) != field)
        return;
    // Everything from the symbol table to the end of the file, so the comparison also covers
    // whatever follows the tables.
    const QByteArray tables = original.mid(qsizetype(pointer));
    if (!updated->endsWith(tables))
        return;
    // The tables end the file, so they start at its size less theirs: with an original of 1000
    // bytes and a pointer of 900 they take 100 bytes, and in an updated image of 1400 bytes the
    // pointer becomes 1300.
    qToLittleEndian(quint32(updated->size() - tables.size()), updated->data() + *field);
}

std::optional<QList<SectionRange>> findElfSections(const QByteArray &image, const QByteArray &name)
{
    if (!image.startsWith("\x7f" "ELF") || image.size() < 16)
        return std::nullopt;
    // Byte 4 of an ELF file gives its class (2 is 64 bits) and byte 5 its byte order (2 is
    // big-endian). They decide the offset and width of the fields that follow.
    const bool wide = image.at(4) == 2;
    FieldReader reader{image, image.at(5) == 2};
    const int word = wide ? 8 : 4;
    // In turn: where the section header table lies, the size of one header, how many there are,
    // and which section holds the names.
    const quint64 tableOffset = reader.read(wide ? 0x28 : 0x20, word);
    const quint64 entrySize = reader.read(wide ? 0x3a : 0x2e, 2);
    const quint64 count = reader.read(wide ? 0x3c : 0x30, 2);
    const quint64 namesIndex = reader.read(wide ? 0x3e : 0x32, 2);
    // The field offsets below hold only for the standard header sizes, so any other size is
    // refused. The index test also turns away an image with no section headers, where the count is
    // 0.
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
    const QByteArray names = image.mid(qsizetype(namesOffset), qsizetype(namesSize));

    QList<SectionRange> found;
    for (quint64 index = 0; index < count; ++index) {
        const quint64 nameAt = reader.read(header(index), 4);
        const quint64 offset = reader.read(header(index) + offsetField, word);
        const quint64 size = reader.read(header(index) + sizeField, word);
        if (reader.failed)
            return std::nullopt;
        // A name offset outside the name table only rules out this section; the others are still
        // searched.
        if (nameAt >= namesSize)
            continue;
        // The terminating zero is compared too, so that ".data" does not match ".data1".
        if (names.mid(qsizetype(nameAt), name.size() + 1) != name + '\0')
            continue;
        // One matching section outside the image voids the whole result, so a caller never takes a
        // partial list for a complete one.
        if (!rangeWithin(image, offset, size))
            return std::nullopt;
        found.append({qsizetype(offset), qsizetype(size)});
    }
    return found;
}

std::optional<QList<SectionRange>> findPeSections(const QByteArray &image, const QByteArray &name)
{
    const std::optional<PeHeaders> headers = readPeHeaders(image);
    const std::optional<QList<PeSection>> sections = headers ? readPeSections(image, *headers) : std::nullopt;
    if (!sections)
        return std::nullopt;
    // A longer name is cut as the header cuts it: ".longname1" is looked up as ".longnam", and
    // matches any section that shares those eight bytes.
    const QByteArray headerName = name.left(8);
    QList<SectionRange> found;
    for (const PeSection &section : *sections) {
        // Shorter names are padded to match the stored form: ".text" is compared as five
        // characters and three zeros.
        if (section.name != headerName + QByteArray(8 - headerName.size(), '\0'))
            continue;
        // The raw data is padded to the file alignment; the virtual size is the section's own.
        const quint64 size = qMin(section.virtualSize, section.rawSize);
        if (!rangeWithin(image, section.rawOffset, size))
            return std::nullopt;
        found.append({qsizetype(section.rawOffset), qsizetype(size)});
    }
    return found;
}

ImageMachine readImageMachine(const QByteArray &image)
{
    // Machine is the COFF header's first field, and readPeHeaders has already checked that the
    // header is within the image.
    if (const std::optional<PeHeaders> headers = readPeHeaders(image))
        return {ImageMachine::Pe, FieldReader{image}.u16(headers->coffHeader)};
    // 20 bytes are enough for e_machine, which takes bytes 18 and 19.
    if (!image.startsWith("\x7f" "ELF") || image.size() < 20)
        return {};
    return {ImageMachine::Elf, FieldReader{image, image.at(5) == 2}.u16(18)};
}

QString machineName(const ImageMachine &image)
{
    struct Name
    {
        quint16 pe;
        quint16 elf;
        const char *name;
    };
    // IMAGE_FILE_MACHINE_AMD64, ARM64 and I386; EM_X86_64, EM_AARCH64 and EM_386.
    static const Name names[] = {{0x8664, 62, "x64"}, {0xaa64, 183, "ARM64"}, {0x14c, 3, "x86"}};
    for (const Name &name : names) {
        // The two formats number processors differently, so the format picks the column: x64 is
        // 0x8664 in a PE image and 62 in an ELF one. An unrecognised image is compared with the
        // ELF column, where its 0 matches no row, and comes out as "0".
        if ((image.format == ImageMachine::Pe ? name.pe : name.elf) == image.machine)
            return QString::fromLatin1(name.name);
    }
    return QString::number(image.machine);
}
