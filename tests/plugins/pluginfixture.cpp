/*
 * Locates the built plug-ins and takes their images apart far enough for the tests, down to
 * section headers and exported symbols. A test reads a file into a byte array and hands that array
 * to the readers, which keep no state between calls. The MZ and PE signatures choose the PE path;
 * anything else goes to the ELF path, which yields an empty list when the ELF identification does
 * not fit. Numbers from the header tables pass through one bounds-checked read, so a truncated
 * table ends in an empty list rather than a read past the buffer.
 */
#include "pluginfixture.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

QString builtArcbridgePath()
{
    // The build has to define the macro as a string literal, because QStringLiteral creates its
    // data at compile time.
    return QStringLiteral(KORVANE_ARCBRIDGE_PATH);
}

QString builtKorvanePluginPath()
{
    return QStringLiteral(KORVANE_KORVANEPLUGIN_PATH);
}

QString pluginFileSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".dll");
#else
    return QStringLiteral(".so");
#endif
}

QByteArray readBuiltFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFail records the failure but does not leave the calling test function, which goes on
        // with an empty array. The readers below turn that into empty lists.
        QTest::qFail(qPrintable(QStringLiteral("cannot read %1: %2").arg(path, file.errorString())),
                     __FILE__, __LINE__);
        return {};
    }
    return file.readAll();
}

