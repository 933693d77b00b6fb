// The two searches that walk what the machine holds, on trees and programs built to make them
// run on: the fallback search for the JVM library through deep trees and link loops, and the
// probe of a java that floods its output or never ends. None of these may hang the launcher.

#include "javaprobe.h"
#include "jvmlibrary.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

enum class Tree {
    DeepWithLibrary,
    DeepWithoutLibrary,
    LinkToBinBeforeLibrary,
    LinkToBinOnly,
    LinksToEachOther,
    LinkToAncestorOfHome,
    EveryLevelLinksToTop,
};

constexpr int treeDepth = 200;

QString libraryFileName()
{
    return jvmLibraryFilePattern().arg(QStringLiteral("jvm"));
}

bool makeFile(const QString &path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
            && file.write("not a library") > 0;
}

bool makeLink(const QString &target, const QString &link)
{
    return QDir().mkpath(QFileInfo(link).absolutePath()) && QFile::link(target, link);
}

QString deepPath(const QString &top)
{
    QString path = top;
    for (int level = 0; level < treeDepth; ++level)
        path += QStringLiteral("/d");
    return path;
}

// Builds the Java home's tree and returns the library the search must find, empty for none.
QString buildTree(const QString &javaHome, Tree tree)
{
    const QString bin = javaHome + QLatin1Char('/') + javaLibraryDirectoryName();
    QString expected;
    switch (tree) {
    case Tree::DeepWithLibrary:
        expected = deepPath(bin) + QLatin1Char('/') + libraryFileName();
        if (!makeFile(expected))
            return QStringLiteral("!");
        break;
    case Tree::DeepWithoutLibrary:
        if (!QDir().mkpath(deepPath(bin)))
            return QStringLiteral("!");
        break;
    case Tree::LinkToBinBeforeLibrary:
        // "a" comes before "b": the loop is walked into first.
        expected = bin + QStringLiteral("/b/") + libraryFileName();
        if (!makeLink(bin, bin + QStringLiteral("/a/loop")) || !makeFile(expected))
            return QStringLiteral("!");
        break;
    case Tree::LinkToBinOnly:
        if (!makeLink(bin, bin + QStringLiteral("/a/loop")))
            return QStringLiteral("!");
        break;
    case Tree::LinksToEachOther:
        if (!makeLink(bin + QStringLiteral("/y"), bin + QStringLiteral("/x"))
            || !makeLink(bin + QStringLiteral("/x"), bin + QStringLiteral("/y")))
            return QStringLiteral("!");
        break;
    case Tree::LinkToAncestorOfHome:
        if (!makeLink(QFileInfo(javaHome).absolutePath(), bin + QStringLiteral("/up")))
            return QStringLiteral("!");
        break;
    case Tree::EveryLevelLinksToTop: {
        // Without a record of what was entered, each link would multiply the work.
        QString level = bin;
        for (int depth = 0; depth < treeDepth; ++depth) {
            if (!makeLink(bin, level + QStringLiteral("/back")))
                return QStringLiteral("!");
            level += QStringLiteral("/d");
        }
        expected = level + QLatin1Char('/') + libraryFileName();
        if (!makeFile(expected))
            return QStringLiteral("!");
        break;
    }
    }
    return expected;
}

