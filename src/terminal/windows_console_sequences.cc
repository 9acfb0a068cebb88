/*
 * Turns the renderer's bytes for one frame into UTF-16 in a single buffer. Render empties that
 * buffer, has the renderer produce the bytes and appends them through AppendUtf16, which asks
 * SequenceLength about each lead byte. The view it returns points into the buffer, so a later
 * Render overwrites it. The two fixed sequences need neither buffer nor renderer.
 */
#include "terminal/windows_console_sequences.h"

namespace {

constexpr char16_t kInOwnColours[] = u"\033[0m";
constexpr char16_t kClearInOwnColours[] = u"\033[0m\033[H\033[2J";

// Room for a frame of every cell in another colour: no more units than
// the renderer's bytes.
constexpr std::size_t kFrameUnits = 128 * 1024;

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kFirstSupplementary = 0x10000;
constexpr std::uint32_t kHighSurrogate = 0xD800;
constexpr std::uint32_t kLowSurrogate = 0xDC00;
constexpr int kSurrogateBits = 10;
constexpr std::uint32_t kSurrogateMask = 0x3FF;

// How many bytes a sequence that starts with lead has, and the lead's
// payload bits; 0 for a byte that starts none.
int SequenceLength(unsigned char lead, std::uint32_t* bits) {
  if (lead < 0x80) {
    *bits = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    *bits = lead & 0x1F;
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    *bits = lead & 0x0F;
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    *bits = lead & 0x07;
    return 4;
  }
  // Continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF end up here.
  return 0;
}

}  // namespace

void AppendUtf16(std::u16string& out, std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::uint32_t codePoint = 0;
    const int length = SequenceLength(static_cast<unsigned char>(utf8[at]), &codePoint);
    // The length is tested before the loop, so a sequence cut off by the end of utf8 is not read
    // past it.
    bool whole = length > 0 && at + static_cast<std::size_t>(length) <= utf8.size();
    for (int i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
      whole = (next & 0xC0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Only one byte is passed over, so decoding can pick up at the next lead byte: E2 82 41 gives
    // U+FFFD twice, then the A.
    if (!whole) {
      out += static_cast<char16_t>(kReplacement);
      ++at;
      continue;
    }
    at += static_cast<std::size_t>(length);
    if (codePoint < kFirstSupplementary) {
      out += static_cast<char16_t>(codePoint);
    } else {
      // U+1F600 becomes 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200, give
      // 0xDE00.
      codePoint -= kFirstSupplementary;
      out += static_cast<char16_t>(kHighSurrogate | (codePoint >> kSurrogateBits));
      out += static_cast<char16_t>(kLowSurrogate | (codePoint & kSurrogateMask));
    }
  }
}

ConsoleSequences::ConsoleSequences() { units_.reserve(kFrameUnits); }

std::u16string_view ConsoleSequences::Render(const std::uint8_t* frame, int cursorColumn, int cursorRow) {
  units_.clear();
  AppendUtf16(units_, renderer_.Render(frame, cursorColumn, cursorRow));
  return units_;
}

std::u16string_view ConsoleSequences::ClearInOwnColours() { return kClearInOwnColours; }

std::u16string_view ConsoleSequences::InOwnColours() { return kInOwnColours; }
