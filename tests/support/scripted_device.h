#pragma once
// A device for tests: input comes from a script, time from a virtual clock,
// and the screen, delays, tones and bells are recorded for the test to read.
//
//   ScriptedDevice device;
//   device.Type(Key::Down);             // typed at virtual time 0
//   device.Type(Key::Enter, 1000);      // typed at 1000 ms
//   device.Mouse(20, 11, 0, 500);       // pointer at cell (20, 11) at 500 ms
//   device.Break(SIGINT, 2000);         // Ctrl-Break at 2000 ms
//   SetConsoleDevice(&device);
//
// Every scripted event is released at its virtual time (in script order
// among equal times). WaitInput delivers what has been released; with
// nothing released it moves the clock to the next release within its time
// limit (if it has one), or by the whole limit. Sleep moves the clock.
//
// A test never hangs: once the script is spent and the program still waits
// for input (WaitInput with a time limit, or none), the device notes it in
// Exhausted() and types Esc. If the program keeps waiting through
// ExhaustedEscLimit such Escs, the device reports it on stderr and aborts.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "console/device.h"

namespace Key {
// An ordinary character key (scan code left 0: nothing here reads it).
constexpr KeyStroke Char(char c) { return KeyStroke{static_cast<std::uint8_t>(c), 0}; }
}  // namespace Key

using Screen = std::array<std::uint8_t, 4000>;

class ScriptedDevice : public ConsoleDevice {
 public:
  static constexpr int ExhaustedEscLimit = 1000;

  struct DelayRecord {
    int ms;
    long at;        // clock when the delay began
    Screen screen;  // slot 0 as last presented, that is as shown during it
  };
  struct ToneRecord {
    int hertz;  // 0 for off
    long at;
  };

  // --- Script
  void Type(KeyStroke key, long atMs = 0);
  void Type(std::initializer_list<KeyStroke> keys, long atMs = 0);
  void Mouse(int column, int row, std::uint8_t buttons, long atMs = 0);
  // Sets PendingBreak to signal at that time.
  void Break(int signal, long atMs = 0);
  // Makes standard output land on the screen, as on a terminal.
  void ShowStandardOutput(bool shows) { showsStandardOutput_ = shows; }

  // --- Records
  long Now() const { return now_; }
  const std::vector<DelayRecord>& Delays() const { return delays_; }
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  const Screen& Presented() const { return presented_; }
  int PresentedColumn() const { return presentedColumn_; }
  int PresentedRow() const { return presentedRow_; }
  int Restores() const { return restores_; }
  bool Exhausted() const { return exhausted_; }
  // Events not yet released.
  int Remaining() const;

  // --- ConsoleDevice
  void Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) override;
  int WaitInput(int timeoutMs, InputEvent* events, int capacity) override;
  void Sleep(int ms) override;
  long long NowMs() const override { return now_; }
  void ToneOn(int hertz) override;
  void ToneOff() override;
  void Bell() override;
  void Restore() override;
  bool ShowsStandardOutput() const override { return showsStandardOutput_; }

 private:
  struct Scripted {
    long at;
    bool isBreak;
    int signal;
    InputEvent event;
  };
  void Add(const Scripted& entry);

  std::vector<Scripted> script_;  // kept in release order
  std::size_t next_ = 0;
  long now_ = 0;
  std::vector<DelayRecord> delays_;
  std::vector<ToneRecord> tones_;
  int bells_ = 0;
  int presents_ = 0;
  Screen presented_{};
  int presentedColumn_ = 1;
  int presentedRow_ = 1;
  int restores_ = 0;
  bool exhausted_ = false;
  int exhaustedEscs_ = 0;
  bool showsStandardOutput_ = false;
};
