/*
 * Cuts a frame into pieces by walking it one token at a time, a token being a whole escape
 * sequence or one glyph, and tracking where the terminal's cursor stands after each. Split
 * rebuilds one text buffer and a list of end offsets, which Piece reads back, so a view from Piece
 * holds only until the next Split.
 */
#include "terminal/windows_console_pass_on.h"

#include <charconv>

namespace {

constexpr char16_t kEscape = 0x1B;
constexpr char16_t kFirstFinal = 0x40;
constexpr char16_t kLastFinal = 0x7E;
constexpr std::size_t kCharacterSetLength = 3;  // ESC ( B
constexpr std::size_t kMostPieceUnits = 256 * 1024;
constexpr std::size_t kMostPieces = 8 * 1024;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

// The length of the sequence or glyph at the start of units.
std::size_t TokenLength(std::u16string_view units) {
  // A sequence that ends before its final byte takes all the units left; an ESC that is the very
  // last unit is a token of one.
  if (units[0] == kEscape && units.size() > 1) {
    if (units[1] == u'[') {
      std::size_t at = 2;
      while (at < units.size() && (units[at] < kFirstFinal || units[at] > kLastFinal)) ++at;
      return at < units.size() ? at + 1 : units.size();
    }
    return std::min(units.size(), kCharacterSetLength);
  }
  return IsHighSurrogate(units[0]) && units.size() > 1 ? 2 : 1;
}

bool IsCursorPosition(std::u16string_view token) {
  return token.size() > 2 && token[0] == kEscape && token[1] == u'[' && token.back() == u'H';
}

bool IsGlyph(std::u16string_view token) { return token[0] != kEscape; }

// ESC [ row ; column H, both 1-based; a missing number is 1.
void ReadCursorPosition(std::u16string_view token, int* column, int* row) {
  int numbers[2] = {1, 1};
  int which = 0;
  int value = 0;
  bool any = false;
  for (std::size_t at = 2; at + 1 < token.size(); ++at) {
    if (token[at] == u';') {
      if (which < 2 && any) numbers[which] = value;
      ++which;
      value = 0;
      any = false;
    } else {
      value = value * 10 + (token[at] - u'0');
      any = true;
    }
  }
  // The loop stops before the H, so the last number is stored here: ESC [ ; 5 H gives row 1,
  // column 5.
  if (which < 2 && any) numbers[which] = value;
  *row = numbers[0];
  *column = numbers[1];
}

void AppendNumber(std::u16string& out, int value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendCursorPosition(std::u16string& out, int column, int row) {
  out += u"\033[";
  AppendNumber(out, row);
  out += u';';
  AppendNumber(out, column);
  out += u'H';
}

}  // namespace

PassOnPieces::PassOnPieces() {
  units_.reserve(kMostPieceUnits);
  ends_.reserve(kMostPieces);
}

void PassOnPieces::Close() {
  // An end is recorded only when it lies past the last one, so no piece is empty and an empty
  // frame has none.
  if (ends_.empty() ? !units_.empty() : ends_.back() != units_.size()) ends_.push_back(units_.size());
}

std::size_t PassOnPieces::Split(std::u16string_view units, std::size_t width) {
  units_.clear();
  ends_.clear();
  std::size_t pieceStart = 0;
  // Where the terminal's cursor stands; 0 for not known yet.
  int column = 0;
  int row = 0;
  while (!units.empty()) {
    const std::u16string_view token = units.substr(0, TokenLength(units));
    units.remove_prefix(token.size());
    const bool opensPiece = units_.size() == pieceStart;
    if (!opensPiece && units_.size() - pieceStart + token.size() > width) {
      Close();
      pieceStart = units_.size();
    }
    // With width 10, ESC [ 2 ; 5 H and ABCD fill a piece and leave column at 9, so E opens the
    // next one behind ESC [ 2 ; 9 H.
    if (units_.size() == pieceStart && !IsCursorPosition(token) && row > 0) AppendCursorPosition(units_, column, row);
    units_.append(token);
    if (IsCursorPosition(token)) {
      ReadCursorPosition(token, &column, &row);
    } else if (IsGlyph(token) && row > 0) {
      // A glyph moves the cursor one cell, even a surrogate pair, which takes two units of the
      // width.
      ++column;
    }
  }
  Close();
  return ends_.size();
}

std::u16string_view PassOnPieces::Piece(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : ends_[index - 1];
  return std::u16string_view(units_).substr(start, ends_[index] - start);
}
