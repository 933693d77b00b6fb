/*
 * Judges from its headers whether a library file is complete and which processor it is for,
 * without loading it. readLibraryImage maps the file, inspectLibraryImage picks the ELF or PE
 * reader by the first bytes, and the reader checks that the header, the table and each entry's
 * bytes lie within the file. isForAnotherProcessor then compares the result with ownLibraryImage.
 * A file that cannot be judged gives a default LibraryImage, which is not an error.
 */
#include "libraryimage.h"

#include "platform.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

// The processors a launcher is built for, with their machine numbers in both formats.
struct Machine
{
    QLatin1String name;
    quint16 elf;
    quint16 pe;
};
// ownMachine picks its entry by index, so the order here must match the branches below.
constexpr Machine machines[] = {
    { QLatin1String("x64"), 62, 0x8664 },
    { QLatin1String("ARM64"), 183, 0xaa64 },
    { QLatin1String("x86"), 3, 0x14c },
};

// The processor this launcher runs on; one not listed leaves judging a library to the loader.
#if defined(Q_PROCESSOR_X86_64)
constexpr Machine ownMachine = machines[0];
#elif defined(Q_PROCESSOR_ARM_64)
constexpr Machine ownMachine = machines[1];
#elif defined(Q_PROCESSOR_X86_32)
constexpr Machine ownMachine = machines[2];
#else
// Machine number 0 makes isForAnotherProcessor answer false for every image.
constexpr Machine ownMachine = { QLatin1String(), 0, 0 };
#endif

quint16 machineNumber(const Machine &machine, LibraryImage::Format format)
{
    return format == LibraryImage::Pe ? machine.pe : machine.elf;
}

bool holds(QByteArrayView file, quint64 offset, quint64 length)
{
    const quint64 size = quint64(file.size());
    // Subtracting avoids the overflow that offset + length could have with values from a damaged
    // file. With size 100 and offset 90, a length of 20 fails because only 10 bytes remain.
    return offset <= size && length <= size - offset;
}

// A field at an offset, read only where the file holds all of it.
template <typename T>
std::optional<T> field(QByteArrayView file, quint64 offset, bool bigEndian = false)
{
    if (!holds(file, offset, sizeof(T)))
        return std::nullopt;
    const char *at = file.data() + offset;
    return bigEndian ? qFromBigEndian<T>(at) : qFromLittleEndian<T>(at);
}

LibraryImage cutShort(LibraryImage::Format format, quint16 machine = 0)
{
    return { format, machine, true };
}

// The loader maps each segment's bytes from the file: all of them must lie in it.
LibraryImage inspectElf(QByteArrayView file)
{
    static constexpr int classOffset = 4, dataOffset = 5;
    if (file.size() <= dataOffset)
        return cutShort(LibraryImage::Elf);
    // Class 1 is 32-bit and 2 is 64-bit; the field offsets and sizes below depend on it.
    if (file[classOffset] != 1 && file[classOffset] != 2)
        return {};
    const bool wide = file[classOffset] == 2;
    const bool big = file[dataOffset] == 2;

    const std::optional<quint16> machine = field<quint16>(file, 18, big);
    // Once the whole header is known to be there, the fields read below can be dereferenced
    // unchecked. The machine number is kept if the file ends after it.
    if (!machine || !holds(file, 0, wide ? 64 : 52))
        return cutShort(LibraryImage::Elf, machine.value_or(0));
    const quint64 table = wide ? *field<quint64>(file, 32, big) : *field<quint32>(file, 28, big);
    const quint16 entrySize = *field<quint16>(file, wide ? 54 : 42, big);
    const quint16 entryCount = *field<quint16>(file, wide ? 56 : 44, big);
    // An entry shorter than a program header would let the reads in the loop leave the checked
    // table. The file is then not called cut short, and its machine is still reported.
    if (entrySize < (wide ? 56 : 32))
        return { LibraryImage::Elf, *machine, false };
    // A table at 64 with 9 entries of 56 bytes needs a file of at least 568 bytes.
    if (!holds(file, table, quint64(entryCount) * entrySize))
        return cutShort(LibraryImage::Elf, *machine);

    for (quint16 i = 0; i < entryCount; ++i) {
        const quint64 entry = table + quint64(i) * entrySize;
        const quint64 offset = wide ? *field<quint64>(file, entry + 8, big)
                                    : *field<quint32>(file, entry + 4, big);
        const quint64 length = wide ? *field<quint64>(file, entry + 32, big)
                                    : *field<quint32>(file, entry + 16, big);
        // A segment without file bytes may state any offset.
        if (length != 0 && !holds(file, offset, length))
            return cutShort(LibraryImage::Elf, *machine);
    }
    return { LibraryImage::Elf, *machine, false };
}

