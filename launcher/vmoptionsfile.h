#pragma once

#include "runtimeparameters.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDir>
#include <QString>

#include <functional>
#include <optional>

// The JVM options that whoever installed the application, and each user, may add without
// changing the signed program: "<program name>.vmoptions" beside the program, and the one in
// the user's own settings (platform.h: userSettingsDirectory). One option a line.

// Why a file's text cannot be used.
enum class VmOptionsProblem {
    None,
    LineTooLong,        // over largestVmOptionsLine bytes
    InvalidUtf8,
    ZeroCharacter,
    UnsetVariable,      // detail: its name
    MalformedVariable,  // "${" without a name and "}"
};

constexpr qsizetype largestVmOptionsLine = 32 * 1024;

struct VmOptionsText
{
    QByteArrayList options;
    VmOptionsProblem problem = VmOptionsProblem::None;
    qsizetype line = 0;   // of the problem, counted from 1
    QByteArray detail;
};

// A variable's value; none when it is not set.
using EnvironmentLookup = std::function<std::optional<QByteArray>(const QByteArray &name)>;

// The options of a file's text, UTF-8 with or without a byte order mark, lines ending in LF or
// CR LF. Each line trimmed of white space is one option; blank lines and lines beginning with
// "#" are skipped. "$APPDIR" stands for `applicationDirectory` and "${NAME}" for the variable's
// value, each read once: a value is never read again for either. No options at all when any
// line is unusable, comments included.
VmOptionsText parseVmOptionsText(QByteArrayView text, QByteArrayView applicationDirectory,
                                 const EnvironmentLookup &environment);

// The options of the folder's file, then the user's: none for a file that is missing, or
// when `UserOptions` is off. Empty (none) after a file that exists but cannot be used, which
// has been reported.
std::optional<QByteArrayList> readVmOptionsFiles(const RuntimeParameters &parameters,
                                                 const QDir &launcherDirectory,
                                                 const QString &programName);
