#pragma once
// How the benchmarks report: one tab-separated row per figure and "note:"
// lines, which scripts/bench gathers into the README's table.

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

inline std::string Fixed(double value, int digits) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(digits);
  out << value;
  return out.str();
}

inline void PrintRow(const std::string& what, const std::string& figure, const std::string& reference,
                     const std::string& goal, const std::string& verdict) {
  std::printf("%s\t%s\t%s\t%s\t%s\n", what.c_str(), figure.c_str(), reference.c_str(), goal.c_str(), verdict.c_str());
  std::fflush(stdout);
}

inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

inline void Note(const std::string& text) {
  std::printf("note: %s\n", text.c_str());
  std::fflush(stdout);
}

// The middle one of the sorted values; 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
