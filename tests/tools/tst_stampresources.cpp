// korvane-deploy stamp with what Explorer shows of a Windows program: its icon and version
// information, read back through the Windows loader and version API from the program written;
// the icon files and flags it refuses; and a launcher that carries a signature, which it refuses
// everywhere. Only Windows writes a program's resources: elsewhere stamp says so.
#include "deployfixture.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Written low byte first whatever the host's order, since the icon and PE layouts built here are
// little-endian: 0x8664 becomes the bytes 64 86.
void appendWord(QByteArray &bytes, quint16 value)
{
    char field[2];
    qToLittleEndian(value, field);
    bytes.append(field, 2);
}

void appendDword(QByteArray &bytes, quint32 value)
{
    char field[4];
    qToLittleEndian(value, field);
    bytes.append(field, 4);
}

// The checksum that PNG chunks carry, worked out bit by bit without a table. The register starts
// with all bits set and is inverted at the end, so empty input gives 0.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // The subtraction turns the lowest bit into a mask: 0u - 1 is all ones and applies the
        // polynomial, 0u - 0 is zero and leaves only the shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG numbers are big-endian, unlike those of the icon file around them. The length counts the
// data alone, so the empty IEND chunk has length 0 and takes 12 bytes.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    // The checksum covers the type and the data but not the length; a reader would reject the
    // chunk otherwise.
    char crc[4];
    qToBigEndian(crc32(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A square PNG image of one colour, 8-bit RGBA, as icon files hold their large images.
QByteArray pngImage(int size)
{
    QByteArray header;
    char dimension[4];
    qToBigEndian(quint32(size), dimension);
    header += QByteArray(dimension, 4) + QByteArray(dimension, 4);
    // Bit depth 8, colour type 6 (RGBA), then the only standard compression and filter methods and
    // no interlacing. With the two dimensions this makes the 13 bytes that IHDR must have.
    header += QByteArray::fromHex("0806000000");
    // Each row starts with its filter byte, 0 for unfiltered, before the pixels: a row of a 32
    // pixel image takes 1 + 32 * 4 = 129 bytes.
    QByteArray rows;
    for (int y = 0; y < size; ++y)
        rows += '\0' + QByteArray::fromHex("2060c0ff").repeated(size);
    // qCompress puts the length before the zlib stream that PNG takes.
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header)
            + pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", QByteArray());
}

// A square device-independent bitmap of one colour, 32 bits per pixel, as icon files hold their
// small images: the BITMAPINFOHEADER (with the height of colour and mask together), the
// colours, the transparency mask.
QByteArray bitmapImage(int size)
{
    QByteArray image;
    // The header gives its own length first. The fields below add up to it: three of 4 bytes, two
    // of 2 and six of 4 make 40.
    appendDword(image, 40);
    appendDword(image, quint32(size));
    // Twice the height, because the mask counts as a second picture below the colours: a 16 pixel
    // icon says 32 here.
    appendDword(image, quint32(2 * size));
    appendWord(image, 1);
    appendWord(image, 32);
    // Zero in all six remaining fields means uncompressed pixels, no stated size or resolution,
    // and no palette.
    for (int field = 0; field < 6; ++field)
        appendDword(image, 0);
    // Bitmaps store blue first, so this is the colour of pngImage with red and blue exchanged: 20
    // 60 c0 there, c0 60 20 here.
    image += QByteArray::fromHex("c06020ff").repeated(size * size);
    // The mask has one bit per pixel, with each row padded to 4 bytes. Size 16 needs 4 bytes a row
    // and 64 in all; size 48 needs 8 a row and 384 in all. Zero bits leave every pixel visible.
    image += QByteArray(((size + 31) / 32) * 4 * size, '\0');
    return image;
}

// One image for iconFile. The data goes into the file unchecked, which lets a test put in
// something that is no icon image.
struct IconImage
{
    // Side length in pixels, not the number of bytes in the data.
    int size;
    QByteArray data;
};

// An .ico file: header, one 16-byte entry per image, the images.
QByteArray iconFile(const QList<IconImage> &images)
{
    QByteArray file;
    appendWord(file, 0);
    appendWord(file, 1);
    appendWord(file, quint16(images.size()));
    // Offsets count from the start of the file, so the first image follows the 6-byte header and
    // all entries: at 38 when there are two images.
    quint32 offset = quint32(6 + 16 * images.size());
    for (const IconImage &image : images) {
        // Width, then height, in one byte each. 256 does not fit and is written as 0, which the
        // format reads as 256.
        file += char(image.size % 256);
        file += char(image.size % 256);
        // The number of palette colours, 0 for an image without a palette, and then the reserved
        // byte.
        file += '\0';
        file += '\0';
        // Colour planes and bits per pixel, given as 1 and 32 for PNG images too.
        appendWord(file, 1);
        appendWord(file, 32);
        appendDword(file, quint32(image.data.size()));
        appendDword(file, offset);
        offset += quint32(image.data.size());
    }
    // The images must follow in the order of their entries and without gaps, as the offsets above
    // were summed that way.
    for (const IconImage &image : images)
        file += image.data;
    return file;
}

// The headers of a PE image without sections, then a launcher's parameter block: what stamp
// reads of a Windows launcher, here on every system. The security directory, entry 4 of the
// optional header's data directory, points at a signature when `signedImage` is set. A count of
// sections above 0 claims a section table that the image does not hold.
QByteArray peImageWithBlock(bool pe32Plus, bool signedImage, quint16 sections = 0)
{
    QByteArray image(0x40, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The field at 0x3c of the DOS header holds the offset of the PE signature, which comes right
    // after this 0x40-byte header.
    qToLittleEndian(quint32(0x40), image.data() + 0x3c);
    image += QByteArray("PE\0\0", 4);
    // The fixed fields and then 16 directory entries of 8 bytes: 112 + 128 = 240 for PE32+, 96 +
    // 128 = 224 for PE32.
    const quint16 optionalHeaderSize = pe32Plus ? 240 : 224;
    appendWord(image, pe32Plus ? 0x8664 : 0x14c);
    appendWord(image, sections);
    appendDword(image, 0);                   // time stamp
    appendDword(image, 0);                   // symbol table
    appendDword(image, 0);                   // symbols
    appendWord(image, optionalHeaderSize);
    appendWord(image, 0x22);                 // executable, large addresses
    const qsizetype optionalHeader = image.size();
    image += QByteArray(optionalHeaderSize, '\0');
    // The magic number tells a reader which of the two layouts follows, and so where the data
    // directory begins.
    qToLittleEndian(quint16(pe32Plus ? 0x20b : 0x10b), image.data() + optionalHeader);
    const qsizetype directories = optionalHeader + (pe32Plus ? 112 : 96);
    // The number of directory entries stands in the 4 bytes just before the first one. A reader
    // that honours it would ignore entry 4 if this stayed 0.
    qToLittleEndian(quint32(16), image.data() + directories - 4);
    if (signedImage) {
        // Entry 4 starts 32 bytes into the directory, with the offset first and the size after it.
        // Only the entry is written; no signature data is added to the image.
        qToLittleEndian(quint32(0x400), image.data() + directories + 4 * 8);
        qToLittleEndian(quint32(0x300), image.data() + directories + 4 * 8 + 4);
    }
    QByteArray block = parameterBlockMarker();
    // Zeros fill the block up to its full size, with the marker counted in it, so the marker must
    // not be longer than parameterBlockSize.
    block += QByteArray(parameterBlockSize - block.size(), '\0');
    return image + block;
}

// The fields of an identity that stamp writes, with every flag given.
QStringList everyIdentityFlag(const QString &icon)
{
    return { u"--icon"_s, icon, u"--app-version"_s, u"2.5.1.7"_s, u"--name"_s,
             u"D\u00e9mo \u65e5\u672c"_s, u"--vendor"_s, u"Example Ltd"_s, u"--description"_s,
             u"The demo application"_s, u"--copyright"_s, u"\u00a9 2025 Example Ltd"_s };
}

} // namespace

#ifdef Q_OS_WIN
namespace {

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The RT_GROUP_ICON resource that the icon file's images make, as RT_ICON 1 to n.
QByteArray iconGroup(const QByteArray &file)
{
    // The image count is the third word of the header, which the group resource shares with the
    // file.
    const quint16 count = qFromLittleEndian<quint16>(file.constData() + 4);
    QByteArray group = file.left(6);
    for (quint16 index = 0; index < count; ++index) {
        // A file entry ends in a 4-byte offset, a group entry in a 2-byte resource number. The 12
        // bytes before that are the same, so entries shrink from 16 to 14 bytes and three images
        // give 6 + 3 * 14 = 48.
        group += file.mid(6 + 16 * index, 12);
        appendWord(group, quint16(index + 1));
    }
    return group;
}

// A resource of the program, read through the loader.
QByteArray programResource(const QString &program, const wchar_t *type, int id)
{
    // Mapped as data, so none of the program's code runs and its imports are not loaded.
    HMODULE image = LoadLibraryExW(reinterpret_cast<const wchar_t *>(program.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return QByteArray();
    // Resource pointers are valid only while the module is loaded. The returned array copies the
    // bytes before this guard runs at the end of the scope.
    const auto unload = qScopeGuard([image] { FreeLibrary(image); });
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(id), type);
    HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    if (!loaded)
        return QByteArray();
    return QByteArray(static_cast<const char *>(LockResource(loaded)),
                      qsizetype(SizeofResource(image, resource)));
}

// The version in the binary header of the version information, which is stored apart from the
// FileVersion string and can differ from it. Empty when that header is absent or too short.
QString fixedFileVersion(QByteArray &info)
{
    const QByteArray fixed = versionValue(info, u"\\"_s);
    if (fixed.size() < qsizetype(sizeof(VS_FIXEDFILEINFO)))
        return QString();
    VS_FIXEDFILEINFO fields;
    // Copied out because the bytes of the array need not be aligned for the structure.
    std::memcpy(&fields, fixed.constData(), sizeof fields);
    return u"%1.%2.%3.%4"_s.arg(HIWORD(fields.dwFileVersionMS)).arg(LOWORD(fields.dwFileVersionMS))
            .arg(HIWORD(fields.dwFileVersionLS)).arg(LOWORD(fields.dwFileVersionLS));
}

// The COFF symbol and string tables run to the end of a mingw image; what the header points at.
QByteArray symbolTables(const QByteArray &image)
{
    // The pointer to the symbol table lies 12 bytes after the PE signature: 4 for the signature
    // itself and 8 into the file header. The result is the contents and not the offset, so two
    // images compare equal even if the tables have moved.
    const quint32 peHeader = qFromLittleEndian<quint32>(image.constData() + 0x3c);
    const quint32 pointer = qFromLittleEndian<quint32>(image.constData() + peHeader + 12);
    return pointer == 0 ? QByteArray() : image.mid(pointer);
}

QString consoleLauncherPath()
{
    return QStringLiteral(KORVANE_CONSOLE_LAUNCHER_PATH);
}

} // namespace
#endif

// Each test runs stamp on files in a directory of its own and checks the error text, the exit code
// and what was written. The tests that read resources back exist only on Windows, where the API
// for it is.
class StampResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusesBadIcon_data();
    void refusesBadIcon();
    void refusesBadVersionFields_data();
    void refusesBadVersionFields();
    void refusesVersionFieldsTooLong();
    void refusesSignedLauncher_data();
    void refusesSignedLauncher();
    void identityNeedsAWindowsProgram_data();
    void identityNeedsAWindowsProgram();
#ifdef Q_OS_WIN
    void writesIconAndVersion_data();
    void writesIconAndVersion();
    void versionFieldsDefault_data();
    void versionFieldsDefault();
    void failedUpdateLeavesNothing();
#endif

private:
    // Replaced before every test and every data row, which also deletes the files of the one
    // before.
    std::unique_ptr<QTemporaryDir> m_directory;
    // Usable only after init. Qt Test calls the _data functions before it, so they must not ask
    // for a path here; they hand over bytes and flags that the test itself writes or passes on.
    QString path(const QString &name) const { return m_directory->filePath(name); }
};

void StampResourcesTest::init()
{
    m_directory = std::make_unique<QTemporaryDir>();
    QVERIFY(m_directory->isValid());
}

void StampResourcesTest::refusesBadIcon_data()
{
    QTest::addColumn<QByteArray>("icon");
    QTest::addColumn<QString>("reason");

    // The rows below damage this file in one place each. Its entries start at 6 and 22, and its
    // images at 38.
    const QByteArray good = iconFile({ { 16, bitmapImage(16) }, { 32, pngImage(32) } });
    QByteArray cursor = good;
    // The word at 2 is the type: 1 for icons, 2 for cursors, which otherwise share the layout.
    cursor[2] = 2;
    QByteArray reserved = good;
    reserved[0] = 1;
    QByteArray noImage = good.left(6);
    noImage[4] = 0;
    QByteArray beyondTheEnd = good;
    // The offset field of the second entry, at 34. The image now starts 10 bytes before the end,
    // so its start is inside the file and only its end is not: a check of the start alone would
    // miss it.
    qToLittleEndian(quint32(good.size() - 10), beyondTheEnd.data() + 6 + 16 + 12);
    QByteArray empty = good;
    // The size field of the first entry, at 14.
    qToLittleEndian(quint32(0), empty.data() + 6 + 8);
    QByteArray gif = iconFile({ { 16, bitmapImage(16) }, { 32, "GIF89a" + QByteArray(64, 'x') } });

    QTest::newRow("an empty file") << QByteArray() << u"it is shorter than the header of an .ico file"_s;
    QTest::newRow("a cursor file") << cursor << u"its header is not that of an .ico file"_s;
    QTest::newRow("reserved field set") << reserved << u"its header is not that of an .ico file"_s;
    QTest::newRow("a PNG file") << pngImage(16) << u"its header is not that of an .ico file"_s;
    QTest::newRow("no image") << noImage << u"it holds no image"_s;
    // 30 bytes hold the header and one and a half of the two entries that it promises.
    QTest::newRow("list of images cut off") << good.left(6 + 16 + 8) << u"its list of 2 images is cut off"_s;
    QTest::newRow("the second image runs past the end")
            << beyondTheEnd << u"image 2 lies outside the file"_s;
    // One byte short is enough, as the last image ends exactly at the end of the whole file.
    QTest::newRow("the file cut off in its last image")
            << good.chopped(1) << u"image 2 lies outside the file"_s;
    QTest::newRow("an empty image") << empty << u"image 1 is empty"_s;
    QTest::newRow("an image neither PNG nor bitmap")
            << gif << u"image 2 is neither a PNG image nor a bitmap"_s;
}

// Checked before the launcher is looked at, so the same on every system and for every launcher.
void StampResourcesTest::refusesBadIcon()
{
    QFETCH(QByteArray, icon);
    QFETCH(QString, reason);

    const QString iconPath = path(u"app.ico"_s);
    QVERIFY(writeFile(iconPath, icon));
    const QString out = path(executableFileName(u"App"_s));
    const LauncherRun run = runDeploy({ u"stamp"_s, u"--launcher"_s, builtLauncherPath(),
                                        u"--output"_s, out, u"--icon"_s, iconPath });
    // The whole text is compared, so a second message or a different reason fails the test too.
    QCOMPARE(errorText(run), u"korvane-deploy: %1 is not a usable icon file: %2\n"_s.arg(iconPath, reason).toUtf8());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(out));
}

