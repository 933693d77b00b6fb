#pragma once

#include <QByteArray>
#include <QString>

// Every message of a run goes through here, formatted by the C runtime, at most one %s per
// line. Where it goes is decided per operating system (messages_windows.cpp,
// messages_unix.cpp): standard error, flushed at once so that it keeps its place among what
// the JVM writes to the same stream through its own file descriptor; or, where the process
// has no usable standard error (a Windows GUI program started from Explorer), the run's
// messages are held back for one message box.
void printMessage(const char *format);
void printMessage(const char *format, const QByteArray &argument);

// Text shown in a message is in the local 8-bit code page.
QByteArray messageText(const QString &text);

// Qt's own diagnostics (a file name it cannot hand to the system, say) would reach the user's
// standard error between the launcher's messages: from here on they are dropped.
void dropQtMessages();

// Whether messages reach standard error; decided once for the whole run.
bool messagesReachStandardError();

// Shows the messages held back, all of them in one message box titled with the application
// name: a failure prints several lines through several calls, and the user is shown it as one.
// Does nothing when no message was held back.
void showHeldMessages();

// Hands one formatted message to standard error, or holds it back.
void deliverMessage(const QByteArray &text);
