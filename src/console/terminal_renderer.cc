#include "console/terminal_renderer.h"

#include <algorithm>
#include <charconv>

#include "console/cp437.h"

namespace {

// Beyond this the margins are left as they are: no real terminal is so big,
// and the reserved buffer stays bounded.
constexpr int kMaxPaintedColumns = 1024;
constexpr int kMaxPaintedRows = 512;

// The most one cell can cost: a cursor move, a full colour change, a glyph.
constexpr std::size_t kMaxCellBytes = sizeof("\033[25;80H") + sizeof("\033[0;5;97;47m") + 3;
constexpr std::size_t kMaxMoveBytes = sizeof("\033[512;1024H");

// The attribute of the black around the screen, as the PC's own blanks.
constexpr std::uint8_t kMarginAttribute = 0x07;

// PC colour bits are blue, green, red from the lowest; ANSI's are red,
// green, blue.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

TerminalRenderer::TerminalRenderer() { Resize(kColumns, kRows); }

void TerminalRenderer::Resize(int columns, int rows) {
  columns_ = columns < 1 ? kColumns : columns;
  rows_ = rows < 1 ? kRows : rows;
  std::size_t paintedColumns = static_cast<std::size_t>(std::min(columns_, kMaxPaintedColumns));
  std::size_t paintedRows = static_cast<std::size_t>(std::min(rows_, kMaxPaintedRows));
  out_.reserve(kColumns * kRows * kMaxCellBytes + paintedColumns * paintedRows +
               paintedRows * (kMaxMoveBytes + kMaxCellBytes) + kMaxMoveBytes);
  Invalidate();
}

void TerminalRenderer::Invalidate() {
  repaint_ = true;
  penColumn_ = 0;
  penRow_ = 0;
  penAttribute_ = -1;
}

std::string_view TerminalRenderer::Render(const std::uint8_t* frame, int cursorColumn, int cursorRow) {
  out_.clear();
  int visibleColumns = std::min(kColumns, columns_);
  int visibleRows = std::min(kRows, rows_);
  for (int row = 1; row <= visibleRows; ++row) {
    for (int column = 1; column <= visibleColumns; ++column) {
      std::size_t at = static_cast<std::size_t>(((row - 1) * kColumns + (column - 1)) * 2);
      if (!repaint_ && frame[at] == shown_[at] && frame[at + 1] == shown_[at + 1]) continue;
      MoveTo(column, row);
      SetAttribute(frame[at + 1]);
      PutGlyph(frame[at]);
      shown_[at] = frame[at];
      shown_[at + 1] = frame[at + 1];
    }
    if (repaint_) PaintMargins(row);
  }
  if (repaint_) {
    for (int row = visibleRows + 1; row <= std::min(rows_, kMaxPaintedRows); ++row) PaintMargins(row);
    repaint_ = false;
  }
  MoveTo(std::clamp(cursorColumn, 1, visibleColumns), std::clamp(cursorRow, 1, visibleRows));
  return out_;
}

void TerminalRenderer::AppendAttribute(std::string& out, int from, std::uint8_t to) {
  int foreground = to & 0x0F;
  int background = (to >> 4) & 0x07;
  bool blink = (to & 0x80) != 0;
  // Blink can only be switched off portably by a reset (SGR 25 is not
  // everywhere), which then sets every part again.
  bool reset = from < 0 || ((from & 0x80) != 0 && !blink);
  bool first = true;
  auto part = [&out, &first](int code) {
    out += first ? "\033[" : ";";
    AppendNumber(out, code);
    first = false;
  };
  if (reset) part(0);
  if (blink && (reset || (from & 0x80) == 0)) part(5);
  if (reset || (from & 0x0F) != foreground) {
    part(((foreground & 8) != 0 ? 90 : 30) + AnsiColour(foreground & 7));
  }
  if (reset || ((from >> 4) & 0x07) != background) part(40 + AnsiColour(background));
  if (!first) out += 'm';
}

void TerminalRenderer::MoveTo(int column, int row) {
  if (column == penColumn_ && row == penRow_) return;
  out_ += "\033[";
  AppendNumber(out_, row);
  out_ += ';';
  AppendNumber(out_, column);
  out_ += 'H';
  penColumn_ = column;
  penRow_ = row;
}

void TerminalRenderer::SetAttribute(std::uint8_t attribute) {
  if (penAttribute_ == attribute) return;
  AppendAttribute(out_, penAttribute_, attribute);
  penAttribute_ = attribute;
}

// After the terminal's last column the cursor waits to wrap (or, on some
// terminals, has wrapped): its place is unknown until the next move, which
// also keeps the bottom right cell from ever scrolling the terminal.
void TerminalRenderer::PutGlyph(std::uint8_t character) {
  AppendUtf8(out_, Cp437ToUnicode(character));
  penColumn_ = penColumn_ + 1 > columns_ ? 0 : penColumn_ + 1;
}

void TerminalRenderer::PaintMargins(int row) {
  int first = row <= kRows ? kColumns + 1 : 1;
  int last = std::min(columns_, kMaxPaintedColumns);
  if (first > last) return;
  MoveTo(first, row);
  SetAttribute(kMarginAttribute);
  out_.append(static_cast<std::size_t>(last - first + 1), ' ');
  penColumn_ = last + 1 > columns_ ? 0 : last + 1;
}
