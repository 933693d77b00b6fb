/*
 * Supplies what the tests around the JVM share: directories that the build passes in as macros,
 * CBOR parameter maps, an environment for the test-double JVM, and edits of reports and library
 * images. The main path runs from fixtureParameters, whose map a test may extend, to
 * runStampedLauncher, which encodes the map, writes it into a launcher and starts that. The
 * functions keep no state between calls.
 */
#include "jvmfixture.h"

#include "libraryimage.h"
#include "platform.h"
#include "runtimeparameters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace ParameterBlock;

QString fixtureClassesDirectory()
{
    return QStringLiteral(KORVANE_FIXTURE_CLASSES);
}

QString strayClassesDirectory()
{
    return QStringLiteral(KORVANE_FIXTURE_STRAY);
}

QString fixtureModulesDirectory()
{
    return QStringLiteral(KORVANE_FIXTURE_MODULES);
}

QString realJavaHome()
{
    return QStringLiteral(KORVANE_REAL_JAVA_HOME);
}

// The build's paths are the build machine's: made absolute here, a Unix path gains the drive
// that wine maps the root to.
QString fakeJavaHome()
{
    return QFileInfo(QStringLiteral(KORVANE_FAKE_JAVA_HOME)).absoluteFilePath();
}

QString fakeClientJavaHome()
{
    return QFileInfo(QStringLiteral(KORVANE_FAKE_CLIENT_JAVA_HOME)).absoluteFilePath();
}

QString incompleteJavaHome()
{
    return QFileInfo(QStringLiteral(KORVANE_INCOMPLETE_JAVA_HOME)).absoluteFilePath();
}

#ifdef KORVANE_RUNTIME_DEPENDENT_JAVA_HOME
QString runtimeDependentJavaHome()
{
    return QFileInfo(QStringLiteral(KORVANE_RUNTIME_DEPENDENT_JAVA_HOME)).absoluteFilePath();
}
#endif

QString jvmLibraryBelowHome(const QString &variant)
{
    return javaLibraryDirectoryName() + QLatin1Char('/') + variant + QLatin1Char('/')
            + jvmLibraryFilePattern().arg(QLatin1String("jvm"));
}

QStringList texts(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *text : utf8)
        list.append(QString::fromUtf8(text));
    return list;
}

QCborArray textArray(const QStringList &texts)
{
    QCborArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

QCborArray byteArrayArray(const QByteArrayList &bytes)
{
    QCborArray array;
    for (const QByteArray &element : bytes)
        array.append(element);
    return array;
}

QCborMap fixtureParameters(const QString &javaHome, const QString &mainClassName)
{
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), qint64(LocalJava));
    parameters.insert(qint64(LocalJavaHome), javaHome);
    parameters.insert(qint64(ClassPath), textArray({ fixtureClassesDirectory() }));
    parameters.insert(qint64(MainClass), mainClassName);
    return parameters;
}

LauncherRun runStampedLauncher(const QString &directory, const QCborMap &parameters,
                               const LauncherStart &start)
{
    const QString launcher = QDir(directory).filePath(executableFileName(QStringLiteral("Launcher")));
    // A launcher that could not be written is reported as a crashed run, so a test that checks
    // crashed fails there and does not go on to compare the output of a program that never
    // started.
    if (!writeStampedLauncher(launcher, encodeParameters(parameters))) {
        LauncherRun failed;
        failed.crashed = true;
        return failed;
    }
    return runLauncher(launcher, start);
}

QProcessEnvironment fakeJvmEnvironment(const QString &logPath, const QByteArray &scenario)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKEJVM_LOG"), logPath);
    // glibc overwrites freed memory at once, even small blocks, so that the double's check of
    // the option strings at DestroyJavaVM sees option data released too early. (It leaves the
    // last 8 bytes of its smallest blocks alone: options of under 9 bytes escape the check.)
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"));
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    if (!scenario.isEmpty())
        environment.insert(QStringLiteral("FAKEJVM_SCENARIO"), QString::fromLatin1(scenario));
    return environment;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file; a caller that must
    // tell them apart has to check for the file itself.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray withoutJdkFrames(const QByteArray &report)
{
    QByteArrayList kept;
    // Splitting and joining at the same character keeps the final line end: "a\n" splits into "a"
    // and an empty element, which join back to "a\n".
    for (const QByteArray &line : report.split('\n')) {
        if (!line.startsWith("\tat java.base/"))
            kept.append(line);
    }
    return kept.join('\n');
}

QByteArray withImageMachine(QByteArray image, quint16 machine)
{
    // A PE file holds at 0x3c the offset of its four-byte signature, and the machine number
    // follows that: 0x80 there gives 0x84. In ELF the number stands at 18, after 16 identification
    // bytes and the two-byte file type. The image must be long enough to hold these fields, as no
    // length is checked.
    const qsizetype at = image.startsWith("MZ") ? qFromLittleEndian<quint32>(image.constData() + 0x3c) + 4
                                                : 18;
    qToLittleEndian(machine, image.data() + at);
    return image;
}

quint16 foreignImageMachine(const QByteArray &image)
{
    // The image only decides the numbering, since PE and ELF have different numbers for one
    // processor.
    const bool pe = image.startsWith("MZ");
#ifdef Q_PROCESSOR_ARM_64
    return pe ? 0x8664 : 62;     // x64
#else
    return pe ? 0xaa64 : 183;    // ARM64
#endif
}

QString foreignProcessorName()
{
    // Patches a copy of the test double's library in memory and has inspectLibraryImage read it,
    // so the name comes from the image's header and the file on disk stays as built.
    const QByteArray built = readFile(QDir(fakeJavaHome()).filePath(jvmLibraryBelowHome(QStringLiteral("server"))));
    return machineName(inspectLibraryImage(withImageMachine(built, foreignImageMachine(built))));
}

bool makeLink(const QString &target, const QString &link)
{
    // QFile::link does not overwrite: a link name already taken makes this return false.
    return QDir().mkpath(QFileInfo(link).absolutePath()) && QFile::link(target, link);
}
