/*
 * Builds the text of one event by its kind; the list and GoogleTest's printer both go through it,
 * so an event reads alike everywhere.
 */
#include "support/event_text.h"

std::string EventText(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::Key:
      return std::to_string(event.key.character) + "/" + std::to_string(event.key.scan);
    case InputEvent::Kind::Mouse:
      return "m(" + std::to_string(event.mouse.column) + "," + std::to_string(event.mouse.row) + "," +
             std::to_string(event.mouse.buttons) + ")";
    case InputEvent::Kind::FocusIn:
      break;
  }
  return "focus";
}

std::string EventsText(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) {
    // No event's text is empty, so only the first goes without a space before it.
    if (!text.empty()) text += ' ';
    text += EventText(event);
  }
  return text;
}

void PrintTo(const InputEvent& event, std::ostream* out) { *out << EventText(event); }
