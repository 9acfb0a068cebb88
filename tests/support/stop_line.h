#pragma once
// The run-time stop's line (files/run_time_stop.h) as the tests expect it:
// "Runtime error " and the code in three digits, " at " and the place, a
// blank and the file's name when there is one, then ".", CR and LF.

#include <string>

std::string StopLine(int code, const std::string& place, const std::string& file = "");

// The line up to its place, for a test that does not name the place.
std::string StopLineStart(int code);