// The loader maps each section's raw data from the file: all of them must lie in it.
LibraryImage inspectPe(QByteArrayView file)
{
    const std::optional<quint32> peHeader = field<quint32>(file, 0x3c);
    // A missing header offset and an offset beyond the end both leave the signature empty, so both
    // count as cut short.
    const std::optional<quint32> signature = peHeader ? field<quint32>(file, *peHeader) : std::nullopt;
    if (!signature)
        return cutShort(LibraryImage::Pe);
    if (*signature != 0x00004550) // "PE\0\0"
        return {};

    // Widened to 64 bits so that a header offset near the 32-bit limit does not wrap.
    const quint64 fileHeader = quint64(*peHeader) + 4;
    const std::optional<quint16> machine = field<quint16>(file, fileHeader);
    if (!machine || !holds(file, fileHeader, 20))
        return cutShort(LibraryImage::Pe, machine.value_or(0));
    const quint16 sectionCount = *field<quint16>(file, fileHeader + 2);
    const quint16 optionalHeaderSize = *field<quint16>(file, fileHeader + 16);

    static constexpr quint64 sectionHeaderSize = 40;
    // The section table follows the optional header, whose size varies: with fileHeader at 260 and
    // 240 optional bytes it starts at 520.
    const quint64 table = fileHeader + 20 + optionalHeaderSize;
    if (!holds(file, table, sectionCount * sectionHeaderSize))
        return cutShort(LibraryImage::Pe, *machine);
    for (quint16 i = 0; i < sectionCount; ++i) {
        const quint64 section = table + i * sectionHeaderSize;
        const quint32 length = *field<quint32>(file, section + 16);
        const quint32 offset = *field<quint32>(file, section + 20);
        // Sections with no raw data occupy nothing in the file, so their offset is ignored.
        if (length != 0 && !holds(file, offset, length))
            return cutShort(LibraryImage::Pe, *machine);
    }
    return { LibraryImage::Pe, *machine, false };
}

} // namespace

LibraryImage inspectLibraryImage(QByteArrayView file)
{
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape.
    if (file.startsWith("\x7f" "ELF"))
        return inspectElf(file);
    if (file.startsWith("MZ"))
        return inspectPe(file);
    return {};
}

LibraryImage readLibraryImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    // Mapped, not read: only the pages that hold the headers are touched.
    uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    // The image holds plain values and no pointer into the mapping, so it outlives the unmap.
    const LibraryImage image = inspectLibraryImage(
            QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()));
    file.unmap(mapped);
    return image;
}

LibraryImage ownLibraryImage()
{
    const LibraryImage::Format format = usesPeImages ? LibraryImage::Pe : LibraryImage::Elf;
    return { format, machineNumber(ownMachine, format), false };
}

bool isForAnotherProcessor(const LibraryImage &image)
{
    const LibraryImage own = ownLibraryImage();
    // Machine numbers compare only within one format, so a file of the other format is not
    // reported here.
    return image.format == own.format && own.machine != 0 && image.machine != own.machine;
}

QString machineName(const LibraryImage &image)
{
    for (const Machine &machine : machines) {
        if (image.format != LibraryImage::Unrecognised
            && machineNumber(machine, image.format) == image.machine)
            return machine.name;
    }
    // A number not in the table is shown as at least four hex digits, 8 as 0x0008.
    return QStringLiteral("machine type 0x%1").arg(image.machine, 4, 16, QLatin1Char('0'));
}
