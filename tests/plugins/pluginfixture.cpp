#include "pluginfixture.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

QString builtArcbridgePath()
{
    return QStringLiteral(KORVANE_ARCBRIDGE_PATH);
}

QString builtKorvanePluginPath()
{
    return QStringLiteral(KORVANE_KORVANEPLUGIN_PATH);
}

QByteArray readBuiltFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("cannot read %1: %2").arg(path, file.errorString())),
                     __FILE__, __LINE__);
        return {};
    }
    return file.readAll();
}

namespace {

// ELF64 header and table entry offsets, fixed by the format.
constexpr qsizetype sectionTableOffsetField = 0x28;
constexpr qsizetype sectionEntrySizeField = 0x3a;
constexpr qsizetype sectionCountField = 0x3c;
constexpr qsizetype sectionNamesIndexField = 0x3e;
constexpr qsizetype sectionEntrySize = 64;
constexpr qsizetype symbolEntrySize = 24;
constexpr quint32 dynamicSymbolTableType = 11;

template <typename T>
bool readField(const QByteArray &image, quint64 offset, T *value)
{
    if (offset > quint64(image.size()) || quint64(image.size()) - offset < sizeof(T))
        return false;
    *value = qFromLittleEndian<T>(image.constData() + offset);
    return true;
}

QByteArray readName(const QByteArray &image, quint64 tableOffset, quint64 tableSize, quint32 at)
{
    if (at >= tableSize || tableOffset + tableSize > quint64(image.size()))
        return {};
    const char *start = image.constData() + tableOffset + at;
    return QByteArray(start, qstrnlen(start, uint(tableSize - at)));
}

struct RawSection
{
    quint32 nameOffset = 0;
    quint32 link = 0;
    ElfSection section;
};

QList<RawSection> readRawSections(const QByteArray &image)
{
    if (!image.startsWith("\x7f" "ELF") || image.size() < 64 || image.at(4) != 2 || image.at(5) != 1)
        return {};
    quint64 tableOffset = 0;
    quint16 entrySize = 0, count = 0;
    if (!readField(image, sectionTableOffsetField, &tableOffset)
        || !readField(image, sectionEntrySizeField, &entrySize)
        || !readField(image, sectionCountField, &count) || entrySize != sectionEntrySize)
        return {};
    QList<RawSection> sections;
    for (quint16 i = 0; i < count; ++i) {
        const quint64 at = tableOffset + quint64(i) * sectionEntrySize;
        RawSection raw;
        if (!readField(image, at, &raw.nameOffset) || !readField(image, at + 4, &raw.section.type)
            || !readField(image, at + 8, &raw.section.flags)
            || !readField(image, at + 16, &raw.section.address)
            || !readField(image, at + 24, &raw.section.offset)
            || !readField(image, at + 32, &raw.section.size)
            || !readField(image, at + 40, &raw.link)
            || !readField(image, at + 48, &raw.section.alignment))
            return {};
        sections.append(raw);
    }
    return sections;
}

} // namespace

QList<ElfSection> readElfSections(const QByteArray &image)
{
    const QList<RawSection> raw = readRawSections(image);
    quint16 namesIndex = 0;
    if (raw.isEmpty() || !readField(image, sectionNamesIndexField, &namesIndex) || namesIndex >= raw.size())
        return {};
    const ElfSection &names = raw.at(namesIndex).section;
    QList<ElfSection> sections;
    for (const RawSection &entry : raw) {
        ElfSection section = entry.section;
        section.name = readName(image, names.offset, names.size, entry.nameOffset);
        sections.append(section);
    }
    return sections;
}

QList<ElfSymbol> readDefinedDynamicSymbols(const QByteArray &image)
{
    const QList<RawSection> raw = readRawSections(image);
    QList<ElfSymbol> symbols;
    for (const RawSection &entry : raw) {
        if (entry.section.type != dynamicSymbolTableType || entry.link >= quint32(raw.size()))
            continue;
        const ElfSection &names = raw.at(entry.link).section;
        for (quint64 at = entry.section.offset; at + symbolEntrySize <= entry.section.offset + entry.section.size;
             at += symbolEntrySize) {
            quint32 nameOffset = 0;
            quint16 sectionIndex = 0;
            ElfSymbol symbol;
            if (!readField(image, at, &nameOffset) || !readField(image, at + 6, &sectionIndex)
                || !readField(image, at + 8, &symbol.value))
                return {};
            if (sectionIndex == 0) // undefined: imported, not exported
                continue;
            symbol.name = readName(image, names.offset, names.size, nameOffset);
            symbols.append(symbol);
        }
    }
    return symbols;
}

QList<ElfSection> sectionsNamed(const QList<ElfSection> &sections, const QByteArray &name)
{
    QList<ElfSection> found;
    for (const ElfSection &section : sections) {
        if (section.name == name)
            found.append(section);
    }
    return found;
}
