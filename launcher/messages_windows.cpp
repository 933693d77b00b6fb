#include "messages.h"

#include <QCoreApplication>

#include <cstdio>

#include <windows.h>

// A GUI program started from Explorer, a shortcut or a console prompt has no standard handles:
// its standard error handle is null, and what the C runtime would write there is lost.
static bool standardErrorIsUsable()
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    // GetFileType tells a handle that names nothing from a device of a kind it does not know
    // only by the error it leaves.
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool messagesReachStandardError()
{
    static const bool usable = standardErrorIsUsable();
    return usable;
}

// A console decodes the bytes written to it in its own code page, the OEM one of the console
// that cmd or PowerShell opened, not the UTF-8 of the launcher's manifest: text for a console
// goes to it as UTF-16 instead.
static bool standardErrorIsConsole()
{
    DWORD mode = 0;
    static const bool console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    return console;
}

static void writeToConsole(const QByteArray &text)
{
    const QString characters = QString::fromLocal8Bit(text);
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), characters.utf16(), DWORD(characters.size()),
                  &written, nullptr);
}

// Written and shown by the thread that runs the launcher's stages, one after the other.
static QByteArray heldMessages;

void deliverMessage(const QByteArray &text)
{
    if (!messagesReachStandardError()) {
        heldMessages += text;
        return;
    }
    if (standardErrorIsConsole()) {
        writeToConsole(text);
        return;
    }
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

void showHeldMessages()
{
    if (heldMessages.isEmpty())
        return;
    QString text = QString::fromLocal8Bit(heldMessages);
    heldMessages.clear();
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    // Without a name the box gets the system's own title, "Error".
    const QString title = QCoreApplication::applicationName();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
                title.isEmpty() ? nullptr : reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_ICONERROR);
}