void StampResourcesTest::refusesBadVersionFields_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("message");

    const QString versionRule = u": a version is one to four numbers from 0 to 65535 with dots "
                                u"between them, such as 1.2.3"_s;
    // Each value breaks the rule in its own way: five numbers, a letter for a number, nothing at
    // all, one more than 16 bits hold, an empty number between dots, a prefix and a sign.
    for (const QString &version : { u"1.2.3.4.5"_s, u"1.x"_s, QString(), u"65536"_s, u"1..2"_s,
                                    u"v1.0"_s, u"-1"_s }) {
        QTest::addRow("version \"%s\"", qPrintable(version))
                << QStringList{ u"--app-version"_s, version }
                << u"--app-version "_s + version + versionRule;
    }
}

void StampResourcesTest::refusesBadVersionFields()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, message);

    const QString out = path(executableFileName(u"App"_s));
    const LauncherRun run = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, builtLauncherPath(),
                                                   u"--output"_s, out } + flags);
    QCOMPARE(errorText(run), (u"korvane-deploy: "_s + message + u'\n').toUtf8());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(out));
}

// Each node of version information records its length in 16 bits. A Windows command line
// holds at most 32767 characters (the arm64 wine refuses a longer one): a name of 17,000,
// which is both ProductName and FileDescription, takes 68,000 bytes of UTF-16 there.
void StampResourcesTest::refusesVersionFieldsTooLong()
{
    const QString out = path(executableFileName(u"App"_s));
    const LauncherRun run = runDeploy({ u"stamp"_s, u"--launcher"_s, builtLauncherPath(), u"--output"_s,
                                        out, u"--name"_s, QString(17000, u'n') });
    // The byte count in the middle is left open, since it also includes the structure around the
    // strings.
    const QByteArray message = errorText(run);
    QVERIFY2(message.startsWith("korvane-deploy: the version fields take "), message.constData());
    QVERIFY2(message.endsWith(" bytes, more than the 65535 that version information holds\n"),
             message.constData());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(out));
}

