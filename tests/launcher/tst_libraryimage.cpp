/*
 * Checks what is read out of a JVM library file: its format, its processor and whether it ends too
 * early. The test double's library, and the JDK's where there is one, serve as good input; the
 * tests derive bad input from them by truncating the bytes or replacing the machine number.
 * Results are compared with ownLibraryImage(), so the expectations follow the platform the tests
 * are built for. The last test repeats the main cases through readLibraryImage(), which takes a
 * path instead of bytes.
 */
#include "jvmfixture.h"
#include "libraryimage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// JVM library files as the linker made them: the test double's, in this system's format, and
// the JDK's own where the machine has one of the build's target.
static QStringList builtLibraries()
{
    // The test double has to stay first and is present on every machine: several tests take
    // first() to mean it.
    QStringList libraries = { QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)) };
    if (!realJavaHome().isEmpty())
        libraries.append(QDir(realJavaHome()).filePath(jvmLibraryBelowHome(u"server"_s)));
    return libraries;
}

class LibraryImageTest : public QObject
{
    Q_OBJECT

private slots:
    void builtLibrariesAreWholeAndOurOwn();
    void cutShort_data();
    void cutShort();
    void anotherProcessor_data();
    void anotherProcessor();
    void notALibrary_data();
    void notALibrary();
    void readsAFileOnDisk();
};

void LibraryImageTest::builtLibrariesAreWholeAndOurOwn()
{
    for (const QString &path : builtLibraries()) {
        const LibraryImage image = inspectLibraryImage(readFile(path));
        // Without this check, the comparison below would also pass if both images were
        // Unrecognised.
        QVERIFY2(image.format != LibraryImage::Unrecognised, qPrintable(path));
        QCOMPARE(image.format, ownLibraryImage().format);
        QCOMPARE(image.machine, ownLibraryImage().machine);
        QVERIFY2(!image.cutShort, qPrintable(path));
        QVERIFY(!isForAnotherProcessor(image));
    }
}

void LibraryImageTest::cutShort_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<qsizetype>("length");

    for (const QString &library : builtLibraries()) {
        // Drops the file name and the directory holding it; the path that remains tells the rows
        // of the two libraries apart.
        const QByteArray name = QFileInfo(QFileInfo(library).path()).path().toUtf8();
        const qsizetype size = QFileInfo(library).size();
        // An interrupted copy ends anywhere: inside the headers, or in the data they place.
        QTest::newRow((name + ": magic only").constData()) << library << qsizetype(4);
        // An ELF header takes 52 or 64 bytes and the DOS header of a PE file 64, so 40 bytes end
        // inside either.
        QTest::newRow((name + ": 40 bytes").constData()) << library << qsizetype(40);
        QTest::newRow((name + ": 5 KB").constData()) << library << qsizetype(5000);
        // The test double's debug information follows its data, and losing it does no harm;
        // the JDK's library is data nearly to its end.
        if (library != builtLibraries().first())
            QTest::newRow((name + ": half").constData()) << library << size / 2;
    }
}

void LibraryImageTest::cutShort()
{
    QFETCH(QString, library);
    QFETCH(qsizetype, length);

    const LibraryImage image = inspectLibraryImage(readFile(library).left(length));
    // Even four bytes have to yield the format, so that an incomplete library is told from a file
    // that is no library at all.
    QCOMPARE(image.format, ownLibraryImage().format);
    QVERIFY(image.cutShort);
}

void LibraryImageTest::anotherProcessor_data()
{
    // Each row carries the processor's number in both formats, as ELF and PE count machines
    // differently; the test picks the one that fits the file.
    QTest::addColumn<quint16>("elfMachine");
    QTest::addColumn<quint16>("peMachine");
    QTest::addColumn<QString>("name");

    QTest::newRow("x64") << quint16(62) << quint16(0x8664) << u"x64"_s;
    QTest::newRow("ARM64") << quint16(183) << quint16(0xaa64) << u"ARM64"_s;
    QTest::newRow("x86") << quint16(3) << quint16(0x14c) << u"x86"_s;
    // An empty name stands for the fallback text: 243 is expected as "machine type 0x00f3", padded
    // to four hexadecimal digits.
    QTest::newRow("RISC-V, without a name") << quint16(243) << quint16(0x5064) << QString();
}

void LibraryImageTest::anotherProcessor()
{
    QFETCH(quint16, elfMachine);
    QFETCH(quint16, peMachine);
    QFETCH(QString, name);

    const QByteArray built = readFile(builtLibraries().first());
    const quint16 machine = built.startsWith("MZ") ? peMachine : elfMachine;
    const LibraryImage image = inspectLibraryImage(withImageMachine(built, machine));
    QCOMPARE(image.machine, machine);
    QVERIFY(!image.cutShort);
    // The row for the build's own processor expects false and the others true, so the same table
    // holds on whichever processor the tests are built for.
    QCOMPARE(isForAnotherProcessor(image), machine != ownLibraryImage().machine);
    QCOMPARE(machineName(image),
             name.isEmpty() ? u"machine type 0x%1"_s.arg(machine, 4, 16, QLatin1Char('0')) : name);
}

void LibraryImageTest::notALibrary_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("#!/bin/sh\nexec java \"$@\"\n");
    // The literal is split after \x7f because the E that follows is a hexadecimal digit and would
    // be taken into the escape. The fifth byte, 7, is the class, for which ELF defines only 1 and
    // 2.
    QTest::newRow("ELF of no known class") << QByteArray("\x7f" "ELF\x07\x01", 6) + QByteArray(80, '\0');
    // The two letters and 0x3a zeros fill 0x3c bytes, the place where the offset of the PE header
    // is stored. The offset 0x40 is 64, exactly where the x bytes begin, so it leads inside the
    // file but to no PE signature.
    QTest::newRow("MZ without a PE header")
            << QByteArray("MZ") + QByteArray(0x3a, '\0') + QByteArray("\x40\0\0\0", 4)
                    + QByteArray(64, 'x');
}

void LibraryImageTest::notALibrary()
{
    QFETCH(QByteArray, contents);

    const LibraryImage image = inspectLibraryImage(contents);
    QCOMPARE(image.format, LibraryImage::Unrecognised);
    // An unrecognised file gets no further verdict: it counts neither as truncated nor as built
    // for another processor.
    QVERIFY(!image.cutShort);
    QVERIFY(!isForAnotherProcessor(image));
}

void LibraryImageTest::readsAFileOnDisk()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString library = builtLibraries().first();
    const QString cut = directory.filePath(u"cut"_s);
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(readFile(library).left(5000)) == 5000);
    // Closing writes out what QFile still buffers; readLibraryImage() opens the file by its path
    // and might otherwise find fewer bytes.
    file.close();

    QVERIFY(!readLibraryImage(library).cutShort);
    QCOMPARE(readLibraryImage(library).machine, ownLibraryImage().machine);
    QVERIFY(readLibraryImage(cut).cutShort);
    // A path that cannot be read as a file, be it missing or a directory, gives the same result as
    // contents that are no library.
    QCOMPARE(readLibraryImage(directory.filePath(u"missing"_s)).format, LibraryImage::Unrecognised);
    QCOMPARE(readLibraryImage(directory.path()).format, LibraryImage::Unrecognised);
}

QTEST_GUILESS_MAIN(LibraryImageTest)
#include "tst_libraryimage.moc"
