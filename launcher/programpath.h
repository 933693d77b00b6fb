#pragma once

#include <QDir>
#include <QString>

// What the driver derives from argv[0] and the executable file before anything else.
QString programPathFrom(int argc, char **argv);
// The directory of the executable file; the program path's only when the system does not say
// where the executable lies (an empty executable path).
QDir launcherDirectoryOf(const QString &executablePath, const QString &programPath);
QString applicationNameOf(const QString &programPath);
