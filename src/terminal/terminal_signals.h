#pragma once
// The signals the terminal device answers, and the self-pipe through which
// every one of them wakes the device's waits.
//
// - SIGINT (Ctrl-Break), SIGTERM, SIGHUP: noted in PendingBreak for the
//   console to take up; nothing else happens in the handler.
// - SIGWINCH: the terminal is repainted at its new size.
// - SIGTSTP: the terminal is given back, then the process stops; SIGCONT
//   takes raw mode and mouse reporting back and repaints.
// - SIGXFSZ is ignored: a file write beyond the file-size limit fails
//   instead, and the restore stops on that error like on any other.
// - Crashes and every other signal whose default ends the process: the
//   terminal is given back with async-signal-safe calls only, then the
//   process dies of the same signal.
//
// A signal ignored when the program started stays ignored.

#include <cstddef>

// Creates the self-pipe and installs the handlers. False, with a one-line
// reason, when the pipe cannot be made.
bool InstallTerminalSignals(char* reason, std::size_t reasonSize);

// Becomes readable whenever a handled signal arrives.
int SignalWakeFd();

// Empties the self-pipe.
void ClearSignalWakeups();

// What the signals asked for since the last call.
struct SignalNotes {
  bool resized;
  bool resumed;
};
SignalNotes TakeSignalNotes();
