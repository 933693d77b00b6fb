#pragma once

// Ctrl+C, a hang-up or a request to terminate while package works. Instead of the process
// ending at once, with a half-made folder left behind and a stamped program still set for
// its training run, each is noted: the tools it runs are stopped, the work stops at its next
// step, and the way out undoes what it made.

// From here on, notes these requests rather than ending the process.
void noteInterruptions();

bool wasInterrupted();
