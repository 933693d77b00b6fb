#include "javaprobe.h"

#include "jvmlibrary.h"
#include "platform.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLatin1String>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>

// More than a release file of any Java holds.
static constexpr qint64 releaseFileLimit = 64 * 1024;

qint64 javaVersionNumber(const QString &version)
{
    QStringView number = version;
    // Before Java 9 the version was written 1.N; "1.8" and "1.8.0_301" stand for Java 8.
    if (number.startsWith(QLatin1String("1.")))
        number = number.sliced(2);
    qsizetype digits = 0;
    while (digits < number.size() && number.at(digits) >= u'0' && number.at(digits) <= u'9')
        ++digits;
    bool parsed = false;
    const qint64 value = number.first(digits).toLongLong(&parsed, 10);
    return parsed ? value : -1;
}

static QByteArray releaseFileOf(const QDir &home)
{
    QFile file(home.filePath(QStringLiteral("release")));
    // Not a device or a pipe, which could be read without end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(releaseFileLimit);
}

QString releaseJavaVersion(const QByteArray &releaseFile)
{
    static constexpr QByteArrayView key = "JAVA_VERSION=";
    const QByteArrayList lines = releaseFile.split('\n');
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(key))
            continue;
        QByteArray value = line.mid(key.size());
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return QString();
}

qint64 releaseFileVersion(const QDir &home)
{
    return javaVersionNumber(releaseJavaVersion(releaseFileOf(home)));
}

FoundJava releaseFileJava(const QString &javaFile)
{
    QDir home = QFileInfo(javaFile).dir();
    if (home.dirName() != QLatin1String("bin") || !home.cdUp())
        return FoundJava();
    // Java 8 writes "1.8.0_..." here, and its java.home is the jre below: it is probed.
    const qint64 version = releaseFileVersion(home);
    if (version < 9)
        return FoundJava();
    // A home that cannot be loaded from is left to the probe, whose java then fails as well and
    // lets the search go on.
    if (!locateJvmLibrary(home.path()).isFile())
        return FoundJava();
    // As java itself reports its home: with the system's separators.
    return { QDir::toNativeSeparators(home.path()), version, {} };
}

static void readProbeLine(ProbeResult &probe, const QByteArray &rawLine)
{
    static constexpr QByteArrayView javaHomePrefix = "java.home = ";
    static constexpr QByteArrayView versionPrefix = "java.specification.version = ";
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith(javaHomePrefix)) {
        probe.javaHome = line.mid(javaHomePrefix.size());
    } else if (line.startsWith(versionPrefix)) {
        QString version = QString::fromUtf8(line.mid(versionPrefix.size()));
        // Before Java 9 the version was written 1.N.
        if (version.startsWith(QLatin1String("1.")))
            version.remove(0, 2);
        bool parsed = false;
        const int number = version.toInt(&parsed, 10);
        probe.version = parsed ? number : -1;
    }
}

void readProbeOutput(ProbeOutputReader &reader, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        if (!reader.lineTooLong)
            reader.line += piece;
        // No property line is this long; holding it would let a child fill the memory.
        if (reader.line.size() > ProbeOutputReader::maximumLineLength) {
            reader.line.clear();
            reader.lineTooLong = true;
        }
        if (end < 0)
            return;
        finishProbeOutput(reader);
        bytes = bytes.sliced(end + 1);
    }
}

void finishProbeOutput(ProbeOutputReader &reader)
{
    if (!reader.lineTooLong)
        readProbeLine(reader.probe, reader.line);
    reader.line.clear();
    reader.lineTooLong = false;
}

ProbeResult parseProbeOutput(const QByteArray &output)
{
    ProbeOutputReader reader;
    readProbeOutput(reader, output);
    finishProbeOutput(reader);
    return reader.probe;
}

QString decodeProbeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromSystemCodePage(bytes) : text;
}

ProbeResult probeJava(const QString &program, int timeoutMs)
{
    QProcess child;
    // Before the guard, so that the tie holds until the child has been reaped.
    std::shared_ptr<void> tie;
    // Killed and reaped here rather than by the destructor, which would print a warning.
    const auto reapChild = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    tie = startTiedToThisProcess(
            child, program, { QStringLiteral("-XshowSettings:properties"), QStringLiteral(".") });
    // The output is read as it arrives rather than all at the end: a child that prints without
    // end would otherwise have all of it held in memory until the limit.
    const QDeadlineTimer deadline(timeoutMs);
    if (!child.waitForStarted(int(deadline.remainingTime())))
        return ProbeResult();
    ProbeOutputReader reader;
    while (child.state() == QProcess::Running) {
        if (deadline.hasExpired())
            return ProbeResult();
        child.waitForReadyRead(int(deadline.remainingTime()));
        readProbeOutput(reader, child.readAll());
    }
    readProbeOutput(reader, child.readAll());
    finishProbeOutput(reader);
    return reader.probe;
}