void StampResourcesTest::refusesSignedLauncher_data()
{
    QTest::addColumn<QByteArray>("launcher");
    QTest::addColumn<QStringList>("flags");

    // The data directory begins at 112 in PE32+ and at 96 in PE32, so the two rows show that stamp
    // finds the entry in either layout.
    QTest::newRow("PE32+") << peImageWithBlock(true, true) << QStringList();
    QTest::newRow("PE32") << peImageWithBlock(false, true) << QStringList();
    QTest::newRow("with an icon and version") << peImageWithBlock(true, true)
                                              << QStringList{ u"--name"_s, u"Demo"_s };
#ifdef Q_OS_WIN
    // The built launcher with a security directory, as signtool or osslsigncode leaves it.
    QByteArray built = readFile(builtLauncherPath());
    const quint32 peHeader = qFromLittleEndian<quint32>(built.constData() + 0x3c);
    // 24 skips the signature and the file header, and 112 is the place of the directories in
    // PE32+, so this row takes the built launcher to be a 64-bit image. The entry points at the
    // end of the file, where signatures are appended.
    qToLittleEndian(quint32(built.size()), built.data() + peHeader + 24 + 112 + 4 * 8);
    qToLittleEndian(quint32(0x300), built.data() + peHeader + 24 + 112 + 4 * 8 + 4);
    QTest::newRow("the built launcher") << built << QStringList();
#endif
}

