#include "interruption.h"

#include <initializer_list>

#include <signal.h>

namespace {

volatile sig_atomic_t interrupted = 0;

void noteSignal(int)
{
    interrupted = 1;
}

} // namespace

void noteInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Waits and copies go on where they were; the work checks for the note between them.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool wasInterrupted()
{
    return interrupted != 0;
}
