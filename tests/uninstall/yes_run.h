#pragma once
// The program's whole course answered Yes, on the scripted console: the
// question, Enter, the progress notice, the run, the completion notice and
// a key. For tests that run it in a child and judge the game directory.

#include <unistd.h>

#include "support/scripted_device.h"
#include "uninstall/program.h"

// Gives the console back by writing a mark after the stop's line, so that
// a test sees the stop hand the console back after its line.
class MarkingDevice : public ScriptedDevice {
 public:
  void Restore() override {
    ScriptedDevice::Restore();
    const char mark[] = "[console restored]";
    if (write(STDOUT_FILENO, mark, sizeof mark - 1) < 0) _exit(99);
  }
};

inline constexpr char kConsoleRestored[] = "[console restored]";

inline void YesRun() {
  static MarkingDevice device;
  // Well after the question has grown, and after the notice has.
  device.Type(Key::Enter, 1000);
  device.Type(Key::Enter, 5000);
  PrepareConsole(&device);
  RunProgram();
}
