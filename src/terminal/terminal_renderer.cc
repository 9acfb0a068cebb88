#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <charconv>

#include "terminal/cp437.h"
#include "terminal/utf8.h"
#include "console/pc_colours.h"

namespace {

constexpr std::uint8_t kBlank = ' ';

// From this many rows up to one short of the screen's, the terminal shows the
// screen's bottom rows: 80 x 24 is the default of xterm, GNOME Terminal and
// macOS' Terminal, and a tmux pane in an 80 x 25 window. Every screen the
// program draws leaves its top rows blank, and its boxes and the title bar
// sit below them. Fewer rows cut into the boxes either way, and show the
// top left as the PC's screen starts.
constexpr int kFewestBottomRows = 16;

// The most one cell can cost: a cursor move, a full colour change, a
// change of character set, a glyph.
constexpr std::size_t kMaxCellBytes = sizeof("\033[25;80H") + sizeof("\033[0;5;38;2;255;255;255;48;2;255;255;255m") +
                                      sizeof("\033(0") + 3;
// Each margin: a move, the terminal's colours, an erase.
constexpr std::size_t kMaxMarginBytes = sizeof("\033[99999;99999H") + sizeof("\033[0m") + sizeof("\033[K");

// A pen is what the terminal draws with: foreground (bits 0-3) and
// background (bits 4-7), both PC colours 0-15, and blink (bit 8).
constexpr int kPenBlink = 0x100;
constexpr int kPenUnknown = -1;
constexpr int kPenDefault = -2;  // the terminal's own colours, after SGR 0

int PenOf(std::uint8_t attribute) {
  return (attribute & ForegroundBits) | (attribute & BackgroundBits) | ((attribute & BlinkBit) != 0 ? kPenBlink : 0);
}
int PenForeground(int pen) { return pen & 0x0F; }
int PenBackground(int pen) { return (pen >> 4) & 0x0F; }

void AppendNumber(std::string& out, int value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The parameters of one SGR sequence, separated as they come.
class SgrParts {
 public:
  explicit SgrParts(std::string& out) : out_(out) {}
  ~SgrParts() {
    if (!first_) out_ += 'm';
  }
  void Add(int code) {
    out_ += first_ ? "\033[" : ";";
    AppendNumber(out_, code);
    first_ = false;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// SGR's colour numbers: 30-37 set the foreground and 40-47 the
// background, 60 more the bright ones; 8 more (38, 48) opens a colour
// given in numbers.
constexpr int kSgrForeground = 30;
constexpr int kSgrBackground = 40;
constexpr int kSgrBright = 60;
constexpr int kBrightBit = 8;

// base: kSgrForeground or kSgrBackground.
void AddColour(SgrParts& parts, ColourForm form, int base, int colour) {
  switch (form) {
    case ColourForm::Sgr16:
      parts.Add(((colour & kBrightBit) != 0 ? base + kSgrBright : base) + SwapRedAndBlue(colour & DarkColourBits));
      break;
    case ColourForm::Indexed256:
      parts.Add(base + 8);
      parts.Add(5);
      parts.Add(FixedIndexOf(colour));
      break;
    case ColourForm::Rgb24: {
      const Rgb& rgb = PcPalette[static_cast<std::size_t>(colour)];
      parts.Add(base + 8);
      parts.Add(2);
      parts.Add(rgb.red);
      parts.Add(rgb.green);
      parts.Add(rgb.blue);
      break;
    }
  }
}

void AppendPen(std::string& out, ColourForm form, int from, int to) {
  bool blink = (to & kPenBlink) != 0;
  bool known = from >= 0;
  // Blink can only be switched off portably by a reset (SGR 25 is not
  // everywhere), which then sets every part again.
  bool reset = !known || ((from & kPenBlink) != 0 && !blink);
  SgrParts parts(out);
  if (reset) parts.Add(0);
  if (blink && (reset || (from & kPenBlink) == 0)) parts.Add(5);
  if (reset || PenForeground(from) != PenForeground(to)) AddColour(parts, form, kSgrForeground, PenForeground(to));
  if (reset || PenBackground(from) != PenBackground(to)) AddColour(parts, form, kSgrBackground, PenBackground(to));
}

}  // namespace

TerminalRenderer::TerminalRenderer(const TerminalLook& look) : look_(look) {
  out_.reserve(kColumns * kRows * kMaxCellBytes + (kRows + 1) * kMaxMarginBytes + kMaxCellBytes);
  Resize(kColumns, kRows);
}

void TerminalRenderer::SetLook(const TerminalLook& look) {
  look_ = look;
  Invalidate();
}

void TerminalRenderer::Resize(int columns, int rows) {
  columns_ = columns < 1 ? kColumns : columns;
  rows_ = rows < 1 ? kRows : rows;
  Invalidate();
}

void TerminalRenderer::Invalidate() {
  repaint_ = true;
  shown_.Forget();
  penColumn_ = 0;
  penRow_ = 0;
  pen_ = kPenUnknown;
  penLineDrawing_ = -1;
}

void TerminalRenderer::ForgetCursor() {
  penColumn_ = 0;
  penRow_ = 0;
}

int TerminalRenderer::RowOffset() const {
  return rows_ >= kFewestBottomRows && rows_ < kRows ? kRows - rows_ : 0;
}

std::string_view TerminalRenderer::Render(const std::uint8_t* frame, int cursorColumn, int cursorRow) {
  out_.clear();
  int visibleColumns = std::min(kColumns, columns_);
  int visibleRows = std::min(kRows, rows_);
  const int offset = RowOffset();
  if (!ClearAll(frame)) {
    const int count = shown_.Take(frame, visibleColumns, visibleRows, runs_.data(), offset + 1);
    for (int i = 0; i < count; ++i) {
      const ChangedRun& run = runs_[static_cast<std::size_t>(i)];
      MoveTo(run.from, run.row - offset);
      for (int column = run.from; column <= run.to; ++column) {
        std::size_t at = CellOffset(column, run.row);
        PutCell(frame[at], frame[at + 1]);
      }
    }
  }
  if (repaint_) {
    EraseMargins();
    repaint_ = false;
  }
  MoveTo(std::clamp(cursorColumn, 1, visibleColumns), std::clamp(cursorRow - offset, 1, visibleRows));
  return out_;
}

void TerminalRenderer::AppendAttribute(std::string& out, int from, std::uint8_t to, ColourForm form) {
  AppendPen(out, form, from < 0 ? kPenUnknown : PenOf(static_cast<std::uint8_t>(from)), PenOf(to));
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

void TerminalRenderer::SetPen(int pen) {
  if (pen_ == pen) return;
  if (pen == kPenDefault) {
    out_ += "\033[0m";
  } else {
    AppendPen(out_, look_.colours, pen_, pen);
  }
  pen_ = pen;
}

void TerminalRenderer::PutCharacterSet(bool lineDrawing) {
  if (penLineDrawing_ == (lineDrawing ? 1 : 0)) return;
  out_ += lineDrawing ? "\033(0" : "\033(B";
  penLineDrawing_ = lineDrawing ? 1 : 0;
}

// After the terminal's last column the cursor waits to wrap (or, on some
// terminals, has wrapped): its place is unknown until the next move, which
// also keeps the bottom right cell from ever scrolling the terminal.
void TerminalRenderer::PutCell(std::uint8_t character, std::uint8_t attribute) {
  if (ShowsAsBlank(character)) {
    // Only the background shows; the foreground and blink stay as they
    // are, which costs nothing.
    int colour = BlockColour(attribute);
    int pen = pen_ >= 0 ? (pen_ & ~0xF0) | (colour << 4) : colour | (colour << 4);
    SetPen(pen);
    out_ += static_cast<char>(kBlank);
  } else {
    SetPen(PenOf(attribute));
    if (look_.glyphs == GlyphForm::Utf8) {
      AppendUtf8(out_, Cp437ToUnicode(character));
    } else {
      LineDrawingGlyph glyph = Cp437ToLineDrawing(character);
      // Only 0x5F-0x7E differ between the two sets.
      if (glyph.character >= 0x5F) PutCharacterSet(glyph.special);
      out_ += glyph.character;
    }
  }
  penColumn_ = penColumn_ + 1 > columns_ ? 0 : penColumn_ + 1;
}

// A screen of blanks in one attribute, as the console's clearing leaves it,
// is one erase of the whole terminal in its background (every target
// terminal erases in the current background).
bool TerminalRenderer::ClearAll(const std::uint8_t* frame) {
  std::uint8_t attribute = frame[1];
  bool same = shown_.Known();
  const std::uint8_t* shown = shown_.Shown();
  for (std::size_t at = 0; at < kFrameBytes; at += 2) {
    if (frame[at] != kBlank || frame[at + 1] != attribute) return false;
    same = same && shown[at] == kBlank && shown[at + 1] == attribute;
  }
  if (same) return false;
  SetPen(PenOf(attribute));
  out_ += "\033[2J";
  shown_.Accept(frame);
  // Some terminals take the cursor home with it.
  penColumn_ = 0;
  penRow_ = 0;
  // The margins have been erased in the screen's colour.
  repaint_ = repaint_ || columns_ > kColumns || rows_ > kRows;
  return true;
}

// Right of the screen and below it, in the terminal's own colours.
void TerminalRenderer::EraseMargins() {
  if (columns_ > kColumns) {
    for (int row = 1; row <= std::min(rows_, kRows); ++row) {
      MoveTo(kColumns + 1, row);
      SetPen(kPenDefault);
      out_ += "\033[K";
    }
  }
  if (rows_ > kRows) {
    MoveTo(1, kRows + 1);
    SetPen(kPenDefault);
    out_ += "\033[J";
  }
}
