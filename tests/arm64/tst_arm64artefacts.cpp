#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// What llvm-readobj prints about a file, empty (with a warning) when it fails.
static QByteArray readObject(const QStringList &arguments)
{
    QProcess readobj;
    readobj.start(QStringLiteral(KORVANE_READOBJ), arguments);
    if (!readobj.waitForFinished(60000) || readobj.exitStatus() != QProcess::NormalExit
        || readobj.exitCode() != 0) {
        qWarning("llvm-readobj failed: %s", readobj.readAllStandardError().constData());
        return QByteArray();
    }
    return readobj.readAllStandardOutput();
}

// The bytes of a --hex-dump: each line is the address, four groups of up to four bytes in a
// column 35 characters wide, then the characters.
static QByteArray hexDumpBytes(const QByteArray &dump)
{
    QByteArray bytes;
    for (const QByteArray &line : dump.split('\n')) {
        if (!line.startsWith("0x"))
            continue;
        QByteArray groups = line.mid(line.indexOf(' ') + 1, 35);
        bytes += QByteArray::fromHex(groups.replace(' ', ""));
    }
    return bytes;
}

// The data of the one resource in a --coff-resources listing: lines "0000: 4 groups |chars|".
static QByteArray resourceData(const QByteArray &listing)
{
    static const QRegularExpression dataLine(u"^\\s+[0-9A-F]{4}: ([0-9A-F ]+)\\|"_s);
    QByteArray bytes;
    for (const QByteArray &line : listing.split('\n')) {
        const QRegularExpressionMatch match = dataLine.match(QString::fromLatin1(line));
        if (match.hasMatch())
            bytes += QByteArray::fromHex(match.captured(1).remove(u' ').toLatin1());
    }
    return bytes;
}

static QByteArray utf16Bytes(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The value of a String entry of a version resource: its key in UTF-16 with a terminating
// zero, padding to the next 32-bit boundary of the resource, then the value up to its zero.
static QString versionString(const QByteArray &resource, const QString &key)
{
    const QByteArray keyBytes = utf16Bytes(key) + QByteArray(2, '\0');
    const qsizetype keyAt = resource.indexOf(keyBytes);
    if (keyAt < 0)
        return QString();
    qsizetype at = (keyAt + keyBytes.size() + 3) & ~qsizetype(3);
    QString value;
    for (; at + 1 < resource.size(); at += 2) {
        const char16_t c = qFromLittleEndian<quint16>(resource.constData() + at);
        if (c == 0)
            break;
        value.append(QChar(c));
    }
    return value;
}

class Arm64ArtefactsTest : public QObject
{
    Q_OBJECT

private slots:
    void plugins_data();
    void plugins();
};

void Arm64ArtefactsTest::plugins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hostPlugin");
    QTest::addColumn<qsizetype>("blockSize");

    QTest::newRow("arcbridge") << u"arcbridge"_s << QStringLiteral(KORVANE_HOST_ARCBRIDGE)
                               << qsizetype(12 + 4 + 62);
    QTest::newRow("KorvanePlugin") << u"KorvanePlugin"_s
                                   << QStringLiteral(KORVANE_HOST_KORVANEPLUGIN)
                                   << qsizetype(12 + 4 + 1024);
}

void Arm64ArtefactsTest::plugins()
{
    QFETCH(QString, name);
    QFETCH(QString, hostPlugin);
    QFETCH(qsizetype, blockSize);

    const QString dll = QDir(QStringLiteral(KORVANE_ARM64_DIR)).filePath(name.toLower() + u".dll"_s);
    const QByteArray headers = readObject({ u"--file-headers"_s, u"--sections"_s, dll });
    QVERIFY(headers.contains("Machine: IMAGE_FILE_MACHINE_ARM64 (0xAA64)"));

    // The section header of .qtmetad: Qt reads the eight-character name, and refuses a
    // section that is writable; its size is that of the block alone.
    const qsizetype section = headers.indexOf("Name: .qtmetad (");
    QVERIFY(section >= 0);
    const QByteArray sectionHeader = headers.mid(section, headers.indexOf("  }", section) - section);
    QVERIFY2(sectionHeader.contains("Characteristics [ (0x50000040)"), sectionHeader.constData());
    QVERIFY2(sectionHeader.contains("VirtualSize: 0x" + QByteArray::number(blockSize, 16).toUpper() + '\n'),
             sectionHeader.constData());

    // The block is the one the host build puts into its plug-in, byte for byte.
    const QByteArray block = hexDumpBytes(readObject({ u"--hex-dump=.qtmetad"_s, dll }));
    const QByteArray hostBlock = hexDumpBytes(readObject({ u"--hex-dump=.qtmetadata"_s, hostPlugin }));
    QCOMPARE(hostBlock.size(), blockSize);
    QVERIFY(hostBlock.startsWith("QTMETADATA !"));
    QCOMPARE(block.toHex(), hostBlock.toHex());

    // The version resource: the product version in the fixed part (most significant word first
    // in each 32-bit half) and in the strings Windows shows.
    const QByteArray resource = resourceData(readObject({ u"--coff-resources"_s, dll }));
    const qsizetype fixed = resource.indexOf(QByteArray::fromHex("bd04effe"));
    QVERIFY(fixed >= 0);
    const auto word = [&resource, fixed](int index) {
        return qFromLittleEndian<quint32>(resource.constData() + fixed + 4 * index);
    };
    constexpr quint32 majorMinor = (quint32(KORVANE_VERSION_MAJOR) << 16) | KORVANE_VERSION_MINOR;
    QCOMPARE(word(2), majorMinor);    // file version
    QCOMPARE(word(3), quint32(KORVANE_VERSION_PATCH) << 16);
    QCOMPARE(word(4), majorMinor);    // product version
    QCOMPARE(word(5), quint32(KORVANE_VERSION_PATCH) << 16);
    QCOMPARE(versionString(resource, u"FileVersion"_s), QStringLiteral(KORVANE_VERSION_TEXT));
    QCOMPARE(versionString(resource, u"ProductVersion"_s), QStringLiteral(KORVANE_VERSION_TEXT));
    QCOMPARE(versionString(resource, u"OriginalFilename"_s), name + u".dll"_s);
    QCOMPARE(versionString(resource, u"ProductName"_s), name);
}

QTEST_GUILESS_MAIN(Arm64ArtefactsTest)
#include "tst_arm64artefacts.moc"
