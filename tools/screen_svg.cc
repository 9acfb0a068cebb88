/*
 * Turns a screen slot of character and attribute bytes into SVG text in two passes over the cells.
 * The first paints the backgrounds and the second the glyphs, in that order because SVG paints
 * later elements over earlier ones. In the second pass a cell is skipped as blank, drawn as lines
 * or a block, or gathered with its neighbours into a text element. The helpers keep no state
 * between calls; they append to the stream or string they are given.
 */
#include "screen_svg.h"

#include <cstdio>
#include <sstream>

#include "console/pc_colours.h"
#include "console/screen_layout.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace {

// Pixels per cell: 80 columns by 25 rows give a picture of 800 x 500.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
// Half the gap between the two strokes of a double line.
constexpr double kGap = 2.5;

// "#RRGGBB" of a PC colour.
std::string HexColour(int pc) {
  // The mask keeps the index within the 16 palette entries, whatever other attribute bits are
  // passed in.
  const Rgb& rgb = PcPalette[static_cast<std::size_t>(pc & ForegroundBits)];
  // One '#', six hex digits and the closing null fill the 8 bytes exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

// Columns and rows counted from 0 here, as the picture's coordinates are.
std::uint8_t Char(const std::uint8_t* slot, int column, int row) { return slot[CellOffset(column + 1, row + 1)]; }
std::uint8_t Attr(const std::uint8_t* slot, int column, int row) { return slot[CellOffset(column + 1, row + 1) + 1]; }
// Leaves the blink bit out, so the result is 0 to 7: attribute 0x9F gives 1.
int Background(std::uint8_t attr) { return (attr & BackgroundBits) >> BackgroundShift; }

// These codes put no ink in the cell; its background comes from the first pass all the same.
bool IsBlank(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }

// The glyphs drawn as shapes: the double-line frame (201 205 187 186 200
// 188), the full block 219 and the single-line tee 194 of the title bar.
bool IsDrawn(std::uint8_t ch) {
  // Keep this list in step with the cases of DrawGlyph: a code listed here but not handled there
  // would leave its cell empty, since it is kept out of the text runs.
  switch (ch) {
    case 201: case 205: case 187: case 186: case 200: case 188: case 219: case 194:
      return true;
    default:
      return false;
  }
}

// Quotes are left as they are, which is enough for text between tags but not for an attribute
// value.
void AppendEscaped(std::string* out, std::uint32_t c) {
  switch (c) {
    case '&': *out += "&amp;"; break;
    case '<': *out += "&lt;"; break;
    case '>': *out += "&gt;"; break;
    default: AppendUtf8(*out, c); break;
  }
}

// %g drops trailing zeros, so 20.0 is written as 20 and 7.5 stays 7.5.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// points is a flat list of x, y, x, y and so on, and needs an even count.
void Polyline(std::ostringstream& out, const char* colour, std::initializer_list<double> points) {
  out << "<polyline fill=\"none\" stroke=\"" << colour << "\" points=\"";
  bool first = true;
  int i = 0;
  for (double p : points) {
    // An even index starts a new point, an odd one is its y: {0, 7.5, 10, 7.5} becomes "0,7.5
    // 10,7.5".
    out << (first ? "" : (i % 2 == 0 ? " " : ",")) << Number(p);
    first = false;
    ++i;
  }
  out << "\"/>";
}

// Strokes run right to the cell's edges, so they meet those of the neighbouring cells. In cell 0,
// 0 the centre is 5, 10, which puts double lines at y 7.5 and 12.5 and at x 2.5 and 7.5.
void DrawGlyph(std::ostringstream& out, std::uint8_t ch, int column, int row, const char* colour) {
  const double left = column * kCellWidth;
  const double top = row * kCellHeight;
  const double right = left + kCellWidth;
  const double bottom = top + kCellHeight;
  const double cx = left + kCellWidth / 2.0;
  const double cy = top + kCellHeight / 2.0;
  const double g = kGap;
  switch (ch) {
    case 205:  // ═
      Polyline(out, colour, {left, cy - g, right, cy - g});
      Polyline(out, colour, {left, cy + g, right, cy + g});
      break;
    case 186:  // ║
      Polyline(out, colour, {cx - g, top, cx - g, bottom});
      Polyline(out, colour, {cx + g, top, cx + g, bottom});
      break;
    case 201:  // ╔
      // The outer stroke pairs the upper y with the left x, the inner one the lower y with the
      // right x. In cell 0, 0 they bend at 2.5, 7.5 and 7.5, 12.5; swapping the pairs would make
      // them cross.
      Polyline(out, colour, {right, cy - g, cx - g, cy - g, cx - g, bottom});
      Polyline(out, colour, {right, cy + g, cx + g, cy + g, cx + g, bottom});
      break;
    case 187:  // ╗
      Polyline(out, colour, {left, cy - g, cx + g, cy - g, cx + g, bottom});
      Polyline(out, colour, {left, cy + g, cx - g, cy + g, cx - g, bottom});
      break;
    case 200:  // ╚
      Polyline(out, colour, {cx - g, top, cx - g, cy + g, right, cy + g});
      Polyline(out, colour, {cx + g, top, cx + g, cy - g, right, cy - g});
      break;
    case 188:  // ╝
      Polyline(out, colour, {cx + g, top, cx + g, cy + g, left, cy + g});
      Polyline(out, colour, {cx - g, top, cx - g, cy - g, left, cy - g});
      break;
    case 194:  // ┬
      Polyline(out, colour, {left, cy, right, cy});
      Polyline(out, colour, {cx, cy, cx, bottom});
      break;
    case 219:  // █
      out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << kCellWidth << "\" height=\""
          << kCellHeight << "\" fill=\"" << colour << "\"/>";
      break;
    default:
      break;
  }
}

}  // namespace

