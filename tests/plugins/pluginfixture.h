#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// The two plug-in libraries as built, by absolute path: Qt's loader searches its library
// paths, not the working directory, for a relative one.
QString builtArcbridgePath();
QString builtKorvanePluginPath();

// The file's contents, or an empty array with a test failure message.
QByteArray readBuiltFile(const QString &path);

// The few ELF facts the tests check, read from a 64-bit little-endian image by hand so that
// nothing in the test depends on the tools that built it.
struct ElfSection
{
    QByteArray name;
    quint32 type = 0;
    quint64 flags = 0;
    quint64 address = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint64 alignment = 0;
};

constexpr quint32 elfSectionProgramBits = 1;
constexpr quint64 elfSectionWritable = 0x1;
constexpr quint64 elfSectionAllocated = 0x2;
constexpr quint64 elfSectionExecutable = 0x4;

struct ElfSymbol
{
    QByteArray name;
    quint64 value = 0;
};

// Both return an empty list for an image they cannot read.
QList<ElfSection> readElfSections(const QByteArray &image);
// The symbols the dynamic symbol table defines (exports), in table order.
QList<ElfSymbol> readDefinedDynamicSymbols(const QByteArray &image);

// The sections of that name, in header order.
QList<ElfSection> sectionsNamed(const QList<ElfSection> &sections, const QByteArray &name);
