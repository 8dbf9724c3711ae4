// How sonbrook-convert ends on a signal, the way shells and xargs expect: SIGINT, SIGTERM
// and SIGHUP (a closed terminal or ssh session) stop the run cleanly, and the process then
// dies of that signal, so that a loop over files stops too; a second one ends it at once.
// SIGPIPE never kills a run: a closed reader of the output only loses the lines.
#pragma once

void installStopSignals();
// The signal that asked for a stop; 0 while none did. Any thread.
int stopSignal();
// A descriptor that becomes readable when a stop is asked, for waits that a signal must end.
int stopWakeFd();
// Ends the process by the signal that asked for a stop; returns when none did.
void dieOfStopSignal();