// A signature covers the image that stamping changes: it must come after stamping.
void StampResourcesTest::refusesSignedLauncher()
{
    QFETCH(QByteArray, launcher);
    QFETCH(QStringList, flags);

    const QString in = path(u"Signed.exe"_s);
    QVERIFY(writeFile(in, launcher));
    const QString out = path(u"App.exe"_s);
    const LauncherRun run = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, in, u"--output"_s, out,
                                                   u"--mode"_s, u"local"_s } + flags);
    QCOMPARE(errorText(run), u"korvane-deploy: %1 carries a signature, which stamping would break: "
                             u"stamp the unsigned launcher, then sign the stamped program\n"_s.arg(in).toUtf8());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(out));

    // The same image unsigned is stamped.
    QVERIFY(writeFile(in, peImageWithBlock(true, false)));
    // Shows that the refusal comes from the directory entry and not from the bareness of this
    // made-up image.
    const LauncherRun unsignedRun = runDeploy({ u"stamp"_s, u"--launcher"_s, in, u"--output"_s, out,
                                                u"--mode"_s, u"local"_s });
    QCOMPARE(errorText(unsignedRun), QByteArray());
    QCOMPARE(unsignedRun.exitCode, 0);
}

void StampResourcesTest::identityNeedsAWindowsProgram_data()
{
    QTest::addColumn<QByteArray>("launcher");
    QTest::addColumn<QString>("message");

    // The marker and its block are there, so what this launcher lacks is the PE header and not the
    // place for parameters.
    QByteArray plain = "not an executable\n" + parameterBlockMarker();
    plain += QByteArray(parameterBlockSize, '\0');
    QTest::newRow("a launcher that is no PE image")
            << plain << u"%1 is not a Windows program: --icon and the version flags are for one"_s;
#ifndef Q_OS_WIN
    // The empty array stands for the built launcher, which the test then uses in place of a file
    // of its own.
    QTest::newRow("the built launcher") << QByteArray()
            << u"%1 is not a Windows program: --icon and the version flags are for one"_s;
    QTest::newRow("a Windows launcher, stamped here")
            << peImageWithBlock(true, false)
            << u"writing an icon or version information into a Windows program needs korvane-deploy "
               u"on Windows; here, stamp it without --icon, --app-version, --name, --vendor, "
               u"--description and --copyright"_s;
#endif
}

