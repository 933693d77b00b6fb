/*
 * Works out which DLL files a Windows program needs by parsing PE images directly from their
 * bytes. The search starts at the program, reads its import table, looks each name up in a list of
 * directories, and queues every file it finds so that its imports are read in turn. Names found
 * nowhere are reported as left to Windows, except Qt's, which stop the search with an error. The
 * default directories leave out the Windows folder, so the system's own DLLs normally fall into
 * that group.
 */
#include "windowsdlls.h"

#include "deployfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QtEndian>

#include <optional>

namespace {

// The fields of the PE format read here, at their offsets.
constexpr qsizetype dosHeaderSize = 0x40;
constexpr qsizetype peOffsetField = 0x3c;
constexpr qsizetype coffHeaderSize = 20;
constexpr qsizetype sectionHeaderSize = 40;
constexpr qsizetype importDescriptorSize = 20;
constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
// Index into the PE data directories, whose entries are 8 bytes each; entry 0 is the export table.
constexpr quint32 importDirectory = 1;
constexpr qsizetype longestDllName = 260;

// The offset is signed and the size is subtracted from, not the offset added to, so an image
// shorter than four bytes gives a negative limit and even offset 0 is refused.
std::optional<quint32> readU32(const QByteArray &image, qsizetype offset)
{
    if (offset < 0 || offset > image.size() - 4)
        return std::nullopt;
    return qFromLittleEndian<quint32>(image.constData() + offset);
}

std::optional<quint16> readU16(const QByteArray &image, qsizetype offset)
{
    if (offset < 0 || offset > image.size() - 2)
        return std::nullopt;
    return qFromLittleEndian<quint16>(image.constData() + offset);
}

struct Section
{
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawSize;
    quint32 rawOffset;
};

// The file offset of an address in the loaded image, when a section holds it in the file.
std::optional<qsizetype> fileOffsetOf(quint32 rva, const QList<Section> &sections, const QByteArray &image)
{
    for (const Section &section : sections) {
        // Widened to 64 bits so that the sum with rawOffset below cannot wrap. With a section at
        // address 0x2000 and file offset 0x600, address 0x2010 is 0x10 within it and maps to
        // 0x610.
        const quint64 start = section.virtualAddress;
        if (rva < start || rva - start >= qMax(section.virtualSize, section.rawSize))
            continue;
        const quint64 within = rva - start;
        // A section can be larger in memory than in the file; the loader fills the rest with
        // zeros, so such an address has no file offset. A returned offset promises one byte inside
        // the image, and callers check the length of what they read there.
        if (within >= section.rawSize || section.rawOffset + within >= quint64(image.size()))
            return std::nullopt;
        return qsizetype(section.rawOffset + within);
    }
    return std::nullopt;
}

// Offset of the PE signature, or nothing unless both the MZ and the PE signatures are there.
std::optional<qsizetype> peHeaderOffset(const QByteArray &image)
{
    if (image.size() < dosHeaderSize || !image.startsWith("MZ"))
        return std::nullopt;
    const std::optional<quint32> offset = readU32(image, peOffsetField);
    // The size check above keeps size() - 4 positive before the cast. The signature needs its
    // explicit length because it contains NUL bytes.
    if (!offset || *offset > quint32(image.size() - 4) || image.mid(*offset, 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    return qsizetype(*offset);
}

// A DLL's file in the directories, searched in order, its name compared without case.
QString findDll(const QString &name, const QStringList &directories, QMap<QString, QStringList> *listings)
{
    for (const QString &directory : directories) {
        // Each directory is listed once and kept in listings, since one search looks up many names
        // in the same directories.
        auto listing = listings->find(directory);
        if (listing == listings->end())
            listing = listings->insert(directory, QDir(directory).entryList(QDir::Files));
        for (const QString &entry : std::as_const(*listing)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return QDir(directory).absoluteFilePath(entry);
        }
    }
    return QString();
}

// For comparing paths only: the lower-cased result may not name the directory on a case-sensitive
// file system.
QString normalisedDirectory(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

} // namespace

bool isWindowsImage(const QByteArray &image)
{
    return peHeaderOffset(image).has_value();
}

// Fills names with the DLLs in the import table, in table order and as spelt there. An image
// without imports succeeds with an empty list; on failure names is left empty too, as the list is
// handed over only at the closing descriptor.
bool readImportedDlls(const QByteArray &image, QStringList *names, QString *error)
{
    names->clear();
    const std::optional<qsizetype> pe = peHeaderOffset(image);
    if (!pe) {
        *error = QStringLiteral("it is no Windows image");
        return false;
    }
    const qsizetype coff = *pe + 4;
    const std::optional<quint16> sectionCount = readU16(image, coff + 2);
    const std::optional<quint16> optionalHeaderSize = readU16(image, coff + 16);
    const qsizetype optionalHeader = coff + coffHeaderSize;
    const std::optional<quint16> magic = readU16(image, optionalHeader);
    if (!sectionCount || !optionalHeaderSize || !magic || (*magic != pe32Magic && *magic != pe32PlusMagic)) {
        *error = QStringLiteral("its PE headers are cut off or of an unknown kind");
        return false;
    }
    // The directory count sits at a different place in the two formats because PE32+ has wider
    // address fields. For a PE32+ optional header at 0x98 the count is at 0x104, the directories
    // start at 0x108 and the import entry is at 0x110.
    const qsizetype directoryCountAt = optionalHeader + (*magic == pe32Magic ? 92 : 108);
    const std::optional<quint32> directoryCount = readU32(image, directoryCountAt);
    const qsizetype directories = directoryCountAt + 4;
    if (!directoryCount) {
        *error = QStringLiteral("its PE headers are cut off");
        return false;
    }
    // A count of 0 or 1 means there is no import entry, which is valid.
    if (*directoryCount <= importDirectory)
        return true;
    // The import entry must end within the declared optional header, or section table bytes would
    // be read as a directory. PE32+ needs at least 112 + 16 = 128 bytes.
    if (directories + 8 * qsizetype(importDirectory + 1) > optionalHeader + *optionalHeaderSize) {
        *error = QStringLiteral("its PE headers are cut off");
        return false;
    }
    const std::optional<quint32> importRva = readU32(image, directories + 8 * importDirectory);
    if (!importRva || *importRva == 0)
        return true;

    QList<Section> sections;
    // The section table follows the optional header at its declared size, not at a fixed one.
    const qsizetype sectionTable = optionalHeader + *optionalHeaderSize;
    for (qsizetype i = 0; i < *sectionCount; ++i) {
        const qsizetype at = sectionTable + i * sectionHeaderSize;
        const std::optional<quint32> virtualSize = readU32(image, at + 8);
        const std::optional<quint32> virtualAddress = readU32(image, at + 12);
        const std::optional<quint32> rawSize = readU32(image, at + 16);
        const std::optional<quint32> rawOffset = readU32(image, at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) {
            *error = QStringLiteral("its section table is cut off");
            return false;
        }
        sections.append({*virtualAddress, *virtualSize, *rawSize, *rawOffset});
    }

    QStringList found;
    // The table carries no count that is used here: the loop ends at the zero descriptor, or with
    // an error once an address no longer maps into the file. Each address is mapped afresh.
    for (quint32 rva = *importRva;; rva += importDescriptorSize) {
        const std::optional<qsizetype> descriptor = fileOffsetOf(rva, sections, image);
        const std::optional<quint32> nameRva = descriptor ? readU32(image, *descriptor + 12) : std::nullopt;
        const std::optional<quint32> lookupRva = descriptor ? readU32(image, *descriptor) : std::nullopt;
        const std::optional<quint32> addressRva = descriptor ? readU32(image, *descriptor + 16) : std::nullopt;
        if (!nameRva || !lookupRva || !addressRva) {
            *error = QStringLiteral("its import directory lies outside the file");
            return false;
        }
        // The directory ends with a descriptor of zeros.
        if (*nameRva == 0 && *lookupRva == 0 && *addressRva == 0) {
            *names = found;
            return true;
        }
        const std::optional<qsizetype> nameAt = fileOffsetOf(*nameRva, sections, image);
        const qsizetype end = nameAt ? image.indexOf('\0', *nameAt) : -1;
        // Refuses a name with no terminating NUL, an empty one, and one longer than the limit.
        if (end < 0 || end == *nameAt || end - *nameAt > longestDllName) {
            *error = QStringLiteral("an import's DLL name lies outside the file or is no name");
            return false;
        }
        found.append(QString::fromLatin1(image.constData() + *nameAt, end - *nameAt));
    }
}

// Breadth-first search from program, which is not itself added to the results. It appends to dlls
// without clearing it, and after a failure dlls may hold part of the result.
bool findImportedDlls(const QString &program, const QStringList &directories, WindowsDlls *dlls,
                      QString *error)
{
    // A map and a list: Qt 6.4's QHash and QSet set off a false -Walloc-size-larger-than
    // warning under LTO.
    QMap<QString, QStringList> listings;
    // Lower-cased names already handled, found or not. This keeps results free of repeats and ends
    // the search when DLLs import each other.
    QStringList met;
    // Each entry: a file whose imports are still to be read.
    QStringList toRead{program};
    while (!toRead.isEmpty()) {
        const QString file = toRead.takeFirst();
        QByteArray image;
        QStringList imports;
        QString why;
        if (!readWholeFile(file, &image, error))
            return false;
        if (!readImportedDlls(image, &imports, &why)) {
            *error = QStringLiteral("cannot read the imports of %1: %2").arg(file, why);
            return false;
        }
        for (const QString &name : std::as_const(imports)) {
            if (met.contains(name.toLower()))
                continue;
            met.append(name.toLower());
            const QString found = findDll(name, directories, &listings);
            if (!found.isEmpty()) {
                dlls->found.append(found);
                toRead.append(found);
            } else if (name.startsWith(QLatin1String("Qt"), Qt::CaseInsensitive)) {
                *error = QStringLiteral("%1, which %2 imports, is in none of the DLL directories (%3); "
                                        "name the directory of Qt's DLLs with --dll-path")
                                 .arg(name, QFileInfo(file).fileName(),
                                      QDir::toNativeSeparators(directories.join(QLatin1String(", "))));
                return false;
            } else {
                // Not an error: the name is recorded for the caller, and its own imports are not
                // followed.
                dlls->leftToWindows.append(name);
            }
        }
    }
    return true;
}

// The launcher's own directory comes first, so a DLL beside it wins over one of the same name on
// PATH; the PATH entries follow in their order.
QStringList defaultDllDirectories(const QString &launcher)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString windowsDirectory = environment.value(QStringLiteral("SystemRoot"));
    if (windowsDirectory.isEmpty())
        windowsDirectory = environment.value(QStringLiteral("windir"));
    const QString excluded = windowsDirectory.isEmpty() ? QString() : normalisedDirectory(windowsDirectory);

    QStringList directories{QFileInfo(launcher).absolutePath()};
    for (const QString &entry : environment.value(QStringLiteral("PATH")).split(QDir::listSeparator())) {
        // Also drops the empty entries that a doubled or trailing separator leaves in PATH.
        if (!QDir::isAbsolutePath(entry))
            continue;
        const QString normalised = normalisedDirectory(entry);
        // The added slash limits the match to whole path components: with C:\Windows excluded,
        // C:\Windows\System32 is skipped but C:\WindowsTools is kept.
        if (!excluded.isEmpty() && (normalised == excluded || normalised.startsWith(excluded + QLatin1Char('/'))))
            continue;
        if (!directories.contains(QDir::cleanPath(entry)))
            directories.append(QDir::cleanPath(entry));
    }
    return directories;
}
