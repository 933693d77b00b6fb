#include "programresources.h"

#include "deployfiles.h"
#include "executableimage.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

namespace {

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

quint16 wordAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 dwordAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The .ico layout: a 6-byte header (reserved 0, type 1, image count), then one 16-byte entry per
// image (width, height, colour count, reserved, planes, bit count, size, file offset). The group
// resource holds the same header and the entries' first 12 bytes, each with the identifier of
// its image's RT_ICON resource in place of the file offset.
constexpr qsizetype iconHeaderSize = 6;
constexpr qsizetype iconEntrySize = 16;
constexpr qsizetype iconEntryFieldsKept = 12;

bool isImageData(const QByteArray &image)
{
    // A PNG file, or a device-independent bitmap starting with its BITMAPINFOHEADER.
    static const QByteArray pngSignature = QByteArray::fromHex("89504e470d0a1a0a");
    return image.startsWith(pngSignature) || (image.size() >= 40 && dwordAt(image, 0) == 40);
}

bool composeIconResources(const QString &path, QList<ProgramResource> *resources, QString *error)
{
    QByteArray file;
    if (!readWholeFile(path, &file, error))
        return false;
    QString reason;
    if (!iconResources(file, resources, &reason)) {
        *error = QStringLiteral("%1 is not a usable icon file: %2").arg(path, reason);
        return false;
    }
    return true;
}

// The four 16-bit numbers of a version of one to four parts; false for anything else.
bool parseVersion(const QString &text, quint16 numbers[4])
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){0,3}$"));
    if (!form.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const uint number = i < parts.size() ? parts.at(i).toUInt() : 0;
        if (number > 0xffff)
            return false;
        numbers[i] = quint16(number);
    }
    return true;
}

void padToDword(QByteArray &bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.append('\0');
}

// One node of a VS_VERSIONINFO: its length, the length of its value, its type (0 binary, 1
// text), its key in UTF-16 with a terminating zero, then the value and the children, each
// starting on a 32-bit boundary. The length covers the node up to the end of its last child.
QByteArray versionNode(const QString &key, const QByteArray &value, quint16 valueLength,
                       quint16 type, const QList<QByteArray> &children = {})
{
    QByteArray node;
    appendWord(node, 0);
    appendWord(node, valueLength);
    appendWord(node, type);
    for (const QChar c : key)
        appendWord(node, c.unicode());
    appendWord(node, 0);
    padToDword(node);
    node += value;
    for (const QByteArray &child : children) {
        padToDword(node);
        node += child;
    }
    qToLittleEndian(quint16(node.size()), node.data());
    return node;
}

QByteArray stringNode(const QString &key, const QString &text)
{
    QByteArray value;
    for (const QChar c : text)
        appendWord(value, c.unicode());
    appendWord(value, 0);
    return versionNode(key, value, quint16(text.size() + 1), 1);
}

// Language neutral, in Unicode (code page 1200): the strings are in whatever language the
// user wrote them.
constexpr quint16 versionCodePage = 1200;

