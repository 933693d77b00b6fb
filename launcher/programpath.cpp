#include "programpath.h"

#include <QFileInfo>
#include <QLatin1String>

// argv[0] is read as Latin-1 whatever the code page: each byte is the character of its value.
QString programPathFrom(int argc, char **argv)
{
    if (argc < 1 || !argv[0])
        return QString();
    return QLatin1String(argv[0]);
}

// The directory part of the program path, made absolute against the current directory; the
// operating system is not asked where the executable lies. A process started without a
// program name runs from the current directory.
QDir launcherDirectoryOf(const QString &programPath)
{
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