// A stand-in for java: a shell script, since the probe's output is what is under test and no
// real java prints without end or floods its output.
QString writeProbeScript(const QTemporaryDir &directory, const QByteArray &body)
{
    const QString path = directory.filePath(QStringLiteral("java"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body + '\n') < 0)
        return QString();
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

qint64 peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

Q_DECLARE_METATYPE(Tree)

class TestSearchLimits : public QObject
{
    Q_OBJECT

private slots:
    void fallbackSearchEnds_data();
    void fallbackSearchEnds();
    // First of the probes, while the process's peak memory is still low.
    void endlessProbeOutputIsNotHoarded();
    void floodedProbeOutputIsRead();
    void endlessProbeIsKilledAtTheLimit();
};

void TestSearchLimits::fallbackSearchEnds_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::newRow("library at the bottom of a tree 200 deep") << Tree::DeepWithLibrary;
    QTest::newRow("tree 200 deep without the library") << Tree::DeepWithoutLibrary;
    QTest::newRow("link back to bin, library after it") << Tree::LinkToBinBeforeLibrary;
    QTest::newRow("link back to bin, no library") << Tree::LinkToBinOnly;
    QTest::newRow("two links naming each other") << Tree::LinksToEachOther;
    QTest::newRow("link to the directory above the Java home") << Tree::LinkToAncestorOfHome;
    QTest::newRow("a link back to bin on each of 200 levels") << Tree::EveryLevelLinksToTop;
}

void TestSearchLimits::fallbackSearchEnds()
{
    QFETCH(Tree, tree);
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString javaHome = directory.filePath(QStringLiteral("home"));
    const QString expected = buildTree(javaHome, tree);
    QVERIFY2(expected != QLatin1String("!"), "the tree could not be built");

    const QFileInfo located = locateJvmLibrary(javaHome);
    if (expected.isEmpty()) {
        QVERIFY2(!located.isFile(), qPrintable(located.filePath()));
    } else {
        QVERIFY(located.isFile());
        QCOMPARE(located.canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    }
}

void TestSearchLimits::floodedProbeOutputIsRead()
{
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // 50 MB of short lines (2.76 million of 19 bytes), then the two properties, as a noisy
    // wrapper around java might print them.
    const QString java = writeProbeScript(directory, QByteArrayLiteral(
            "yes '    padding = line' | head -n 2760000\n"
            "printf '    java.home = /opt/flooded\\n    java.specification.version = 21\\n'"));
    QVERIFY(!java.isEmpty());
    const ProbeResult probe = probeJava(java, 60000);
    QCOMPARE(probe.javaHome, QByteArrayLiteral("/opt/flooded"));
    QCOMPARE(probe.version, 21);
}

void TestSearchLimits::endlessProbeIsKilledAtTheLimit()
{
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString pidFile = directory.filePath(QStringLiteral("pid"));
    // exec keeps the script's process id for the sleep, so the file names the child itself.
    const QString java = writeProbeScript(directory,
            "echo $$ > '" + pidFile.toLocal8Bit() + "'\n"
            "echo '    java.home = /opt/hung'\n"
            "echo '    java.specification.version = 21'\n"
            "exec sleep 600");
    QVERIFY(!java.isEmpty());

    const ProbeResult probe = probeJava(java, 500);
    QCOMPARE(probe.javaHome, QByteArray());
    QCOMPARE(probe.version, -1);

    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    bool parsed = false;
    const pid_t child = pid_t(pid.readAll().trimmed().toInt(&parsed));
    QVERIFY(parsed && child > 0);
    // Killed and reaped: the process id is gone, not left as a zombie.
    QCOMPARE(::kill(child, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestSearchLimits::endlessProbeOutputIsNotHoarded()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in its quarantine, so the peak says nothing here");
#endif
    const QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString java = writeProbeScript(directory,
            QByteArrayLiteral("exec yes '    java.specification.version = 21'"));
    QVERIFY(!java.isEmpty());

    // The real limit is 30 seconds; two show the trend. A probe that keeps everything a
    // child prints until the limit holds hundreds of megabytes by then, and at the real
    // limit tens of gigabytes.
    const qint64 before = peakResidentKilobytes();
    const ProbeResult probe = probeJava(java, 2000);
    const qint64 grownMegabytes = (peakResidentKilobytes() - before) / 1024;
    QCOMPARE(probe.version, -1);
    QVERIFY2(grownMegabytes < 64,
             qPrintable(QStringLiteral("the probe held %1 MB of output").arg(grownMegabytes)));
}

QTEST_APPLESS_MAIN(TestSearchLimits)
#include "tst_searchlimits.moc"
