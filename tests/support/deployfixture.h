#pragma once

#include "launcherfixture.h"

#include <QProcessEnvironment>
#include <QStringList>

// korvane-deploy as this build made it.
QString deployPath();

// Runs korvane-deploy and waits for it to end, for at most three minutes: package runs jlink
// and a training run.
LauncherRun runDeploy(const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// What the tool printed on standard error, CR LF (the Windows C runtime's) read as LF.
QByteArray errorText(const LauncherRun &run);
