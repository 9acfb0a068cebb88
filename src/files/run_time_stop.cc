#include "files/run_time_stop.h"

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>

namespace {

void (*StopHook)() = nullptr;
bool (*StopWriter)(const char* line, std::size_t length) = nullptr;

// Built here rather than on the stack: the stop may come from deep inside a
// procedure, and it is the last thing the process does.
char Line[512];

}  // namespace

void SetRunTimeStopHook(void (*hook)()) { StopHook = hook; }

void SetRunTimeStopWriter(bool (*writer)(const char* line, std::size_t length)) { StopWriter = writer; }

std::size_t RunTimeStopText(int code, const char* place, const char* fileName, char* text, std::size_t size) {
  if (size < 2) return 0;
  const int written = std::snprintf(text, size, "Runtime error %03d at %s%s%s.", code, place != nullptr ? place : "",
                                    fileName != nullptr ? " " : "", fileName != nullptr ? fileName : "");
  std::size_t length = written < 0 ? 0 : static_cast<std::size_t>(written);
  if (length >= size) {
    // A cut line still ends as a sentence.
    length = size - 1;
    text[length - 1] = '.';
  }
  return length;
}

void RunTimeStop(int code, const char* place, const char* fileName) {
  std::size_t length = RunTimeStopText(code, place, fileName, Line, sizeof Line - 2);
  Line[length++] = '\r';
  Line[length++] = '\n';

  // Taken off first, like the hook.
  bool (*writer)(const char*, std::size_t) = StopWriter;
  StopWriter = nullptr;
  if (writer != nullptr && writer(Line, length)) length = 0;

#ifdef _WIN32
  // The C runtime opens standard output in text mode, which would make the
  // line end in CR CR LF.
  _setmode(STDOUT_FILENO, _O_BINARY);
#endif

  // If standard output is gone there is nobody left to tell; the exit
  // status still carries the code. A pipe nobody reads any more must not
  // end the process by its signal instead: the write's EPIPE ends the line.
  // (Windows has no such signal; the write just fails.)
#ifndef _WIN32
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
#endif
  const char* data = Line;
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    length -= static_cast<std::size_t>(n);
  }

  // Taken off first so that a hook which stops again cannot loop.
  void (*hook)() = StopHook;
  StopHook = nullptr;
  if (hook != nullptr) hook();
#ifdef _WIN32
  // The C runtime's _exit still flushes the stdio buffers as it is unloaded
  // (under wine at least); ending the process outright does not.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code & 0xFF));
#endif
  _exit(code & 0xFF);
}
