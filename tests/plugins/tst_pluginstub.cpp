// The stubs' instantiation through Qt's real plug-in loader, with importers registered in this
// process as Qt static plug-ins. The importers stand in for the runtime library that registers
// the real one, which is not part of this system; they honour its contract and record what the
// stubs ask of them. What each one does is set by the test that runs.

#include "pluginfixture.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>
#include <QtPlugin>

#include <utility>

namespace {

const char arcbridgeCreationName[] = "CreateArcBridgeFunction";
const char korvanePluginCreationName[] = "CreatePluginInstanceFunction";

struct ImporterBehaviour
{
    bool yieldsObject = true;
    QByteArrayList knownNames;
    bool creationYieldsObject = true;
};

// One call of an importer's creation function: what it was given and what it made.
struct Creation
{
    QByteArray importer;
    QtPluginMetaDataFunction metaDataFunction = nullptr;
    QCborMap metaData;
    size_t metaDataSize = 0;
    QObject *object = nullptr;
};

struct ImporterRecord
{
    ImporterBehaviour behaviour;
    int instanceCalls = 0;
};

ImporterRecord firstImporter;
ImporterRecord secondImporter;
QList<Creation> creations;
int decoyInstanceCalls = 0;

QObject *create(const QByteArray &importer, const ImporterBehaviour &behaviour,
                QtPluginMetaDataFunction metaDataFunction)
{
    Creation creation;
    creation.importer = importer;
    creation.metaDataFunction = metaDataFunction;
    const QPluginMetaData metaData = metaDataFunction();
    creation.metaDataSize = metaData.size;
    // Behind the four header bytes lies the CBOR map.
    creation.metaData = QCborValue::fromCbor(QByteArray(static_cast<const char *>(metaData.data) + 4,
                                                        qsizetype(metaData.size) - 4)).toMap();
    if (behaviour.creationYieldsObject)
        creation.object = new QObject;
    creations.append(creation);
    return creation.object;
}

QObject *createForFirst(QtPluginMetaDataFunction metaDataFunction)
{
    return create(QByteArrayLiteral("first"), firstImporter.behaviour, metaDataFunction);
}

QObject *createForSecond(QtPluginMetaDataFunction metaDataFunction)
{
    return create(QByteArrayLiteral("second"), secondImporter.behaviour, metaDataFunction);
}

using CreationFunction = QObject *(*)(QtPluginMetaDataFunction);

// The importer's one duty: answer a creation-function name with the function's address.
struct TestImporter : QObject
{
    TestImporter(const ImporterRecord *importerRecord, CreationFunction creationFunction)
        : record(importerRecord), creation(creationFunction) {}

    void *qt_metacast(const char *name) override
    {
        if (record->behaviour.knownNames.contains(name))
            return reinterpret_cast<void *>(creation);
        return nullptr;
    }

