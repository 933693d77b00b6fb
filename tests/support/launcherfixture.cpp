/*
 * Prepares launchers for tests and runs them as child processes. A test encodes a parameter map or
 * makes raw bytes, stamps them into a copy of the built launcher and hands that copy to
 * runLauncher, which collects its output, exit code and crash state. The other helpers even out
 * what differs between Windows and Unix in file names, line ends, search paths and exit codes, and
 * on Windows read a program's version resource.
 */
#include "launcherfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

QString builtLauncherPath()
{
    return QStringLiteral(KORVANE_LAUNCHER_PATH);
}

QByteArray parameterBlockMarker()
{
    // Assembled at run time so that this test binary does not carry the marker as a literal.
    return QByteArray("KORVANE_") + QByteArray("LAUNCHER!");
}

bool writeStampedLauncher(const QString &path, const QByteArray &blockBytes,
                          const QString &builtLauncher)
{
    QFile built(builtLauncher);
    if (!built.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(built.fileName()));
        return false;
    }
    QByteArray image = built.readAll();
    const qsizetype at = image.indexOf(parameterBlockMarker());
    // Bytes beyond the block's size would overwrite whatever the image holds after it; exactly
    // 16401 bytes still fit.
    if (at < 0 || blockBytes.size() > parameterBlockSize) {
        qWarning("no parameter block in the launcher, or too many bytes for it");
        return false;
    }
    // As many bytes are taken out as put in, so nothing in the image moves. The rest of the block
    // keeps its old contents: 5 bytes given replace only the first 5 characters of the marker.
    image.replace(at, blockBytes.size(), blockBytes);
    QFile stamped(path);
    if (!stamped.open(QIODevice::WriteOnly | QIODevice::Truncate) || stamped.write(image) != image.size()) {
        qWarning("cannot write %s", qPrintable(path));
        return false;
    }
    stamped.close();
    // A newly created file is not executable on Unix, so the copy takes over the built program's
    // permissions.
    return stamped.setPermissions(built.permissions());
}

QByteArray encodeParameters(const QCborMap &parameters)
{
    return parameters.toCborValue().toCbor();
}

int failureExitCode()
{
#ifdef Q_OS_WIN
    return -1;
#else
    return 255;
#endif
}

QString executableFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

QByteArray childLines(const QByteArray &lines)
{
#ifdef Q_OS_WIN
    QByteArray crlf = lines;
    return crlf.replace("\n", "\r\n");
#else
    return lines;
#endif
}

#ifdef Q_OS_WIN
// The directory of a DLL loaded into this process, empty when it is not loaded.
static QString loadedModuleDirectory(const wchar_t *name)
{
    const HMODULE module = GetModuleHandleW(name);
    wchar_t path[MAX_PATH];
    const DWORD length = module ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
    // A length of MAX_PATH means that the path was cut off, so it counts as not found.
    if (length == 0 || length >= MAX_PATH)
        return QString();
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
}
#endif

QString childSearchPath(const QStringList &directories)
{
    QStringList entries;
    for (const QString &directory : directories)
        entries.append(QDir::toNativeSeparators(directory));
#ifdef Q_OS_WIN
    for (const wchar_t *name : { L"Qt6Core.dll", L"Qt6Cored.dll", L"libstdc++-6.dll",
                                 L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll" }) {
        const QString directory = QDir::toNativeSeparators(loadedModuleDirectory(name));
        // A DLL that is not loaded gives an empty directory, and several DLLs in one directory add
        // it once.
        if (!directory.isEmpty() && !entries.contains(directory))
            entries.append(directory);
    }
    return entries.join(QLatin1Char(';'));
#else
    return entries.join(QLatin1Char(':'));
#endif
}

#ifdef Q_OS_WIN
// One argument as the C runtime's command-line splitting reads it back: quoted when it holds
// blanks or quotes, with the backslashes before a quote doubled.
static QString commandLineArgument(const QString &argument)
{
    // An empty argument must be quoted too, or it would vanish between the blanks.
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' '))
        && !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString word(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. One backslash and a quote become 2 * 1 + 1
        // = 3 backslashes and the quote, which read back as one of each; before another character
        // the count stays as it is.
        word += QString(c == QLatin1Char('"') ? 2 * backslashes + 1 : backslashes, QLatin1Char('\\'));
        word += c;
        backslashes = 0;
    }
    // Backslashes at the end come to stand before the closing quote, and undoubled the last would
    // escape it.
    word += QString(2 * backslashes, QLatin1Char('\\'));
    return word + QLatin1Char('"');
}
#endif

bool writeFile(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(contents) == contents.size();
}

