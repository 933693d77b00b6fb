// What the Windows build puts into the launcher's image beside the code: the GUI subsystem and
// the application manifest that makes the process's ANSI code page UTF-8. Read through the
// Windows loader itself and checked on a running launcher.
#include "launcherfixture.h"
#include "runtimeparameters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

#include <cstring>

using namespace Qt::StringLiterals;

class LauncherImageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subsystemIsGui();
    void manifestIsEmbedded();
    void messagesUseUtf8CodePage_data();
    void messagesUseUtf8CodePage();

private:
    QTemporaryDir m_directory;
};

void LauncherImageTest::initTestCase()
{
    QVERIFY(m_directory.isValid());
}

void LauncherImageTest::subsystemIsGui()
{
    QFile launcher(builtLauncherPath());
    QVERIFY(launcher.open(QIODevice::ReadOnly));
    const QByteArray image = launcher.readAll();

    IMAGE_DOS_HEADER dosHeader;
    QVERIFY(image.size() >= qsizetype(sizeof dosHeader));
    std::memcpy(&dosHeader, image.constData(), sizeof dosHeader);
    QCOMPARE(dosHeader.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS ntHeaders;
    QVERIFY(image.size() >= dosHeader.e_lfanew + qsizetype(sizeof ntHeaders));
    std::memcpy(&ntHeaders, image.constData() + dosHeader.e_lfanew, sizeof ntHeaders);
    QCOMPARE(ntHeaders.Signature, DWORD(IMAGE_NT_SIGNATURE));
    QCOMPARE(ntHeaders.OptionalHeader.Subsystem, WORD(IMAGE_SUBSYSTEM_WINDOWS_GUI));
}

void LauncherImageTest::manifestIsEmbedded()
{
    const QString path = builtLauncherPath();
    HMODULE image = LoadLibraryExW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY2(image, "LoadLibraryExW");
    const auto unload = qScopeGuard([image] { FreeLibrary(image); });

    // The loader activates only the manifest of type RT_MANIFEST with identifier 1.
    HRSRC resource = FindResourceW(image, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    QVERIFY2(resource, "FindResourceW");
    HGLOBAL loaded = LoadResource(image, resource);
    QVERIFY2(loaded, "LoadResource");
    const QByteArray embedded(static_cast<const char *>(LockResource(loaded)),
                              qsizetype(SizeofResource(image, resource)));

    QFile source(QStringLiteral(KORVANE_LAUNCHER_MANIFEST));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(embedded, source.readAll());
    QVERIFY(embedded.contains(
            "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
            "UTF-8</activeCodePage>"));
}

void LauncherImageTest::messagesUseUtf8CodePage_data()
{
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("Latin-1 letter") << u"C:/d\u00e9mo/jre"_s << QByteArray("C:/d\xc3\xa9mo/jre");
    // No legacy ANSI code page holds both Greek and Japanese letters; UTF-8 holds every one.
    QTest::newRow("Greek and Japanese letters")
            << u"C:/\u03a9\u65e5\u672c/jre"_s << QByteArray("C:/\xce\xa9\xe6\x97\xa5\xe6\x9c\xac/jre");
}

// Messages are printed in the process's ANSI code page, so a missing Java home named outside
// ASCII shows which code page the launcher runs with.
void LauncherImageTest::messagesUseUtf8CodePage()
{
    QFETCH(QString, javaHome);
    QFETCH(QByteArray, printed);

    const QString launcher = m_directory.filePath(u"Demo.exe"_s);
    QCborMap parameters;
    parameters[JvmLocationMode] = LocalJava;
    parameters[LocalJavaHome] = javaHome;
    QVERIFY(writeStampedLauncher(launcher, encodeParameters(parameters)));
    const LauncherRun run = runLauncher(launcher);
    QCOMPARE(run.standardError, "Java expected to be installed in " + printed + "\r\n");
    QCOMPARE(run.exitCode, -1);
}

QTEST_APPLESS_MAIN(LauncherImageTest)
#include "tst_launcherimage.moc"
