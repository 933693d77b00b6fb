// qt_plugin_instance called from 16 threads at once, many times each: every call must walk the
// static plug-ins, find the importer and hand back a new object of its own, with nothing shared
// between the calls that could tear.

#include "pluginfixture.h"

#include <QCborMap>
#include <QLibrary>
#include <QList>
#include <QObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QtPlugin>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int threadCount = 16;
constexpr int callsPerThread = 500;

// A plain pointer is enough: starting a std::thread makes earlier writes visible to it, and
// nothing writes here while the threads run.
QtPluginMetaDataFunction libraryMetaData = nullptr;  // set before the threads start
std::atomic<int> creations{0};
std::atomic<int> foreignMetaData{0};

// Runs on the calling thread, so it only counts what it sees; the test function compares the
// counts after the join, since a failed QTest check merely returns from the function it stands in.
QObject *createInstance(QtPluginMetaDataFunction metaData)
{
    creations.fetch_add(1);
    if (metaData != libraryMetaData)
        foreignMetaData.fetch_add(1);
    return new QObject;
}

// A stand-in for the runtime library's importer, which this system does not include: it knows
// both libraries' creation-function names.
struct Importer : QObject
{
    // Written by hand, which works because the struct has no Q_OBJECT to declare its own. The
    // caller gets the address of createInstance in place of an object; other names take the normal
    // route.
    void *qt_metacast(const char *name) override
    {
        if (std::strcmp(name, "CreateArcBridgeFunction") != 0
            && std::strcmp(name, "CreatePluginInstanceFunction") != 0)
            return QObject::qt_metacast(name);
        QObject *(*function)(QtPluginMetaDataFunction) = createInstance;
        void *address = nullptr;
        // No static_cast leads from a function pointer to void *, so the bytes are copied.
        std::memcpy(&address, &function, sizeof address);
        return address;
    }
};

QObject *importerInstance()
{
    // Initialisation of a local static is thread-safe, so threads arriving together get the same
    // importer.
    static Importer importer;
    return &importer;
}

QPluginMetaData importerMetaData()
{
    // The returned metadata is only a pointer and a size, so the bytes must outlive the call. They
    // are a four-byte header with the Qt version, then a CBOR map with the interface identifier
    // under 2 and the class name under 3.
    static const QByteArray bytes = [] {
        const char header[] = { 1, QT_VERSION_MAJOR, QT_VERSION_MINOR, 0 };
        const QCborMap map{{2, QStringLiteral("io.korvane.PluginImporter")},
                           {3, QStringLiteral("HardeningImporter")}};
        return QByteArray(header, sizeof header) + map.toCborValue().toCbor();
    }();
    return { bytes.constData(), size_t(bytes.size()) };
}

} // namespace

class TestPluginThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void concurrentInstances_data();
    void concurrentInstances();
};

void TestPluginThreads::initTestCase()
{
    // Done once, before any row, so that the importer is among the static plug-ins when the
    // threads look for it.
    qRegisterStaticPluginFunction(QStaticPlugin(importerInstance, importerMetaData));
}

void TestPluginThreads::concurrentInstances_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("Arcbridge") << builtArcbridgePath();
    QTest::newRow("KorvanePlugin") << builtKorvanePluginPath();
}

void TestPluginThreads::concurrentInstances()
{
    QFETCH(QString, path);
    QLibrary library(path);
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const auto instance = reinterpret_cast<QtPluginInstanceFunction>(library.resolve("qt_plugin_instance"));
    libraryMetaData = reinterpret_cast<QtPluginMetaDataFunction>(library.resolve("qt_plugin_query_metadata_v2"));
    QVERIFY(instance && libraryMetaData);
    // The counters are globals shared by both rows; without a reset the second would end at 16000
    // creations, not 8000.
    creations = 0;
    foreignMetaData = 0;

    // Sized before the threads start and never resized, so each thread can append to its own list
    // without a lock.
    std::vector<QList<QObject *>> made(threadCount);
    QSemaphore start;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&start, &made, instance, t] {
            start.acquire();
            for (int call = 0; call < callsPerThread; ++call)
                made[size_t(t)].append(instance());
        });
    }
    // All threads wait on the semaphore, so their calls overlap from the first one.
    start.release(threadCount);
    for (std::thread &thread : threads)
        thread.join();

    std::vector<QObject *> objects;
    for (const QList<QObject *> &fromThread : made)
        objects.insert(objects.end(), fromThread.begin(), fromThread.end());
    // A failed check below returns early, and the objects are deleted even then.
    const auto deleteObjects = qScopeGuard([&objects] { qDeleteAll(objects); });
    // Sorting puts a null pointer first and equal pointers side by side, which the next checks
    // rely on. All objects are still alive, so an address seen twice means one object returned
    // twice.
    std::sort(objects.begin(), objects.end());
    QCOMPARE(objects.size(), size_t(threadCount * callsPerThread));
    QVERIFY(objects.front() != nullptr);
    QVERIFY2(std::adjacent_find(objects.begin(), objects.end()) == objects.end(),
             "two calls returned the same object");
    // 16 threads of 500 calls make 8000: each object came from createInstance, with no creation
    // extra or lost.
    QCOMPARE(creations.load(), threadCount * callsPerThread);
    QCOMPARE(foreignMetaData.load(), 0);
}

QTEST_APPLESS_MAIN(TestPluginThreads)
#include "tst_pluginthreads.moc"
