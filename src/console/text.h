#pragma once
// Texts: code page 437 byte strings of fixed capacity, one byte per screen
// column, kept in place (no heap). Assigning or building a text longer than
// the capacity keeps its first characters up to the capacity, as the old
// run-time's strings did; nothing else is ever reported.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t Capacity>
struct FixedText {
  static_assert(Capacity >= 1 && Capacity <= 255, "a text holds at most 255 bytes");

  std::uint8_t length = 0;
  std::uint8_t bytes[Capacity] = {};

  FixedText() = default;

  // Implicit, so that literals and texts of other capacities read naturally
  // where a text is expected.
  FixedText(const char* text) { Append(text); }
  FixedText(const std::uint8_t* data, int count) { Append(data, count); }
  template <std::size_t Other>
  FixedText(const FixedText<Other>& other) {
    Append(other.bytes, other.length);
  }

  template <std::size_t Other>
  FixedText& operator=(const FixedText<Other>& other) {
    length = 0;
    Append(other.bytes, other.length);
    return *this;
  }
  FixedText& operator=(const char* text) {
    length = 0;
    Append(text);
    return *this;
  }

  int Length() const { return length; }
  const std::uint8_t* Data() const { return bytes; }
  // 0-based.
  std::uint8_t operator[](int index) const { return bytes[index]; }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(bytes), length);
  }

  // Bytes beyond the capacity are dropped.
  void Append(std::uint8_t byte) {
    if (length < Capacity) bytes[length++] = byte;
  }
  void Append(const std::uint8_t* data, int count) {
    for (int i = 0; i < count; ++i) Append(data[i]);
  }
  void Append(const char* text) {
    Append(reinterpret_cast<const std::uint8_t*>(text), static_cast<int>(std::strlen(text)));
  }
  template <std::size_t Other>
  void Append(const FixedText<Other>& other) {
    Append(other.bytes, other.length);
  }
};

// The general text, and the text of one menu or notice item.
using Text = FixedText<255>;
using ItemText = FixedText<80>;

// Concatenation yields a general text, cut at 255; assigning the result to
// a smaller text cuts it again.
template <std::size_t A, std::size_t B>
Text operator+(const FixedText<A>& left, const FixedText<B>& right) {
  Text result = left;
  result.Append(right);
  return result;
}
template <std::size_t A>
Text operator+(const FixedText<A>& left, const char* right) {
  Text result = left;
  result.Append(right);
  return result;
}
template <std::size_t B>
Text operator+(const char* left, const FixedText<B>& right) {
  Text result = left;
  result.Append(right);
  return result;
}

template <std::size_t A, std::size_t B>
bool operator==(const FixedText<A>& left, const FixedText<B>& right) {
  return left.View() == right.View();
}
template <std::size_t A>
bool operator==(const FixedText<A>& left, const char* right) {
  return left.View() == std::string_view(right);
}
template <std::size_t A, std::size_t B>
bool operator!=(const FixedText<A>& left, const FixedText<B>& right) {
  return !(left == right);
}
template <std::size_t A>
bool operator!=(const FixedText<A>& left, const char* right) {
  return !(left == right);
}
