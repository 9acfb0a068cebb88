/*
 * Plays a time-ordered script of input against a virtual clock, so nothing here waits in real
 * time. Type, Mouse and Break queue their entries through Add, and WaitInput consumes the queue
 * from next_ onward. WaitInput and Sleep are what move now_, which stamps the recorded delays and
 * tones.
 */
#include "support/scripted_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ScriptedDevice::Add(const Scripted& entry) {
  // The search starts at next_, so an entry whose time has already passed still lands among the
  // unreleased ones. upper_bound puts it behind entries of equal time: with 0 and 500 pending,
  // another 500 goes last.
  auto position = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(),
                                   entry.at, [](long at, const Scripted& s) { return at < s.at; });
  script_.insert(position, entry);
}

void ScriptedDevice::Type(KeyStroke key, long atMs) {
  InputEvent event{};
  event.kind = InputEvent::Kind::Key;
  event.key = key;
  Add(Scripted{atMs, false, 0, event});
}

void ScriptedDevice::Type(std::initializer_list<KeyStroke> keys, long atMs) {
  for (const KeyStroke& key : keys) Type(key, atMs);
}

void ScriptedDevice::Mouse(int column, int row, std::uint8_t buttons, long atMs) {
  InputEvent event{};
  event.kind = InputEvent::Kind::Mouse;
  event.mouse = MouseReport{column, row, buttons};
  Add(Scripted{atMs, false, 0, event});
}

void ScriptedDevice::Break(int signal, long atMs) { Add(Scripted{atMs, true, signal, InputEvent{}}); }

int ScriptedDevice::Remaining() const { return static_cast<int>(script_.size() - next_); }

void ScriptedDevice::Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) {
  std::memcpy(presented_.data(), slot0, presented_.size());
  presentedColumn_ = cursorColumn;
  presentedRow_ = cursorRow;
  ++presents_;
}

int ScriptedDevice::WaitInput(int timeoutMs, InputEvent* events, int capacity) {
  if (next_ == script_.size()) {
    // A poll on a spent script just finds nothing; it neither marks exhaustion nor counts towards
    // the abort.
    if (timeoutMs == 0 || capacity < 1) return 0;
    exhausted_ = true;
    if (++exhaustedEscs_ > ExhaustedEscLimit) {
      std::fprintf(stderr, "ScriptedDevice: the script is spent and the program keeps waiting\n");
      std::abort();
    }
    events[0] = InputEvent{};
    events[0].kind = InputEvent::Kind::Key;
    events[0].key = ::Key::Esc;
    return 1;
  }
  long due = script_[next_].at;
  if (due > now_) {
    // A negative timeout means no limit. At now_ 100 with an entry due at 200, a timeout of 50
    // moves the clock to 150 and returns 0, while a timeout of 100 reaches 200 and delivers.
    if (timeoutMs >= 0 && due > now_ + timeoutMs) {
      now_ += std::max(timeoutMs, 0);
      return 0;
    }
    now_ = due;
  }
  int count = 0;
  while (next_ < script_.size() && script_[next_].at <= now_ && count < capacity) {
    const Scripted& entry = script_[next_++];
    // A break ends the batch and is not counted, so a return of 0 can also mean that PendingBreak
    // was set. Entries behind it wait for the next call.
    if (entry.isBreak) {
      PendingBreak = entry.signal;
      return count;
    }
    events[count] = entry.event;
    events[count++].atMs = entry.at;
  }
  return count;
}

void ScriptedDevice::Sleep(int ms) {
  delays_.push_back(DelayRecord{ms, now_, presented_});
  now_ += ms;
}

void ScriptedDevice::ToneOn(int hertz) { tones_.push_back(ToneRecord{hertz, now_}); }
void ScriptedDevice::ToneOff() { tones_.push_back(ToneRecord{0, now_}); }
void ScriptedDevice::Bell() { ++bells_; }
void ScriptedDevice::Restore() { ++restores_; }
