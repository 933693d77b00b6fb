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

// Copies the built launcher (or another one built, such as the Windows console launcher) to
// `path`, executable, and writes `blockBytes` over its parameter block from the marker on.
// Unlike the deployment tool it writes anything it is given (raw bytes, tags, cut-off
// encodings): the tests need blocks that no well-behaved writer makes. Returns false, with a
// test failure message, when that cannot be done.
bool writeStampedLauncher(const QString &path, const QByteArray &blockBytes,
                          const QString &builtLauncher = builtLauncherPath());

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

// What differs in a launcher run as the test sees it, per operating system.
// The exit status -1 of a failed run: 255 as Unix passes it on, 0xFFFFFFFF on Windows, which
// QProcess reports as -1.
int failureExitCode();
// A program file's name: "name.exe" on Windows, where only that suffix makes a file executable.
QString executableFileName(const QString &name);
// The lines a child writes to standard error, as they arrive: on Windows the C runtime writes
// standard error in text mode, so each "\n" of the message leaves the process as "\r\n".
QByteArray childLines(const QByteArray &lines);
// A PATH value for a child that must find its programs only in `directories`. On Windows the
// child finds its DLLs through PATH as well, so the directories of the Qt and compiler runtime
// DLLs that this process runs on follow them; no program of the search is found there.
QString childSearchPath(const QStringList &directories);

// Writes `contents` to the file at `path`, making its directory first; false when it cannot.
bool writeFile(const QString &path, const QByteArray &contents);

// Runs a launcher and waits for it to end.
LauncherRun runLauncher(const QString &program, const LauncherStart &start = {});

#ifdef Q_OS_WIN
// A program's version information, as Explorer reads it through the version API; empty when
// it has none.
QByteArray versionInfo(const QString &program);
// A value of it by its sub-block, or a string of its string table by name (a null string when
// it has none of that name).
QByteArray versionValue(QByteArray &info, const QString &subBlock);
QString versionString(QByteArray &info, const QString &name);
#endif