namespace {

// Reads a little-endian number whatever the host's byte order and the offset's alignment. On false
// the target keeps its old value.
template <typename T>
bool readField(const QByteArray &image, quint64 offset, T *value)
{
    // Subtracting after the first comparison cannot wrap, whereas offset + sizeof(T) could for a
    // huge offset taken from the file. In a 64-byte image a quint32 is readable at 60 (64 - 60 =
    // 4) but not at 61.
    if (offset > quint64(image.size()) || quint64(image.size()) - offset < sizeof(T))
        return false;
    *value = qFromLittleEndian<T>(image.constData() + offset);
    return true;
}

// The name ends at the first zero byte or at the given end, whichever comes first. The limit
// matters for PE section names, which have no terminator when they fill all eight bytes.
QByteArray readName(const QByteArray &image, quint64 at, quint64 end)
{
    end = qMin(end, quint64(image.size()));
    if (at >= end)
        return {};
    const char *start = image.constData() + at;
    return QByteArray(start, qstrnlen(start, uint(end - at)));
}

// ELF64 header and table entry offsets, fixed by the format.
constexpr quint64 elfSectionTableOffsetField = 0x28;
constexpr quint64 elfSectionCountField = 0x3c;
constexpr quint64 elfSectionNamesIndexField = 0x3e;
constexpr quint64 elfSectionEntrySize = 64;
constexpr quint64 elfSymbolEntrySize = 24;
constexpr quint32 elfDynamicSymbolTable = 11;
constexpr quint64 elfSectionWritable = 0x1;
constexpr quint64 elfSectionExecutable = 0x4;

// The name offset and the link only mean something together with other sections, so they stay
// beside the section and are not passed on to the tests.
struct ElfSectionEntry
{
    quint32 nameOffset = 0;
    quint32 link = 0;
    ImageSection section;
};

QList<ElfSectionEntry> readElfSectionEntries(const QByteArray &image)
{
    // Byte 4 is the ELF class (2 is 64-bit) and byte 5 the byte order (1 is little-endian). The
    // offsets used below hold only for this combination.
    if (!image.startsWith("\x7f" "ELF") || image.size() < 64 || image.at(4) != 2 || image.at(5) != 1)
        return {};
    quint64 tableOffset = 0;
    quint16 count = 0;
    if (!readField(image, elfSectionTableOffsetField, &tableOffset) || !readField(image, elfSectionCountField, &count))
        return {};
    QList<ElfSectionEntry> entries;
    for (quint16 i = 0; i < count; ++i) {
        const quint64 at = tableOffset + quint64(i) * elfSectionEntrySize;
        ElfSectionEntry entry;
        ImageSection &section = entry.section;
        if (!readField(image, at, &entry.nameOffset) || !readField(image, at + 4, &section.elfType)
            || !readField(image, at + 8, &section.flags) || !readField(image, at + 16, &section.address)
            || !readField(image, at + 24, &section.offset) || !readField(image, at + 32, &section.size)
            || !readField(image, at + 40, &entry.link) || !readField(image, at + 48, &section.alignment))
            return {};
        section.writable = section.flags & elfSectionWritable;
        section.executable = section.flags & elfSectionExecutable;
        entries.append(entry);
    }
    quint16 namesIndex = 0;
    if (!readField(image, elfSectionNamesIndexField, &namesIndex) || namesIndex >= entries.size())
        return {};
    // Names need a second pass: the section that holds them is itself an entry of the table and
    // may come after the sections it names. The copy keeps its offset and size independent of the
    // entries being changed in the loop.
    const ImageSection names = entries.at(namesIndex).section;
    for (ElfSectionEntry &entry : entries)
        entry.section.name = readName(image, names.offset + entry.nameOffset, names.offset + names.size);
    return entries;
}

// Goes through the dynamic symbol table, which the loader uses, and not the full one that
// stripping removes. The table's link is the index of the section with its names; a link outside
// the section list skips the table.
QList<ImageSymbol> readElfExports(const QByteArray &image)
{
    const QList<ElfSectionEntry> entries = readElfSectionEntries(image);
    QList<ImageSymbol> symbols;
    for (const ElfSectionEntry &entry : entries) {
        if (entry.section.elfType != elfDynamicSymbolTable || entry.link >= quint32(entries.size()))
            continue;
        const ImageSection &names = entries.at(entry.link).section;
        const quint64 end = entry.section.offset + entry.section.size;
        // An incomplete entry at the end of the table is not read: 60 bytes give two symbols of 24
        // bytes, and the remaining 12 are ignored.
        for (quint64 at = entry.section.offset; at + elfSymbolEntrySize <= end; at += elfSymbolEntrySize) {
            quint32 nameOffset = 0;
            quint16 sectionIndex = 0;
            ImageSymbol symbol;
            if (!readField(image, at, &nameOffset) || !readField(image, at + 6, &sectionIndex)
                || !readField(image, at + 8, &symbol.address))
                return {};
            if (sectionIndex == 0) // undefined: imported, not exported
                continue;
            symbol.name = readName(image, names.offset + nameOffset, names.offset + names.size);
            symbols.append(symbol);
        }
    }
    return symbols;
}

// PE32+ offsets, fixed by the format.
constexpr quint64 peHeaderPointerField = 0x3c;
constexpr quint64 peSectionEntrySize = 40;
constexpr quint64 peExportDirectoryField = 112;   // in the optional header of PE32+
constexpr quint64 peWritable = 0x80000000;
constexpr quint64 peExecutable = 0x20000000;

// The file offset of the PE signature, or 0 when the image is not PE. Zero cannot be a real
// result, since the bytes there are MZ.
quint64 peHeaderOffset(const QByteArray &image)
{
    quint32 at = 0;
    if (!image.startsWith("MZ") || !readField(image, peHeaderPointerField, &at)
        || image.mid(at, 4) != QByteArray("PE\0\0", 4))
        return 0;
    return at;
}

// The raw size is the number of bytes present in the file. It can differ from the virtual size in
// the section, so translating addresses needs it separately.
struct PeSectionEntry
{
    quint32 rawSize = 0;
    ImageSection section;
};

QList<PeSectionEntry> readPeSectionEntries(const QByteArray &image)
{
    const quint64 header = peHeaderOffset(image);
    quint16 count = 0, optionalHeaderSize = 0;
    if (!header || !readField(image, header + 6, &count) || !readField(image, header + 20, &optionalHeaderSize))
        return {};
    QList<PeSectionEntry> entries;
    for (quint16 i = 0; i < count; ++i) {
        // The section table follows the optional header, whose size is read from the file. With
        // the signature at 0x80 and an optional header of 240 bytes, the first entry is at 128 +
        // 24 + 240 = 392.
        const quint64 at = header + 24 + optionalHeaderSize + quint64(i) * peSectionEntrySize;
        quint32 virtualSize = 0, address = 0, rawOffset = 0, characteristics = 0;
        PeSectionEntry entry;
        if (!readField(image, at + 8, &virtualSize) || !readField(image, at + 12, &address)
            || !readField(image, at + 16, &entry.rawSize) || !readField(image, at + 20, &rawOffset)
            || !readField(image, at + 36, &characteristics))
            return {};
        ImageSection &section = entry.section;
        section.name = readName(image, at, at + 8);
        section.address = address;
        section.offset = rawOffset;
        section.size = virtualSize;
        section.flags = characteristics;
        section.writable = characteristics & peWritable;
        section.executable = characteristics & peExecutable;
        entries.append(entry);
    }
    return entries;
}

// The file offset of a relative virtual address, or 0 when no section's raw data holds it.
quint64 peFileOffset(const QList<PeSectionEntry> &sections, quint64 address)
{
    // With a section at address 0x3000, file offset 0x1800 and raw size 0x200, address 0x3010
    // gives 0x1810, while 0x3200 is past the raw data and gives 0.
    for (const PeSectionEntry &entry : sections) {
        if (address >= entry.section.address && address < entry.section.address + entry.rawSize)
            return entry.section.offset + address - entry.section.address;
    }
    return 0;
}

// Lists the exports that have names; those reachable by ordinal alone do not appear. The directory
// holds relative virtual addresses, so each table and each name is translated to a file offset
// before it is read.
QList<ImageSymbol> readPeExports(const QByteArray &image)
{
    const QList<PeSectionEntry> sections = readPeSectionEntries(image);
    quint32 directoryAddress = 0;
    if (sections.isEmpty() || !readField(image, peHeaderOffset(image) + 24 + peExportDirectoryField, &directoryAddress))
        return {};
    const quint64 directory = peFileOffset(sections, directoryAddress);
    quint32 nameCount = 0, functions = 0, names = 0, ordinals = 0;
    if (!directory || !readField(image, directory + 24, &nameCount) || !readField(image, directory + 28, &functions)
        || !readField(image, directory + 32, &names) || !readField(image, directory + 36, &ordinals))
        return {};
    QList<ImageSymbol> symbols;
    for (quint32 i = 0; i < nameCount; ++i) {
        quint32 nameAddress = 0, functionAddress = 0;
        quint16 ordinal = 0;
        // Names and ordinals run in parallel, but the function table has its own order: if the
        // ordinal at position 0 is 3, the first name belongs to the fourth function address.
        if (!readField(image, peFileOffset(sections, names) + 4 * i, &nameAddress)
            || !readField(image, peFileOffset(sections, ordinals) + 2 * i, &ordinal)
            || !readField(image, peFileOffset(sections, functions) + 4 * quint64(ordinal), &functionAddress))
            return {};
        const quint64 nameAt = peFileOffset(sections, nameAddress);
        symbols.append({readName(image, nameAt, quint64(image.size())), functionAddress});
    }
    return symbols;
}

} // namespace

bool isPeImage(const QByteArray &image)
{
    return peHeaderOffset(image) != 0;
}

QList<ImageSection> readImageSections(const QByteArray &image)
{
    QList<ImageSection> sections;
    if (isPeImage(image)) {
        for (const PeSectionEntry &entry : readPeSectionEntries(image))
            sections.append(entry.section);
    } else {
        for (const ElfSectionEntry &entry : readElfSectionEntries(image))
            sections.append(entry.section);
    }
    return sections;
}

QList<ImageSymbol> readExportedSymbols(const QByteArray &image)
{
    return isPeImage(image) ? readPeExports(image) : readElfExports(image);
}

QByteArray metaDataSectionName(const QByteArray &image)
{
    return isPeImage(image) ? QByteArrayLiteral(".qtmetad") : QByteArrayLiteral(".qtmetadata");
}

// Returns every match rather than the first, so that a caller can tell a missing section from a
// duplicated one.
QList<ImageSection> sectionsNamed(const QList<ImageSection> &sections, const QByteArray &name)
{
    QList<ImageSection> found;
    for (const ImageSection &section : sections) {
        if (section.name == name)
            found.append(section);
    }
    return found;
}
