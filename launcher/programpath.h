#pragma once

#include <QDir>
#include <QString>

// What the driver derives from argv[0] before anything else.
QString programPathFrom(int argc, char **argv);
QDir launcherDirectoryOf(const QString &programPath);
QString applicationNameOf(const QString &programPath);
