// The version resources of the Windows builds, read with the Windows API that Explorer's file
// properties use.

#include "pluginfixture.h"

#include <QDir>
#include <QTest>

#include <windows.h>

namespace {

// Looks only in the 040904b0 string table, so a string stored under another language and code page
// counts as absent. FileVersion, for example, is asked for as
// \StringFileInfo\040904b0\FileVersion. An absent or zero-length value gives a null QString, which
// makes the comparison with a non-empty expected text fail.
QString versionString(const QByteArray &versionInfo, const wchar_t *name)
{
    const QString path = QStringLiteral("\\StringFileInfo\\040904b0\\") + QString::fromWCharArray(name);
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(versionInfo.constData(), reinterpret_cast<const wchar_t *>(path.utf16()), &value, &length)
        || length == 0)
        return QString();
    // The length counts the terminating zero.
    return QString::fromWCharArray(static_cast<const wchar_t *>(value), int(length) - 1);
}

} // namespace

class TestPluginVersion : public QObject
{
    Q_OBJECT

private slots:
    void versionResource_data();
    void versionResource();
};

void TestPluginVersion::versionResource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("originalFilename");
    QTest::addColumn<QString>("productName");
    QTest::newRow("arcbridge") << builtArcbridgePath() << QStringLiteral("arcbridge.dll") << QStringLiteral("arcbridge");
    QTest::newRow("korvaneplugin") << builtKorvanePluginPath() << QStringLiteral("KorvanePlugin.dll")
                                   << QStringLiteral("KorvanePlugin");
}

void TestPluginVersion::versionResource()
{
    QFETCH(QString, path);
    QFETCH(QString, originalFilename);
    QFETCH(QString, productName);
    // Ties the expected name to the file as built, so the OriginalFilename check below also proves
    // that the resource matches the file's real name.
    QCOMPARE(QFileInfo(path).fileName(), originalFilename);
    const QString nativePath = QDir::toNativeSeparators(path);
    // Points into nativePath's own buffer, so nativePath must stay alive and unchanged until both
    // file calls are done.
    const auto *file = reinterpret_cast<const wchar_t *>(nativePath.utf16());
    const DWORD size = GetFileVersionInfoSizeW(file, nullptr);
    QVERIFY2(size > 0, "no version resource");
    // VerQueryValueW hands back pointers into this block instead of copies, so it has to outlive
    // value and fixed.
    QByteArray versionInfo(qsizetype(size), '\0');
    QVERIFY(GetFileVersionInfoW(file, 0, size, versionInfo.data()));

    void *value = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(versionInfo.constData(), L"\\", &value, &length));
    QCOMPARE(length, UINT(sizeof(VS_FIXEDFILEINFO)));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    // MAKELONG takes the low word first: 11 is the minor and 6 the major number, giving
    // 0x0006000B, version 6.11. The zero in the LS half makes it 6.11.0.0.
    QCOMPARE(fixed->dwFileVersionMS, DWORD(MAKELONG(11, 6)));
    QCOMPARE(fixed->dwFileVersionLS, DWORD(0));
    QCOMPARE(fixed->dwProductVersionMS, DWORD(MAKELONG(11, 6)));
    QCOMPARE(fixed->dwProductVersionLS, DWORD(0));
    QCOMPARE(fixed->dwFileFlags, DWORD(0));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_DLL));

    QCOMPARE(versionString(versionInfo, L"FileVersion"), QStringLiteral(KORVANE_VERSION_TEXT));
    QCOMPARE(versionString(versionInfo, L"ProductVersion"), QStringLiteral(KORVANE_VERSION_TEXT));
    QCOMPARE(versionString(versionInfo, L"OriginalFilename"), originalFilename);
    QCOMPARE(versionString(versionInfo, L"ProductName"), productName);
}

QTEST_GUILESS_MAIN(TestPluginVersion)
#include "tst_pluginversion.moc"
