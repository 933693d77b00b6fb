// A host without any static plug-in: the stubs find no importer. Its own executable, because
// static plug-ins once registered stay registered for the life of the process.

#include "pluginfixture.h"

#include <QPluginLoader>
#include <QTest>

class TestPluginStubWithoutStaticPlugins : public QObject
{
    Q_OBJECT

private slots:
    void instanceIsNull_data();
    void instanceIsNull();
};

void TestPluginStubWithoutStaticPlugins::instanceIsNull_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("arcbridge") << builtArcbridgePath();
    QTest::newRow("korvaneplugin") << builtKorvanePluginPath();
}

void TestPluginStubWithoutStaticPlugins::instanceIsNull()
{
    QFETCH(QString, path);
    QVERIFY(QPluginLoader::staticPlugins().isEmpty());
    QPluginLoader loader(path);

    QCOMPARE(loader.instance(), nullptr);
    QVERIFY2(loader.isLoaded(), "the library loads; only the instance is missing");
}

QTEST_GUILESS_MAIN(TestPluginStubWithoutStaticPlugins)
#include "tst_pluginstub_nostaticplugins.moc"
