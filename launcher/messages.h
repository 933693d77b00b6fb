#pragma once

#include <QByteArray>
#include <QString>

// Every message of a run goes through here: the C runtime's formatted output on standard
// error, at most one %s per line, flushed at once so that it keeps its place among what the
// JVM writes to the same stream through its own file descriptor.
void printMessage(const char *format);
void printMessage(const char *format, const QByteArray &argument);

// Text shown in a message is in the local 8-bit code page.
QByteArray messageText(const QString &text);

// Qt's own diagnostics (a file name it cannot hand to the system, say) would reach the user's
// standard error between the launcher's messages: from here on they are dropped.
void dropQtMessages();
