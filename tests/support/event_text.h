#pragma once
// Input events as short text, for the tests' expectations and failure
// messages: a key as "character/scan" in the PC's numbers, a mouse report
// as "m(column,row,buttons)", a focus report as "focus"; several, separated
// by spaces.

#include <ostream>
#include <string>
#include <vector>

#include "console/device.h"

std::string EventText(const InputEvent& event);
std::string EventsText(const std::vector<InputEvent>& events);

// GoogleTest prints events so.
void PrintTo(const InputEvent& event, std::ostream* out);