    const ImporterRecord *record;
    CreationFunction creation;
};

QObject *firstImporterInstance()
{
    static TestImporter importer(&firstImporter, createForFirst);
    ++firstImporter.instanceCalls;
    return firstImporter.behaviour.yieldsObject ? &importer : nullptr;
}

QObject *secondImporterInstance()
{
    static TestImporter importer(&secondImporter, createForSecond);
    ++secondImporter.instanceCalls;
    return secondImporter.behaviour.yieldsObject ? &importer : nullptr;
}

QObject *decoyInstance()
{
    ++decoyInstanceCalls;
    return nullptr;
}

// Static plug-in metadata: Qt's four header bytes and a CBOR map with integer keys, the IID
// under key 2. The entries are registered in this order, so every entry that must be passed
// over stands before the two importers.
const QCborValue noIid = QCborValue(QCborValue::Undefined);
const QString importerIid = QStringLiteral("io.korvane.PluginImporter");

struct StaticEntry
{
    QCborValue iid;
    QtPluginInstanceFunction instance;
};

constexpr int staticEntryCount = 13;

// First the entries whose IID is not the JSON string "io.korvane.PluginImporter": values of
// other JSON types, its characters as a CBOR byte string (which Qt shows as base64url text),
// strings that differ in case, length or a trailing space, and no IID at all.
QList<StaticEntry> staticEntries()
{
    const QByteArray iidBytes = importerIid.toLatin1();
    return {
        {42, decoyInstance},
        {true, decoyInstance},
        {QCborValue(nullptr), decoyInstance},
        {QCborArray{importerIid}, decoyInstance},
        {QCborMap{{QStringLiteral("IID"), importerIid}}, decoyInstance},
        {iidBytes, decoyInstance},          // the right characters, as a byte string
        {importerIid.toLower(), decoyInstance},
        {importerIid.chopped(1), decoyInstance},
        {importerIid + QLatin1Char(' '), decoyInstance},
        {noIid, decoyInstance},
        {importerIid, nullptr},              // the importer IID, but no instance function
        {importerIid, firstImporterInstance},
        {importerIid, secondImporterInstance},
    };
}

QList<QByteArray> registeredMetaData;

template <int Entry>
QPluginMetaData entryMetaData()
{
    const QByteArray &bytes = registeredMetaData.at(Entry);
    return { bytes.constData(), size_t(bytes.size()) };
}

template <int... Entries>
void registerStaticEntries(const QList<StaticEntry> &entries, std::integer_sequence<int, Entries...>)
{
    const char header[] = { 1, QT_VERSION_MAJOR, QT_VERSION_MINOR, 0 };
    for (const StaticEntry &entry : entries) {
        QCborMap map{{3, QStringLiteral("TestImporter")}};
        if (!entry.iid.isUndefined())
            map.insert(2, entry.iid);
        registeredMetaData.append(QByteArray(header, sizeof(header)) + map.toCborValue().toCbor());
    }
    (qRegisterStaticPluginFunction(QStaticPlugin(entries.at(Entries).instance, entryMetaData<Entries>)), ...);
}

// Whether the creation function was handed this library's own export.
bool receivedOwnMetaDataFunction(const Creation &creation, const QString &path)
{
    const auto own = reinterpret_cast<QtPluginMetaDataFunction>(
            QLibrary(path).resolve("qt_plugin_query_metadata_v2"));
    return own && creation.metaDataFunction == own;
}

QtPluginInstanceFunction libraryInstanceFunction(const QString &path)
{
    return reinterpret_cast<QtPluginInstanceFunction>(QLibrary(path).resolve("qt_plugin_instance"));
}

void setImporters(const ImporterBehaviour &first, const ImporterBehaviour &second)
{
    firstImporter = { first, 0 };
    secondImporter = { second, 0 };
    for (const Creation &creation : std::as_const(creations))
        delete creation.object;
    creations.clear();
    decoyInstanceCalls = 0;
}

} // namespace

Q_DECLARE_METATYPE(ImporterBehaviour)

class TestPluginStub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loaderReadsMetaDataFromTheFile_data();
    void loaderReadsMetaDataFromTheFile();
    void loaderInstanceIsTheCreatedObject_data();
    void loaderInstanceIsTheCreatedObject();
    void instanceFollowsTheImporters_data();
    void instanceFollowsTheImporters();
    void everyCallCreatesAnotherObject_data();
    void everyCallCreatesAnotherObject();
    void ownMetaDataWhenTheOtherIsGlobal_data();
    void ownMetaDataWhenTheOtherIsGlobal();
    void cleanupTestCase();
};

void TestPluginStub::initTestCase()
{
    const QList<StaticEntry> entries = staticEntries();
    QCOMPARE(entries.size(), staticEntryCount);
    registerStaticEntries(entries, std::make_integer_sequence<int, staticEntryCount>());
    QCOMPARE(QPluginLoader::staticPlugins().size(), entries.size());
}

// Runs first: Qt reads the section from the file only while nothing in the process has loaded
// the library; afterwards it asks the loaded library's own function.
void TestPluginStub::loaderReadsMetaDataFromTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("iid");
    QTest::addColumn<QJsonValue>("className");
    QTest::newRow("arcbridge") << builtArcbridgePath()
                               << QJsonValue(QStringLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface"))
                               << QJsonValue(QStringLiteral("Arcbridge"));
    QTest::newRow("korvaneplugin placeholder") << builtKorvanePluginPath()
                                               << QJsonValue(QJsonValue::Undefined)
                                               << QJsonValue(QJsonValue::Undefined);
}

