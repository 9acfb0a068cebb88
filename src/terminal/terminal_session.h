#pragma once
// The controlling terminal as the device holds it: raw mode with mouse
// reporting while the program runs, and the terminal as it was found
// whenever the program does not run (stopped, crashed or ended).
//
// One per process. Leave and Resume are async-signal-safe; the signal
// handlers use them.

#include <cstddef>

// Opens /dev/tty (not standard output, which may be redirected) and saves
// its settings; nothing changes on the terminal yet. False, with a one-line
// reason, when there is no terminal.
bool OpenTerminalSession(char* reason, std::size_t reasonSize);

// The terminal's descriptor; -1 before the session opened.
int TerminalSessionFd();

// Gives the terminal back as found: keypad mode normal, paste, focus and
// mouse reporting off in reverse order, cursor shown, colours reset, replies still on their way
// swallowed, a speaker tone stopped, the saved settings back. Nothing when
// already left.
void LeaveTerminalSession();

// Raw mode, any-motion mouse reporting with SGR encoding (unless
// SetTerminalSessionMouse said no), focus reports, bracketed paste and
// application keypad mode, the first time and again after a stop; nothing once the
// session is closed. The first time also drops the input typed before it;
// after a stop, input is kept.
void ResumeTerminalSession();

// Bytes of the device's own, sent each time the terminal is taken (after
// the session's) and each time it is given back (before the settings go
// back): a console palette and its reset, say. Copied; call it before the
// first Resume. False when either does not fit.
bool SetTerminalSessionExtras(const char* onTaking, const char* onGivingBack);

// Whether the session asks for mouse reports; call it before the first
// Resume. Yes unless told.
void SetTerminalSessionMouse(bool reportMouse);

// Leaves for good: Resume does nothing afterwards. Idempotent.
void CloseTerminalSession();

// Whether a speaker tone (speaker.h) is sounding, so that every way out
// stops it.
void NoteToneSounding(bool sounding);

// Writes all of bytes to the terminal, through interruptions. False when the
// terminal is gone.
bool WriteToTerminal(const char* bytes, std::size_t size);