void StampResourcesTest::identityNeedsAWindowsProgram()
{
    QFETCH(QByteArray, launcher);
    QFETCH(QString, message);

    QString in = builtLauncherPath();
    if (!launcher.isEmpty()) {
        in = path(u"Launcher"_s);
        QVERIFY(writeFile(in, launcher));
    }
    const QString iconPath = path(u"app.ico"_s);
    QVERIFY(writeFile(iconPath, iconFile({ { 16, bitmapImage(16) } })));
    const QString out = path(u"App.exe"_s);
    const LauncherRun run = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, in, u"--output"_s, out }
                                      + everyIdentityFlag(iconPath));
    // Replaced by hand because one of the messages has no %1, and arg() would print a warning for
    // it.
    QCOMPARE(errorText(run), (u"korvane-deploy: "_s + QString(message).replace(u"%1"_s, in) + u'\n').toUtf8());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(out));
}

#ifdef Q_OS_WIN
void StampResourcesTest::writesIconAndVersion_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::newRow("GUI launcher") << builtLauncherPath();
    QTest::newRow("console launcher") << consoleLauncherPath();
}

void StampResourcesTest::writesIconAndVersion()
{
    QFETCH(QString, launcher);

    // Covers both kinds of image, a mask with padded rows (48) and the size that is written as 0
    // (256).
    const QByteArray icon = iconFile({ { 16, bitmapImage(16) }, { 48, bitmapImage(48) },
                                       { 256, pngImage(256) } });
    const QString iconPath = path(u"app.ico"_s);
    QVERIFY(writeFile(iconPath, icon));
    const QString out = path(u"Demo App.exe"_s);
    // The Java directory is one that should not exist, which gives the stamped program a
    // predictable message to end with below.
    const LauncherRun stamped = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, launcher, u"--output"_s,
                                                       out, u"--mode"_s, u"local"_s, u"--java-home"_s,
                                                       u"C:/no/jre"_s }
                                          + everyIdentityFlag(iconPath));
    QCOMPARE(errorText(stamped), QByteArray());
    QCOMPARE(stamped.exitCode, 0);

    // The group refers to its images by number, so it is checked together with the RT_ICON
    // resources 1 to 3 that it names.
    QCOMPARE(programResource(out, RT_GROUP_ICON, 1), iconGroup(icon));
    QCOMPARE(programResource(out, RT_ICON, 1), bitmapImage(16));
    QCOMPARE(programResource(out, RT_ICON, 2), bitmapImage(48));
    QCOMPARE(programResource(out, RT_ICON, 3), pngImage(256));

    QByteArray info = versionInfo(out);
    QVERIFY(!info.isEmpty());
    QCOMPARE(versionString(info, u"FileVersion"_s), u"2.5.1.7"_s);
    QCOMPARE(versionString(info, u"ProductVersion"_s), u"2.5.1.7"_s);
    QCOMPARE(versionString(info, u"ProductName"_s), u"D\u00e9mo \u65e5\u672c"_s);
    QCOMPARE(versionString(info, u"FileDescription"_s), u"The demo application"_s);
    QCOMPARE(versionString(info, u"CompanyName"_s), u"Example Ltd"_s);
    QCOMPARE(versionString(info, u"LegalCopyright"_s), u"\u00a9 2025 Example Ltd"_s);
    // Taken from the name of the output file; no flag sets it.
    QCOMPARE(versionString(info, u"OriginalFilename"_s), u"Demo App.exe"_s);
    // Two little-endian words: language 0, which is neutral, and code page 0x04b0, which is 1200
    // for Unicode.
    QCOMPARE(versionValue(info, u"\\VarFileInfo\\Translation"_s), QByteArray::fromHex("0000b004"));
    QCOMPARE(fixedFileVersion(info), u"2.5.1.7"_s);

    // The parameters still run, and tools still find the image's symbol tables.
    const LauncherRun run = runLauncher(out);
    // The message names the directory given to stamp, so the launcher found its parameters after
    // the resources were written.
    QCOMPARE(run.standardError, QByteArray("Java expected to be installed in C:/no/jre\r\n"));
    QCOMPARE(run.exitCode, -1);
    QCOMPARE(symbolTables(readFile(out)), symbolTables(readFile(launcher)));
}