bool composeVersionResource(const ProgramIdentity &identity, const QString &outputFileName,
                            QList<ProgramResource> *resources, QString *error)
{
    const QString version = identity.version.value_or(QStringLiteral("1.0"));
    quint16 numbers[4];
    if (!parseVersion(version, numbers)) {
        *error = QStringLiteral("--app-version %1: a version is one to four numbers from 0 to "
                                "65535 with dots between them, such as 1.2.3").arg(version);
        return false;
    }
    const QString name = identity.name.value_or(QFileInfo(outputFileName).completeBaseName());

    QList<QByteArray> strings = {
        stringNode(QStringLiteral("FileDescription"), identity.description.value_or(name)),
        stringNode(QStringLiteral("FileVersion"), version),
        stringNode(QStringLiteral("ProductName"), name),
        stringNode(QStringLiteral("ProductVersion"), version),
        stringNode(QStringLiteral("OriginalFilename"), QFileInfo(outputFileName).fileName()),
    };
    if (identity.vendor)
        strings.append(stringNode(QStringLiteral("CompanyName"), *identity.vendor));
    if (identity.copyright)
        strings.append(stringNode(QStringLiteral("LegalCopyright"), *identity.copyright));
    const QString tableKey = QStringLiteral("%1%2")
                                     .arg(ResourceLanguage, 4, 16, QLatin1Char('0'))
                                     .arg(versionCodePage, 4, 16, QLatin1Char('0'));
    const QByteArray stringFileInfo = versionNode(
            QStringLiteral("StringFileInfo"), QByteArray(), 0, 1,
            { versionNode(tableKey, QByteArray(), 0, 1, strings) });

    QByteArray translation;
    appendWord(translation, ResourceLanguage);
    appendWord(translation, versionCodePage);
    const QByteArray varFileInfo = versionNode(
            QStringLiteral("VarFileInfo"), QByteArray(), 0, 1,
            { versionNode(QStringLiteral("Translation"), translation, 4, 0) });

    // VS_FIXEDFILEINFO: signature, structure version, file and product version, the mask of
    // the flags and the flags, the system (VOS_NT_WINDOWS32), the type (VFT_APP), subtype, date.
    QByteArray fixed;
    appendDword(fixed, 0xfeef04bd);
    appendDword(fixed, 0x00010000);
    for (int twice = 0; twice < 2; ++twice) {
        appendDword(fixed, quint32(numbers[0]) << 16 | numbers[1]);
        appendDword(fixed, quint32(numbers[2]) << 16 | numbers[3]);
    }
    for (const quint32 field : { 0x3fu, 0u, 0x40004u, 1u, 0u, 0u, 0u })
        appendDword(fixed, field);

    const QByteArray versionInfo =
            versionNode(QStringLiteral("VS_VERSION_INFO"), fixed, quint16(fixed.size()), 0,
                        { stringFileInfo, varFileInfo });
    // Each node's length is a 16-bit field: texts of some 30,000 characters in all overflow it.
    if (versionInfo.size() > 0xffff) {
        *error = QStringLiteral("the version fields take %1 bytes, more than the 65535 that "
                                "version information holds").arg(versionInfo.size());
        return false;
    }
    resources->append({ VersionResourceType, 1, versionInfo });
    return true;
}

} // namespace

bool iconResources(const QByteArray &file, QList<ProgramResource> *resources, QString *reason)
{
    const auto notAnIcon = [reason](const QString &why) {
        *reason = why;
        return false;
    };
    if (file.size() < iconHeaderSize)
        return notAnIcon(QStringLiteral("it is shorter than the header of an .ico file"));
    if (wordAt(file, 0) != 0 || wordAt(file, 2) != 1)
        return notAnIcon(QStringLiteral("its header is not that of an .ico file"));
    const quint16 count = wordAt(file, 4);
    if (count == 0)
        return notAnIcon(QStringLiteral("it holds no image"));
    if (file.size() < iconHeaderSize + count * iconEntrySize)
        return notAnIcon(QStringLiteral("its list of %1 images is cut off").arg(count));

    QList<ProgramResource> images;
    QByteArray group;
    appendWord(group, 0);
    appendWord(group, 1);
    appendWord(group, count);
    for (quint16 index = 0; index < count; ++index) {
        const qsizetype entry = iconHeaderSize + index * iconEntrySize;
        const quint32 size = dwordAt(file, entry + 8);
        const quint32 offset = dwordAt(file, entry + 12);
        if (size == 0)
            return notAnIcon(QStringLiteral("image %1 is empty").arg(index + 1));
        if (offset > quint64(file.size()) || size > quint64(file.size()) - offset)
            return notAnIcon(QStringLiteral("image %1 lies outside the file").arg(index + 1));
        const QByteArray image = file.mid(qsizetype(offset), qsizetype(size));
        if (!isImageData(image))
            return notAnIcon(QStringLiteral("image %1 is neither a PNG image nor a bitmap").arg(index + 1));
        const quint16 id = quint16(index + 1);
        images.append({ IconResourceType, id, image });
        group += file.mid(entry, iconEntryFieldsKept);
        appendWord(group, id);
    }
    *resources += images;
    resources->append({ GroupIconResourceType, 1, group });
    return true;
}

bool composeProgramResources(const ProgramIdentity &identity, const QString &outputFileName,
                             QList<ProgramResource> *resources, QString *error)
{
    if (identity.iconPath && !composeIconResources(*identity.iconPath, resources, error))
        return false;
    return !identity.hasVersionInfo()
            || composeVersionResource(identity, outputFileName, resources, error);
}

bool addProgramResources(QByteArray *image, const QString &imagePath,
                         const QList<ProgramResource> &resources, QString *error)
{
    if (!isPeImage(*image)) {
        *error = QStringLiteral("%1 is not a Windows program: --icon and the version flags are "
                                "for one").arg(imagePath);
        return false;
    }
    const QByteArray original = *image;
    if (!writeProgramResources(image, resources, error))
        return false;
    repointSymbolTable(original, image);
    return true;
}
