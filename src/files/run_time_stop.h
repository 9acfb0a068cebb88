#pragma once
// The run-time stop: the end of the program on a fatal file error.
//
// Writes one line to standard output,
//   "Runtime error " + code as three digits + " at " + place + " " + file + "."
// ended by CR LF, calls the hook (if one is set), and ends the process at
// once with the code as its exit status, even when standard output is a
// pipe that nobody reads any more. Nothing else is flushed: stdio
// buffers and atexit handlers are skipped, as the program's own output
// never goes through them.

#include <cstddef>

// place says where and what, e.g. "ApplyUndoPatch writing"; fileName may be
// null, and the line then ends after place.
[[noreturn]] void RunTimeStop(int code, const char* place, const char* fileName);

// The stop's line without its CR LF, cut to fit `size` bytes with its
// closing "." kept: what a run would say, for a report that foresees it.
// Returns its length.
std::size_t RunTimeStopText(int code, const char* place, const char* fileName, char* text, std::size_t size);

// Offered the line (CR LF included) before standard output: when it returns
// true it has shown the line itself, on the screen standard output leads
// to, and nothing goes to standard output. Null removes it.
void SetRunTimeStopWriter(bool (*writer)(const char* line, std::size_t length));

// The one thing run after the line is written and before the process ends,
// e.g. giving the terminal back. Null removes it.
void SetRunTimeStopHook(void (*hook)());