void TestPluginStub::loaderReadsMetaDataFromTheFile()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, iid);
    QFETCH(QJsonValue, className);
    QPluginLoader loader(path);
    QVERIFY(!loader.isLoaded());

    const QJsonObject metaData = loader.metaData();
    QVERIFY2(!metaData.isEmpty(), qPrintable(loader.errorString()));
    QCOMPARE(metaData.value(QLatin1String("IID")), iid);
    QCOMPARE(metaData.value(QLatin1String("className")), className);
    QCOMPARE(metaData.value(QLatin1String("version")).toInteger(),
             QT_VERSION_CHECK(QT_VERSION_MAJOR, QT_VERSION_MINOR, 0));
    QVERIFY(!loader.isLoaded());
}

void TestPluginStub::loaderInstanceIsTheCreatedObject_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<size_t>("metaDataSize");
    QTest::addColumn<QCborValue>("iid");
    QTest::newRow("arcbridge") << builtArcbridgePath() << size_t(66)
                               << QCborValue(QStringLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface"));
    QTest::newRow("korvaneplugin") << builtKorvanePluginPath() << size_t(1028) << QCborValue();
}

void TestPluginStub::loaderInstanceIsTheCreatedObject()
{
    QFETCH(QString, path);
    QFETCH(size_t, metaDataSize);
    QFETCH(QCborValue, iid);
    setImporters({ true, { arcbridgeCreationName, korvanePluginCreationName } }, {});
    QPluginLoader loader(path);

    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    QCOMPARE(creations.size(), 1);
    QCOMPARE(instance, creations.first().object);
    QVERIFY(receivedOwnMetaDataFunction(creations.first(), path));
    QCOMPARE(creations.first().metaDataSize, metaDataSize);
    QCOMPARE(creations.first().metaData.value(2), iid);
    QCOMPARE(decoyInstanceCalls, 0);
}

void TestPluginStub::instanceFollowsTheImporters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ImporterBehaviour>("first");
    QTest::addColumn<ImporterBehaviour>("second");
    QTest::addColumn<QByteArray>("creator");       // whose creation function runs, if any
    QTest::addColumn<bool>("objectReturned");
    QTest::addColumn<int>("secondInstanceCalls");

    const QByteArrayList bothNames{ arcbridgeCreationName, korvanePluginCreationName };
    const ImporterBehaviour knowsBoth{ true, bothNames };
    const ImporterBehaviour yieldsNull{ false, bothNames };

    QTest::newRow("arcbridge, the first importer serves")
            << builtArcbridgePath() << ImporterBehaviour{ true, { arcbridgeCreationName } } << knowsBoth
            << QByteArray("first") << true << 0;
    QTest::newRow("korvaneplugin, the first importer serves")
            << builtKorvanePluginPath() << ImporterBehaviour{ true, { korvanePluginCreationName } } << knowsBoth
            << QByteArray("first") << true << 0;
    QTest::newRow("first importer knows no such name: null, the second is not tried")
            << builtArcbridgePath() << ImporterBehaviour{ true, { korvanePluginCreationName } } << knowsBoth
            << QByteArray() << false << 0;
    QTest::newRow("first importer yields null: the second serves")
            << builtArcbridgePath() << yieldsNull << knowsBoth << QByteArray("second") << true << 1;
    QTest::newRow("creation function yields null")
            << builtKorvanePluginPath() << ImporterBehaviour{ true, bothNames, false } << knowsBoth
            << QByteArray("first") << false << 0;
    QTest::newRow("no importer yields an object")
            << builtArcbridgePath() << yieldsNull << yieldsNull << QByteArray() << false << 1;
}