LauncherRun runLauncher(const QString &program, const LauncherStart &start)
{
    QProcess process;
    process.setProcessEnvironment(start.environment);
    if (!start.workingDirectory.isEmpty())
        process.setWorkingDirectory(start.workingDirectory);

#ifdef Q_OS_WIN
    // Windows has no exec: argv[0] is the first word of the command line, which CreateProcess
    // takes apart from the program it starts. The launcher's manifest makes its ANSI code page
    // UTF-8, so the bytes of argv0 arrive unchanged when they are UTF-8; argv[0] is read up to
    // the closing quote, with no escapes.
    const QString nativeProgram = QDir::toNativeSeparators(program);
    QString commandLine = QLatin1Char('"') + QString::fromUtf8(start.argv0) + QLatin1Char('"');
    for (const QString &argument : start.arguments)
        commandLine += QLatin1Char(' ') + commandLineArgument(argument);
    // Null, not empty, means that no argv[0] was chosen, so a test can also pass an empty one.
    if (!start.argv0.isNull()) {
        process.setCreateProcessArgumentsModifier(
                [&nativeProgram, &commandLine](QProcess::CreateProcessArguments *arguments) {
                    // Naming the program here keeps argv[0] from deciding which file is started.
                    // The pointers lead into locals of this function, which outlive the start.
                    arguments->applicationName =
                            reinterpret_cast<const wchar_t *>(nativeProgram.utf16());
                    arguments->arguments = reinterpret_cast<wchar_t *>(commandLine.data());
                });
    }
#else
    // The child's argv[0] is chosen by exec'ing the program again from inside the child, with
    // everything prepared before the fork.
    const QByteArray programBytes = QFile::encodeName(program);
    QList<QByteArray> argumentBytes;
    argumentBytes.append(start.argv0);
    for (const QString &argument : start.arguments)
        argumentBytes.append(argument.toLocal8Bit());
    QList<char *> childArgv;
    // By reference, so that the pointers lead into the arrays stored in the list, which stay alive
    // until the child has been started.
    for (QByteArray &bytes : argumentBytes)
        childArgv.append(bytes.data());
    // execve finds the end of both lists by their null pointer.
    childArgv.append(nullptr);
    // QProcess sets the child's environment only in its own exec, which this one replaces.
    QList<QByteArray> environmentBytes;
    for (const QString &variable : start.environment.toStringList())
        environmentBytes.append(variable.toLocal8Bit());
    QList<char *> childEnvironment;
    for (QByteArray &bytes : environmentBytes)
        childEnvironment.append(bytes.data());
    childEnvironment.append(nullptr);
    if (!start.argv0.isNull()) {
        // execve returns only when it fails; QProcess then goes on to its own exec.
        process.setChildProcessModifier([&programBytes, &childArgv, &childEnvironment] {
            ::execve(programBytes.constData(), childArgv.data(), childEnvironment.data());
        });
    }
#endif

    process.start(program, start.arguments);
    LauncherRun run;
    // False also when the program could not be started, so that is reported as crashed just like a
    // run over its time limit.
    if (!process.waitForFinished(start.timeoutMs)) {
        process.kill();
        // Waits for the killed child to end, so that its last output and exit status can be read
        // below.
        process.waitForFinished();
        run.crashed = true;
    }
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    run.exitCode = process.exitCode();
    run.crashed = run.crashed || process.exitStatus() == QProcess::CrashExit;
    return run;
}

#ifdef Q_OS_WIN
QByteArray versionInfo(const QString &program)
{
    const auto file = reinterpret_cast<const wchar_t *>(program.utf16());
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &unused);
    QByteArray info(qsizetype(size), '\0');
    // A size of 0 means that the file has no version information.
    if (size == 0 || !GetFileVersionInfoW(file, 0, size, info.data()))
        return QByteArray();
    return info;
}

QByteArray versionValue(QByteArray &info, const QString &subBlock)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), reinterpret_cast<const wchar_t *>(subBlock.utf16()), &value, &length))
        return QByteArray();
    // The value lies inside `info`, so it is copied to outlive it. The length is taken as bytes,
    // which suits binary values; for strings the API counts characters, hence versionString.
    return QByteArray(static_cast<const char *>(value), qsizetype(length));
}

QString versionString(QByteArray &info, const QString &name)
{
    void *value = nullptr;
    UINT length = 0;
    // The string table is named by language and code page in hexadecimal: 0000 is neutral and 04b0
    // is 1200, Unicode. Strings in a table of another name are not found.
    const QString subBlock = QStringLiteral("\\StringFileInfo\\000004b0\\") + name;
    if (!VerQueryValueW(info.data(), reinterpret_cast<const wchar_t *>(subBlock.utf16()), &value, &length))
        return QString();
    return QString::fromWCharArray(static_cast<const wchar_t *>(value)).left(qsizetype(length));
}
#endif
