/*
 * Writes fake java programs that log each start and then either print fixed bytes or hang. Both
 * public functions go through one writer per platform: on Windows a prebuilt program is copied and
 * told what to do by a control file, elsewhere the behaviour is written into a shell script.
 */
#include "fakejava.h"

#include "launcherfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
static bool writeJava(const QString &path, const QByteArray &controlLine, const QByteArray &output)
{
    if (!path.endsWith(QLatin1String(".exe")))
        return false;
    // QFile::copy does not overwrite, so an earlier fake at this path has to go first.
    QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || !QFile::copy(QStringLiteral(KORVANE_FAKE_JAVA_PATH), path))
        return false;
    QString control = path;
    // "bin/java.exe" gets the control file "bin/java.fake"; the suffix checked above is what makes
    // cutting four characters right.
    control.replace(control.size() - 4, 4, QStringLiteral(".fake"));
    return writeFile(control, controlLine + '\n' + output + '\n');
}

bool writeFakeJava(const QString &path, const QString &startsLog, const QByteArray &output)
{
    return writeJava(path, "print " + startsLog.toUtf8(), output);
}

bool writeHangingJava(const QString &path, const QString &startsLog)
{
    return writeJava(path, "hang " + startsLog.toUtf8(), QByteArray());
}
#else
static bool writeScript(const QString &path, const QByteArray &body)
{
    QFile script(path);
    return writeFile(path, "#!/bin/sh\n" + body)
            && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool writeFakeJava(const QString &path, const QString &startsLog, const QByteArray &output)
{
    // The quoted delimiter keeps the shell from expanding "$" or backquotes in the output.
    return writeScript(path, "printf '%s %s\\n' \"$$\" \"$0\" >> '" + QFile::encodeName(startsLog)
                                     + "'\n/bin/cat <<'END_OF_OUTPUT'\n" + output
                                     + "\nEND_OF_OUTPUT\n");
}

bool writeHangingJava(const QString &path, const QString &startsLog)
{
    // exec keeps the shell's process id, so the logged id is that of the sleeping program.
    return writeScript(path, "printf '%s %s\\n' \"$$\" \"$0\" >> '" + QFile::encodeName(startsLog)
                                     + "'\nexec /bin/sleep 600\n");
}
#endif
