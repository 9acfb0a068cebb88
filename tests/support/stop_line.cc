/*
 * Builds the expected stop message: code 2, place "1234" and file "A.DAT" give "Runtime error 002
 * at 1234 A.DAT." plus CR LF.
 */
#include "support/stop_line.h"

#include <cstdio>

std::string StopLineStart(int code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at ";
}

std::string StopLine(int code, const std::string& place, const std::string& file) {
  return StopLineStart(code) + place + (file.empty() ? "" : " " + file) + ".\r\n";
}