// The stub's own export is called, as Qt's loader calls it: the loader itself would call it
// once per library and keep the object for every later instance().
void TestPluginStub::instanceFollowsTheImporters()
{
    QFETCH(QString, path);
    QFETCH(ImporterBehaviour, first);
    QFETCH(ImporterBehaviour, second);
    QFETCH(QByteArray, creator);
    QFETCH(bool, objectReturned);
    QFETCH(int, secondInstanceCalls);
    setImporters(first, second);
    const QtPluginInstanceFunction instanceFunction = libraryInstanceFunction(path);
    QVERIFY(instanceFunction);

    QObject *instance = instanceFunction();
    QCOMPARE(firstImporter.instanceCalls, 1);
    QCOMPARE(secondImporter.instanceCalls, secondInstanceCalls);
    QCOMPARE(decoyInstanceCalls, 0);
    QCOMPARE(instance != nullptr, objectReturned);
    if (creator.isEmpty()) {
        QCOMPARE(creations.size(), 0);
        return;
    }
    QCOMPARE(creations.size(), 1);
    QCOMPARE(creations.first().importer, creator);
    QVERIFY(receivedOwnMetaDataFunction(creations.first(), path));
    QCOMPARE(instance, creations.first().object);
}

void TestPluginStub::everyCallCreatesAnotherObject_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("arcbridge") << builtArcbridgePath();
    QTest::newRow("korvaneplugin") << builtKorvanePluginPath();
}

void TestPluginStub::everyCallCreatesAnotherObject()
{
    QFETCH(QString, path);
    setImporters({ true, { arcbridgeCreationName, korvanePluginCreationName } }, {});
    const QtPluginInstanceFunction instanceFunction = libraryInstanceFunction(path);
    QVERIFY(instanceFunction);

    QObject *earlier = instanceFunction();
    QObject *later = instanceFunction();
    QCOMPARE(firstImporter.instanceCalls, 2);
    QCOMPARE(creations.size(), 2);
    QVERIFY(earlier);
    QVERIFY(later != earlier);
    QCOMPARE(earlier, creations.at(0).object);
    QCOMPARE(later, creations.at(1).object);
}

void TestPluginStub::ownMetaDataWhenTheOtherIsGlobal_data()
{
    QTest::addColumn<QString>("globalPath");
    QTest::addColumn<QString>("path");
    QTest::addColumn<size_t>("metaDataSize");
    QTest::newRow("korvaneplugin global, arcbridge loaded")
            << builtKorvanePluginPath() << builtArcbridgePath() << size_t(66);
    QTest::newRow("arcbridge global, korvaneplugin loaded")
            << builtArcbridgePath() << builtKorvanePluginPath() << size_t(1028);
}

// Both libraries export the same two names. A library loaded into the global scope (a plug-in
// of another deployment, or one loaded with that hint) must not lend its export to the stub that
// Qt loads next: the creation function has to receive the loaded library's own metadata.
// Copies, because the libraries of the earlier cases are loaded already and bound for good.
// Last, because the global library stays in the process.
void TestPluginStub::ownMetaDataWhenTheOtherIsGlobal()
{
    QFETCH(QString, globalPath);
    QFETCH(QString, path);
    QFETCH(size_t, metaDataSize);
    QTemporaryDir copies;
    QVERIFY(copies.isValid());
    const QString globalCopy = copies.filePath(QStringLiteral("global-") + QFileInfo(globalPath).fileName());
    const QString copy = copies.filePath(QFileInfo(path).fileName());
    QVERIFY(QFile::copy(globalPath, globalCopy));
    QVERIFY(QFile::copy(path, copy));
    QLibrary global(globalCopy);
    global.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    QVERIFY2(global.load(), qPrintable(global.errorString()));
    setImporters({ true, { arcbridgeCreationName, korvanePluginCreationName } }, {});

    QPluginLoader loader(copy);
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    QCOMPARE(creations.size(), 1);
    QVERIFY(receivedOwnMetaDataFunction(creations.first(), copy));
    QCOMPARE(creations.first().metaDataSize, metaDataSize);
}

// Each case frees the objects of the one before; this frees the last case's.
void TestPluginStub::cleanupTestCase()
{
    setImporters({}, {});
}

QTEST_GUILESS_MAIN(TestPluginStub)
#include "tst_pluginstub.moc"
