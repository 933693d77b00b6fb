#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What korvane-deploy reads of an executable image: a Windows program or DLL (a PE image) for
// stamp, package and plugin, an ELF library for plugin. Every field is bounds-checked: an image
// cut off or made up reads as no image, never past its end.

// The headers of a PE image that locate the rest.
struct PeHeaders
{
    quint64 coffHeader = 0;        // the file offset of the COFF header, after "PE\0\0"
    quint16 sectionCount = 0;
    quint64 optionalHeader = 0;    // its file offset; a DLL may have none (a size of 0)
    quint16 optionalHeaderSize = 0;
};

// The headers, when the image starts with the DOS header "MZ" that points at "PE\0\0" and a
// COFF header; otherwise none, with *reason (one phrase such as "it is no Windows image") when
// asked for.
std::optional<PeHeaders> readPeHeaders(const QByteArray &image, QString *reason = nullptr);

// Whether the image is a Windows program or DLL: readPeHeaders reads it.
bool isPeImage(const QByteArray &image);

// Where the optional header's data directory entries lie, and how many it counts; none, with
// *reason, when it is no optional header of PE32 or PE32+.
struct DataDirectories
{
    quint64 entries = 0;   // the file offset of entry 0
    quint32 count = 0;
};
std::optional<DataDirectories> readDataDirectories(const QByteArray &image, const PeHeaders &headers,
                                                   QString *reason = nullptr);

// Entry `index` of the data directories, when the optional header has it.
struct DataDirectory
{
    quint32 address = 0;
    quint32 size = 0;
};
std::optional<DataDirectory> readDataDirectory(const QByteArray &image, const PeHeaders &headers, quint32 index);

struct PeSection
{
    QByteArray name;               // the header's eight bytes, zero-padded
    quint32 virtualSize = 0;
    quint32 virtualAddress = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

// The section table; none when it is cut off.
std::optional<QList<PeSection>> readPeSections(const QByteArray &image, const PeHeaders &headers);

// The file offset of an address in the loaded image, when a section holds it in the file.
std::optional<quint64> fileOffsetOf(quint32 address, const QList<PeSection> &sections, const QByteArray &image);

// The names in the image's import directory, in the order given. False, with *error and no
// names, for an image that is no PE image or whose import directory lies outside it.
bool readImportedDlls(const QByteArray &image, QStringList *names, QString *error);

// Whether the image carries an Authenticode signature: its security directory (data directory
// entry 4 of the optional header) is not empty. Stamping changes the image, so a signature
// made before it no longer matches.
bool carriesSignature(const QByteArray &image);

// Points the COFF header of an updated image at its symbol table again. The system's resource
// updater moves what follows the sections (the symbol and string tables of a mingw build, which
// run to the end of the file) when the resources grow, and leaves the pointer to them as it was;
// tools that read the section names from there then take the image for a broken one. Changes
// nothing unless the updated image ends with the original's tables.
void repointSymbolTable(const QByteArray &original, QByteArray *updated);

// Where a section's contents lie in the file.
struct SectionRange
{
    qsizetype offset = 0;
    qsizetype size = 0;
};

// The file ranges of the ELF sections of that name, 32 or 64 bits, either byte order; none
// when the image is no ELF file, or one whose section headers or those sections lie outside it.
std::optional<QList<SectionRange>> findElfSections(const QByteArray &image, const QByteArray &name);

// The file ranges of the PE sections whose header holds that name: a header holds eight bytes
// of a longer name. None when the image is no PE image or those sections lie outside it.
std::optional<QList<SectionRange>> findPeSections(const QByteArray &image, const QByteArray &name);

// The processor an image is built for, from its headers: the PE file header's Machine, or the
// ELF header's e_machine. An installer is for the processor of the program it installs.
struct ImageMachine
{
    enum Format { Unrecognised, Elf, Pe };
    Format format = Unrecognised;
    quint16 machine = 0;
};
ImageMachine readImageMachine(const QByteArray &image);

// "x64", "ARM64", "x86", or the machine's number for any other.
QString machineName(const ImageMachine &image);
