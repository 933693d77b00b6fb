// What the Windows build puts into the launchers' images beside the code: the subsystem (GUI
// for KorvaneLauncher, console for KorvaneLauncherConsole) and the application manifest that
// makes the process's ANSI code page UTF-8. Read through the Windows loader itself and checked
// on running launchers.
#include "launcherfixture.h"
#include "runtimeparameters.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString consoleLauncherPath()
{
    return QStringLiteral(KORVANE_CONSOLE_LAUNCHER_PATH);
}

// The two launchers, each as a row's first column.
const QString guiLauncher = u"KorvaneLauncher"_s;
const QString consoleLauncher = u"KorvaneLauncherConsole"_s;

QString builtPathOf(const QString &launcher)
{
    return launcher == consoleLauncher ? consoleLauncherPath() : builtLauncherPath();
}

} // namespace

class LauncherImageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subsystem_data();
    void subsystem();
    void manifestIsEmbedded();
    void messagesUseUtf8CodePage_data();
    void messagesUseUtf8CodePage();
    void consoleLauncherWritesToItsConsole();

private:
    QTemporaryDir m_directory;
};

void LauncherImageTest::initTestCase()
{
    QVERIFY(m_directory.isValid());
}

void LauncherImageTest::subsystem_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<int>("subsystem");

    QTest::newRow("GUI launcher: opens no console") << guiLauncher << int(IMAGE_SUBSYSTEM_WINDOWS_GUI);
    QTest::newRow("console launcher: cmd and PowerShell wait for it")
            << consoleLauncher << int(IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

void LauncherImageTest::subsystem()
{
    QFETCH(QString, launcher);
    QFETCH(int, subsystem);

    QFile file(builtPathOf(launcher));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();

    IMAGE_DOS_HEADER dosHeader;
    QVERIFY(image.size() >= qsizetype(sizeof dosHeader));
    std::memcpy(&dosHeader, image.constData(), sizeof dosHeader);
    QCOMPARE(dosHeader.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS ntHeaders;
    QVERIFY(image.size() >= dosHeader.e_lfanew + qsizetype(sizeof ntHeaders));
    std::memcpy(&ntHeaders, image.constData() + dosHeader.e_lfanew, sizeof ntHeaders);
    QCOMPARE(ntHeaders.Signature, DWORD(IMAGE_NT_SIGNATURE));
    QCOMPARE(int(ntHeaders.OptionalHeader.Subsystem), subsystem);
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
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("javaHome");
    QTest::addColumn<QByteArray>("printed");

    for (const QString &launcher : { guiLauncher, consoleLauncher }) {
        QTest::addRow("%s: Latin-1 letter", qPrintable(launcher))
                << launcher << u"C:/d\u00e9mo/jre"_s << QByteArray("C:/d\xc3\xa9mo/jre");
        // No legacy ANSI code page holds both Greek and Japanese letters; UTF-8 holds every one.
        QTest::addRow("%s: Greek and Japanese letters", qPrintable(launcher))
                << launcher << u"C:/\u03a9\u65e5\u672c/jre"_s
                << QByteArray("C:/\xce\xa9\xe6\x97\xa5\xe6\x9c\xac/jre");
    }
}

// Messages are printed in the process's ANSI code page, so a missing Java home named outside
// ASCII shows which code page the launcher runs with.
void LauncherImageTest::messagesUseUtf8CodePage()
{
    QFETCH(QString, launcher);
    QFETCH(QString, javaHome);
    QFETCH(QByteArray, printed);

    const QString program = m_directory.filePath(u"Demo.exe"_s);
    QCborMap parameters;
    parameters[JvmLocationMode] = LocalJava;
    parameters[LocalJavaHome] = javaHome;
    QVERIFY(writeStampedLauncher(program, encodeParameters(parameters), builtPathOf(launcher)));
    const LauncherRun run = runLauncher(program);
    QCOMPARE(run.standardError, "Java expected to be installed in " + printed + "\r\n");
    QCOMPARE(run.exitCode, -1);
}

// The console launcher started in a console, as from cmd or PowerShell: its standard error is
// the console's handle, and the message appears on the console.
void LauncherImageTest::consoleLauncherWritesToItsConsole()
{
    const QString program = m_directory.filePath(u"Console Demo.exe"_s);
    QCborMap parameters;
    parameters[JvmLocationMode] = LocalJava;
    parameters[LocalJavaHome] = u"C:/no/jre \u00e9"_s;
    QVERIFY(writeStampedLauncher(program, encodeParameters(parameters), consoleLauncherPath()));

    QProcess starter;
    starter.start(QStringLiteral(KORVANE_WINDOWS_STARTER_PATH), { u"console"_s, program });
    QVERIFY(starter.waitForFinished(60000));
    QCOMPARE(starter.readAllStandardError(), QByteArray());
    QCOMPARE(starter.exitCode(), 0);
    const QByteArrayList lines = starter.readAllStandardOutput().split('\n');
    QCOMPARE(lines.value(0), QByteArray("exit code 0xffffffff"));
    QCOMPARE(lines.mid(1).join('\n').trimmed(),
             QByteArray("Java expected to be installed in C:/no/jre \xc3\xa9"));
}

QTEST_APPLESS_MAIN(LauncherImageTest)
#include "tst_launcherimage.moc"