void StampResourcesTest::versionFieldsDefault_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("strings");   // FileVersion, ProductName, FileDescription
    QTest::addColumn<QString>("fixedVersion");

    // The string keeps the version as it was given or defaulted, while the binary field is filled
    // up with zeros to four numbers.
    QTest::newRow("only a name: version 1.0, described by the name")
            << QStringList{ u"--name"_s, u"Demo"_s } << QStringList{ u"1.0"_s, u"Demo"_s, u"Demo"_s }
            << u"1.0.0.0"_s;
    // Only the last suffix of My.App.exe is dropped, so the name keeps its own dot.
    QTest::newRow("only a version: named after the program's file")
            << QStringList{ u"--app-version"_s, u"3"_s }
            << QStringList{ u"3"_s, u"My.App"_s, u"My.App"_s } << u"3.0.0.0"_s;
    QTest::newRow("only a copyright")
            << QStringList{ u"--copyright"_s, u"(c) Example"_s }
            << QStringList{ u"1.0"_s, u"My.App"_s, u"My.App"_s } << u"1.0.0.0"_s;
}

void StampResourcesTest::versionFieldsDefault()
{
    QFETCH(QStringList, flags);
    QFETCH(QStringList, strings);
    QFETCH(QString, fixedVersion);

    const QString out = path(u"My.App.exe"_s);
    const LauncherRun stamped = runDeploy(QStringList{ u"stamp"_s, u"--launcher"_s, builtLauncherPath(),
                                                       u"--output"_s, out } + flags);
    QCOMPARE(errorText(stamped), QByteArray());
    QByteArray info = versionInfo(out);
    QCOMPARE(versionString(info, u"FileVersion"_s), strings.at(0));
    QCOMPARE(versionString(info, u"ProductVersion"_s), strings.at(0));
    QCOMPARE(versionString(info, u"ProductName"_s), strings.at(1));
    QCOMPARE(versionString(info, u"FileDescription"_s), strings.at(2));
    QCOMPARE(versionString(info, u"OriginalFilename"_s), u"My.App.exe"_s);
    QCOMPARE(fixedFileVersion(info), fixedVersion);
    QCOMPARE(versionString(info, u"CompanyName"_s).isNull(), !flags.contains(u"--vendor"_s));
    QCOMPARE(versionString(info, u"LegalCopyright"_s).isNull(), !flags.contains(u"--copyright"_s));

    // An icon alone writes no version information.
    const QString iconPath = path(u"app.ico"_s);
    QVERIFY(writeFile(iconPath, iconFile({ { 16, bitmapImage(16) } })));
    // Written over the program stamped above, so this also shows that its version information does
    // not carry over.
    const LauncherRun iconOnly = runDeploy({ u"stamp"_s, u"--launcher"_s, builtLauncherPath(),
                                             u"--output"_s, out, u"--icon"_s, iconPath });
    QCOMPARE(errorText(iconOnly), QByteArray());
    QCOMPARE(versionInfo(out), QByteArray());
    QCOMPARE(programResource(out, RT_ICON, 1), bitmapImage(16));
}

