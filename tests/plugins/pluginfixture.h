#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The two plug-in libraries as built, by absolute path: Qt's loader searches its library
// paths, not the working directory, for a relative one.
QString builtArcbridgePath();
QString builtKorvanePluginPath();

// The suffix of a library file that Qt's loader takes for a plug-in on this system.
QString pluginFileSuffix();

// The file's contents, or an empty array with a test failure message.
QByteArray readBuiltFile(const QString &path);

// The few facts of a built library that the tests check, read by hand from its ELF (64-bit,
// little-endian) or PE (PE32+) image, so that nothing in a test depends on the tools that
// built it.
struct ImageSection
{
    QByteArray name;
    quint64 address = 0;    // ELF: the virtual address; PE: relative to the image base
    quint64 offset = 0;
    quint64 size = 0;       // PE: the virtual size, without the padding to the file alignment
    quint64 alignment = 0;  // ELF only
    quint64 flags = 0;      // ELF: sh_flags; PE: the characteristics
    quint32 elfType = 0;
    bool writable = false;
    bool executable = false;
};

constexpr quint32 elfSectionProgramBits = 1;
constexpr quint64 elfSectionAllocated = 0x2;
// Initialised data, readable and shared: what Qt's loader takes for a metadata section.
constexpr quint64 peMetaDataCharacteristics = 0x50000040;

struct ImageSymbol
{
    QByteArray name;
    quint64 address = 0;    // as ImageSection::address
};

bool isPeImage(const QByteArray &image);

// Both return an empty list for an image they cannot read.
QList<ImageSection> readImageSections(const QByteArray &image);
// The symbols the library exports, in table order.
QList<ImageSymbol> readExportedSymbols(const QByteArray &image);

// The name of the plug-in metadata section as the image's section header holds it: a PE
// section header keeps only the first eight characters.
QByteArray metaDataSectionName(const QByteArray &image);

// The sections of that name, in header order.
QList<ImageSection> sectionsNamed(const QList<ImageSection> &sections, const QByteArray &name);
