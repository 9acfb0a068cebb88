/*
 * Compacts a batch of events in place, carrying focus time and button state over to the next
 * batch.
 */
#include "terminal/focus_click_filter.h"

int FocusClickFilter::Apply(InputEvent* events, int count, long long atMs) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    InputEvent event = events[i];
    if (event.kind == InputEvent::Kind::FocusIn) {
      focused_ = true;
      focusInMs_ = atMs;
      continue;
    }
    if (event.kind == InputEvent::Kind::Mouse) {
      const std::uint8_t buttons = event.mouse.buttons;
      // Only new presses count: going from 1 to 3 gives 2, so a button already down stays
      // reported.
      const std::uint8_t pressed = static_cast<std::uint8_t>(buttons & ~reported_);
      reported_ = buttons;
      if (focused_ && atMs - focusInMs_ <= kFocusClickMs) heldBack_ |= pressed;
      // A hold outlasts the time window and ends only when the button is released.
      heldBack_ &= buttons;
      event.mouse.buttons = static_cast<std::uint8_t>(buttons & ~heldBack_);
    }
    events[kept++] = event;
  }
  return kept;
}
