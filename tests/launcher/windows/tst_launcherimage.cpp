// What the Windows build puts into the launchers' images beside the code: the subsystem (GUI
// for KorvaneLauncher, console for KorvaneLauncherConsole) and the application manifest. Read
// through the Windows loader itself and checked on running launchers.
#include "launcherfixture.h"
#include "runtimeparameters.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <qt_windows.h>

#include <cstring>

using namespace ParameterBlock;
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

// One element of a manifest: its namespace and name, its text, and its attributes.
struct ManifestElement
{
    QString namespaceUri;
    QString name;
    QString text;
    QXmlStreamAttributes attributes;
};

// The elements of the manifest in document order; empty when it is not well-formed XML.
QList<ManifestElement> manifestElements(const QByteArray &manifest)
{
    QList<ManifestElement> elements;
    QList<qsizetype> open;
    QXmlStreamReader reader(manifest);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            open.append(elements.size());
            elements.append({ reader.namespaceUri().toString(), reader.name().toString(), QString(),
                              reader.attributes() });
        } else if (reader.isEndElement()) {
            open.removeLast();
        } else if (reader.isCharacters() && !open.isEmpty()) {
            elements[open.last()].text += reader.text();
        }
    }
    return reader.hasError() ? QList<ManifestElement>() : elements;
}

// The manifest the loader activates: resource type RT_MANIFEST, identifier 1.
QByteArray embeddedManifest(const QString &path)
{
    HMODULE image = LoadLibraryExW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return QByteArray();
    const auto unload = qScopeGuard([image] { FreeLibrary(image); });
    HRSRC resource = FindResourceW(image, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    if (!loaded)
        return QByteArray();
    return QByteArray(static_cast<const char *>(LockResource(loaded)),
                      qsizetype(SizeofResource(image, resource)));
}

const QString asmV1 = u"urn:schemas-microsoft-com:asm.v1"_s;
const QString asmV3 = u"urn:schemas-microsoft-com:asm.v3"_s;
const QString settings2005 = u"http://schemas.microsoft.com/SMI/2005/WindowsSettings"_s;
const QString settings2016 = u"http://schemas.microsoft.com/SMI/2016/WindowsSettings"_s;
const QString settings2019 = u"http://schemas.microsoft.com/SMI/2019/WindowsSettings"_s;
const QString compatibility = u"urn:schemas-microsoft-com:compatibility.v1"_s;

} // namespace

class LauncherImageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subsystem_data();
    void subsystem();
    void manifestDeclares_data();
    void manifestDeclares();
    void manifestSupportsWindowsVersions_data();
    void manifestSupportsWindowsVersions();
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

void LauncherImageTest::manifestDeclares_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("namespaceUri");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("attribute");   // empty: the element's text
    QTest::addColumn<QString>("value");

    // MSVC's linker merges the manifest into one of its own, with prefixes of its choice: the
    // elements are compared by namespace and name, not the bytes.
    for (const QString &launcher : { guiLauncher, consoleLauncher }) {
        const auto row = [&launcher](const char *what) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(launcher), what) << launcher;
        };
        row("ANSI code page UTF-8") << settings2019 << u"activeCodePage"_s << QString() << u"UTF-8"_s;
        row("DPI aware per monitor, before Windows 10 1607")
                << settings2005 << u"dpiAware"_s << QString() << u"true/PM"_s;
        row("DPI awareness per monitor, version 2 first")
                << settings2016 << u"dpiAwareness"_s << QString() << u"PerMonitorV2, PerMonitor, system"_s;
        row("long paths") << settings2016 << u"longPathAware"_s << QString() << u"true"_s;
        row("runs as invoker")
                << asmV3 << u"requestedExecutionLevel"_s << u"level"_s << u"asInvoker"_s;
        row("Common Controls") << asmV1 << u"assemblyIdentity"_s << u"name"_s
                               << u"Microsoft.Windows.Common-Controls"_s;
        row("Common Controls 6") << asmV1 << u"assemblyIdentity"_s << u"version"_s << u"6.0.0.0"_s;
        row("Common Controls signed by Microsoft")
                << asmV1 << u"assemblyIdentity"_s << u"publicKeyToken"_s << u"6595b64144ccf1df"_s;
    }
}

void LauncherImageTest::manifestDeclares()
{
    QFETCH(QString, launcher);
    QFETCH(QString, namespaceUri);
    QFETCH(QString, element);
    QFETCH(QString, attribute);
    QFETCH(QString, value);

    const QList<ManifestElement> elements = manifestElements(embeddedManifest(builtPathOf(launcher)));
    QVERIFY2(!elements.isEmpty(), "no well-formed manifest of type RT_MANIFEST, identifier 1");
    QStringList found;
    for (const ManifestElement &candidate : elements) {
        if (candidate.namespaceUri != namespaceUri || candidate.name != element)
            continue;
        found.append(attribute.isEmpty() ? candidate.text.trimmed()
                                         : candidate.attributes.value(attribute).toString());
    }
    QVERIFY2(found.contains(value), qPrintable(u"found: "_s + found.join(u" | "_s)));
}

void LauncherImageTest::manifestSupportsWindowsVersions_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::newRow("GUI launcher") << guiLauncher;
    QTest::newRow("console launcher") << consoleLauncher;
}

// Windows gives a program the behaviour of the newest version its manifest lists.
void LauncherImageTest::manifestSupportsWindowsVersions()
{
    QFETCH(QString, launcher);

    QStringList supported;
    for (const ManifestElement &element : manifestElements(embeddedManifest(builtPathOf(launcher)))) {
        if (element.namespaceUri == compatibility && element.name == u"supportedOS"_s)
            supported.append(element.attributes.value(u"Id"_s).toString());
    }
    const QStringList expected = {
        u"{e2011457-1546-43c5-a5fe-008deee3d3f0}"_s,   // Windows Vista
        u"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"_s,   // Windows 7
        u"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"_s,   // Windows 8
        u"{1f676c76-80e1-4239-95bb-83d0f6d0da78}"_s,   // Windows 8.1
        u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s,   // Windows 10 and 11
    };
    QCOMPARE(supported, expected);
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
