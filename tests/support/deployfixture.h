#pragma once

#include "launcherfixture.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>

// korvane-deploy as this build made it.
QString deployPath();

// Runs korvane-deploy and waits for it to end, for at most three minutes: package runs jlink
// and a training run.
LauncherRun runDeploy(const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Runs korvane-deploy once with each list of arguments, all at once (each package spends
// seconds in jlink), in that environment, and waits for all of them.
QList<LauncherRun> runDeployTogether(const QList<QStringList> &argumentLists,
                                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// What the tool printed on standard error, CR LF (the Windows C runtime's) read as LF.
QByteArray errorText(const LauncherRun &run);

// The parameters of a stamped program, as show prints them.
QJsonObject shownParameters(const QString &program);

// Everything in a directory, hidden entries too: what package left there.
QStringList entriesOf(const QString &directory);

// The lines a child printed, each without its end, which is "\r\n" where the C runtime writes
// its standard output in text mode.
QStringList linesOf(const QByteArray &output);

// package's progress lines: each "STEP   SECONDS s  WHAT"; the steps in order, and what one
// of them says it made (empty when there is no such step).
QStringList progressSteps(const QByteArray &output);
QString progressDetail(const QByteArray &output, const QString &step);