// A PE image the system's resource updater cannot read (here its section table would run far
// past the end of the file): one line, and neither the program nor a temporary file is left.
void StampResourcesTest::failedUpdateLeavesNothing()
{
    const QString in = path(u"Launcher.exe"_s);
    // 65535 section headers of 40 bytes each would take about 2.6 million bytes.
    QVERIFY(writeFile(in, peImageWithBlock(true, false, 0xffff)));
    const QString out = path(u"App.exe"_s);
    // Listed after the launcher was written, so an equal list later means that neither App.exe nor
    // a leftover has joined it.
    const QStringList before = QDir(m_directory->path()).entryList(QDir::Files);
    const QStringList temporaryBefore = QDir::temp().entryList({ u"qt_temp*"_s, u"korvane-deploy*"_s });
    const LauncherRun run = runDeploy({ u"stamp"_s, u"--launcher"_s, in, u"--output"_s, out, u"--name"_s,
                                        u"Demo"_s });
    QVERIFY2(errorText(run).startsWith("korvane-deploy: cannot write the icon and version information: "),
             run.standardError.constData());
    QCOMPARE(errorText(run).count('\n'), 1);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QDir(m_directory->path()).entryList(QDir::Files), before);
    QCOMPARE(QDir::temp().entryList({ u"qt_temp*"_s, u"korvane-deploy*"_s }), temporaryBefore);
}
#endif

// These tests need no application object. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(StampResourcesTest)
#include "tst_stampresources.moc"
