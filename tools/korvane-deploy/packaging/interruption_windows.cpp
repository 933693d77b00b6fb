#include "interruption.h"

#include <windows.h>

namespace {

volatile LONG interrupted = 0;

BOOL WINAPI noteControlEvent(DWORD event)
{
    InterlockedExchange(&interrupted, 1);
    // A closed console, a log-off or a shut-down ends the process once this returns,
    // whatever it answers: only Ctrl+C and Ctrl+Break can be taken over.
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

} // namespace

void noteInterruptions()
{
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
}

bool wasInterrupted()
{
    return InterlockedCompareExchange(&interrupted, 0, 0) != 0;
}
