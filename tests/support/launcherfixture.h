#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The launcher as built, before any parameters were written into it.
QString builtLauncherPath();

// The marker that stands at the start of an unwritten parameter block, and the block's size.
QByteArray parameterBlockMarker();
constexpr qsizetype parameterBlockSize = 16401;

// Copies the built launcher to `path`, executable, and writes `blockBytes` over its parameter
// block from the marker on. Unlike the deployment tool it writes anything it is given (raw
// bytes, tags, cut-off encodings): the tests need blocks that no well-behaved writer makes.
// Returns false, with a test failure message, when that cannot be done.
bool writeStampedLauncher(const QString &path, const QByteArray &blockBytes);

// The encoding of a parameter map, as a well-behaved writer would put it into the block.
QByteArray encodeParameters(const QCborMap &parameters);

struct LauncherRun
{
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = 0;
    bool crashed = false;
};

struct LauncherStart
{
    QStringList arguments;
    QString workingDirectory;                  // empty: the test's current directory
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray argv0;                          // when set, the child's argv[0] instead of the program path
    int timeoutMs = 60000;
};

// Runs a launcher and waits for it to end.
LauncherRun runLauncher(const QString &program, const LauncherStart &start = {});
