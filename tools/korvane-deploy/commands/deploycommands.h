#pragma once

#include <QStringList>

// The subcommands of korvane-deploy. Each takes the arguments after its name and returns the
// tool's exit status.

constexpr int CommandSucceeded = 0;
constexpr int CommandFailed = 1;

int runStampCommand(const QStringList &arguments);
int runShowCommand(const QStringList &arguments);
int runPluginCommand(const QStringList &arguments);
int runPackageCommand(const QStringList &arguments);
