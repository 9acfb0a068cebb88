#pragma once
// Undo patch records as the add-on wrote them, for test fixtures.

#include <cstdint>
#include <string>

inline std::string Record(std::int32_t position, unsigned char value) {
  const auto raw = static_cast<std::uint32_t>(position);
  std::string record;
  for (int shift = 0; shift < 32; shift += 8) record += static_cast<char>((raw >> shift) & 0xFF);
  record += static_cast<char>(value);
  return record;
}
