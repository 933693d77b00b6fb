#include "programpath.h"

#include <QFileInfo>
#include <QLatin1String>

// argv[0] holds the program path in the process's code page: UTF-8 on Unix, and on Windows
// too, where the launcher's manifest declares it. Read byte by byte as Latin-1, a directory
// with any non-ASCII character in its name would come out as another one.
QString programPathFrom(int argc, char **argv)
{
    if (argc < 1 || !argv[0])
        return QString();
    return QString::fromLocal8Bit(argv[0]);
}

// argv[0] is whatever the parent wrote there: a program started by name through PATH gets
// just the name, which would make the current directory the launcher's, and with it the
// place of its Java home and class path. Only when the system does not tell is the program
// path's directory taken, made absolute against the current directory; a process started
// without a program name then runs from the current directory.
QDir launcherDirectoryOf(const QString &executablePath, const QString &programPath)
{
    if (!executablePath.isEmpty())
        return QFileInfo(executablePath).absoluteDir();
    if (programPath.isEmpty())
        return QDir(QDir::currentPath());
    return QFileInfo(programPath).absoluteDir();
}

QString applicationNameOf(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseSensitive))
        name.chop(4);
    return name;
}
