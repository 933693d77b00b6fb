#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QString>

// What a Java says about itself: the `release` file beside its bin directory, or else the
// properties that its java launcher prints.

// A Java the search came upon: its home, its version (-1 when unknown), and the processor its
// JVM library is built for when that is not this launcher's (empty otherwise, and when it was
// not looked at).
struct FoundJava
{
    QString home;
    qint64 version = -1;
    QString otherProcessor;
};

// The Java version a version text stands for, read as a probe's version is: without a leading
// "1.", the leading decimal number ("1.8" and "1.8.0_301" give 8, "17.0.2" gives 17); -1 when
// there is none. Registry subkeys and the release file's JAVA_VERSION are written so.
qint64 javaVersionNumber(const QString &version);

// The JAVA_VERSION that a Java home's release file states, without its quotes; empty when the
// file states none.
QString releaseJavaVersion(const QByteArray &releaseFile);

// The version that the release file of a Java home states, -1 when none.
qint64 releaseFileVersion(const QDir &home);

// A Java 9 or later says what it is in <home>/release, beside <home>/bin/java: that Java for
// the java file (its path with every link resolved), with no JVM started. Its home is empty
// when the file says nothing of the kind, the layout is another (Java 8's java.home is
// <home>/jre), or the home has no JVM library: those are probed.
FoundJava releaseFileJava(const QString &javaFile);

// What a probed java reported about itself.
struct ProbeResult
{
    QByteArray javaHome;
    int version = -1;
};

// Reads the "java.home = " and "java.specification.version = " lines of a probe's output; a
// later line replaces what an earlier one set.
ProbeResult parseProbeOutput(const QByteArray &output);

// The same, piece by piece as the output arrives: only the line being read is held.
struct ProbeOutputReader
{
    static constexpr qsizetype maximumLineLength = 1 << 20;
    ProbeResult probe;
    QByteArray line;
    bool lineTooLong = false;
};
void readProbeOutput(ProbeOutputReader &reader, QByteArrayView bytes);
void finishProbeOutput(ProbeOutputReader &reader); // at the end of the output

// Text from a probe's property line: UTF-8 when it is valid UTF-8, else the system's ANSI code
// page, in which a Windows java.exe writes to a pipe.
QString decodeProbeText(const QByteArray &bytes);

// Runs the program with -XshowSettings:properties and waits at most timeoutMs for it; a child
// that did not start or did not end reports nothing, and one still running is killed. The child
// dies with the launcher.
ProbeResult probeJava(const QString &program, int timeoutMs);