std::string ScreenToSvg(const std::uint8_t* slot, const std::string& title) {
  std::ostringstream out;
  const int width = ScreenColumns * kCellWidth;
  const int height = ScreenRows * kCellHeight;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n";
  std::string escapedTitle;
  for (unsigned char c : title) AppendEscaped(&escapedTitle, c);
  out << "<title>" << escapedTitle << "</title>\n";
  out << "<style>text{font-family:'DejaVu Sans Mono',Consolas,monospace;font-size:16px;white-space:pre}"
         ".blink{animation:blink 1s steps(1) infinite}@keyframes blink{50%{opacity:0}}</style>\n";

  // Backgrounds: one rectangle per run of cells of the same colour.
  for (int row = 0; row < ScreenRows; ++row) {
    int column = 0;
    while (column < ScreenColumns) {
      const int bg = Background(Attr(slot, column, row));
      // Starting one past column makes each run at least one cell wide, so the loop moves on.
      int end = column + 1;
      while (end < ScreenColumns && Background(Attr(slot, end, row)) == bg) ++end;
      out << "<rect x=\"" << column * kCellWidth << "\" y=\"" << row * kCellHeight << "\" width=\""
          << (end - column) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\"" << HexColour(bg) << "\"/>";
      column = end;
    }
    out << "\n";
  }

  // Glyphs: shapes for the frame and block glyphs, text for the rest, one
  // text element per run of the same colour with every glyph placed at its
  // cell.
  for (int row = 0; row < ScreenRows; ++row) {
    int column = 0;
    while (column < ScreenColumns) {
      const std::uint8_t ch = Char(slot, column, row);
      const std::uint8_t attr = Attr(slot, column, row);
      const std::string colour = HexColour(attr & ForegroundBits);
      const bool blink = (attr & BlinkBit) != 0;
      if (IsBlank(ch)) {
        ++column;
        continue;
      }
      if (IsDrawn(ch)) {
        // A group, because a double-line glyph is two polylines that must blink together.
        if (blink) out << "<g class=\"blink\">";
        DrawGlyph(out, ch, column, row, colour.c_str());
        if (blink) out << "</g>";
        ++column;
        continue;
      }
      std::string xs;
      std::string text;
      // The cell at column has just passed the blank and drawn tests and matches its own
      // attribute, so the run takes in at least that one.
      int end = column;
      while (end < ScreenColumns) {
        const std::uint8_t c = Char(slot, end, row);
        const std::uint8_t a = Attr(slot, end, row);
        if (IsBlank(c) || IsDrawn(c) || (a & ForegroundBits) != (attr & ForegroundBits) || (a & BlinkBit) != (attr & BlinkBit)) {
          break;
        }
        // One x for each character, so the viewer's font widths cannot shift later glyphs off
        // their cells: columns 3 and 4 give "31 41". An escaped character such as &amp; still
        // counts as one.
        xs += (xs.empty() ? "" : " ") + std::to_string(end * kCellWidth + 1);
        AppendEscaped(&text, Cp437ToUnicode(c));
        ++end;
      }
      // y is the text's baseline, 15 pixels down the 20-pixel cell, which leaves 5 below it for
      // descenders.
      out << "<text" << (blink ? " class=\"blink\"" : "") << " x=\"" << xs << "\" y=\""
          << row * kCellHeight + 15 << "\" fill=\"" << colour << "\">" << text << "</text>";
      column = end;
    }
    out << "\n";
  }
  out << "</svg>\n";
  return out.str();
}
