#pragma once

#include <QByteArray>
#include <QString>

// Fake java programs for the installed-Java search. When started, each appends
// "<process id> <its own path>" to the starts log, then prints the output it was given, byte
// for byte: in any encoding, as a Windows java.exe writes its ANSI code page to a pipe.
// On Unix it is a shell script; on Windows a copy of a small java.exe that reads what to do
// from the file beside it, so `path` must name a file ending in ".exe" there.
bool writeFakeJava(const QString &path, const QString &startsLog, const QByteArray &output);

// The same program, waiting until it is killed instead of printing. Like a hung JVM, it does not
// end when its standard input or output is closed.
bool writeHangingJava(const QString &path, const QString &startsLog);
