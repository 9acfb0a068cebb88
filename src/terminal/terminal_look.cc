/*
 * Picks colours, glyphs, palette and cursor shape from TERM, COLORTERM and a codeset, then builds
 * the byte strings that set them up and undo them. ChooseTerminalLook decides from its arguments
 * alone; LookOfThisProcess gathers those from the locale and the environment. The two string
 * builders read only the finished look, so both need the same one for the undo to match. The
 * nearest fixed colours are worked out at compile time into a table.
 */
#include "terminal/terminal_look.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// DECSCUSR: the blinking underline, and the terminal's default shape.
constexpr char kUnderlineCursor[] = "\033[3 q";
constexpr char kDefaultCursor[] = "\033[0 q";

// xterm's cube levels and grey ramp, which the 256-colour terminals share.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int kCubeStart = 16;
constexpr int kGreyStart = 232;
constexpr int kGreySteps = 24;

// Squared, as only the order matters; at most 3 * 255 * 255 = 195075, well within int.
constexpr int Distance(const Rgb& a, int red, int green, int blue) {
  return (a.red - red) * (a.red - red) + (a.green - green) * (a.green - green) + (a.blue - blue) * (a.blue - blue);
}

constexpr int Nearest(const Rgb& colour) {
  int best = kCubeStart;
  int bestDistance = Distance(colour, 0, 0, 0);
  for (int index = kCubeStart; index < kGreyStart + kGreySteps; ++index) {
    int red = 0;
    int green = 0;
    int blue = 0;
    if (index < kGreyStart) {
      // The cube counts in base 6, red first: index 110 gives 94, so levels 2, 3, 4 and the colour
      // 135, 175, 215.
      int cube = index - kCubeStart;
      red = kCubeLevels[cube / 36];
      green = kCubeLevels[(cube / 6) % 6];
      blue = kCubeLevels[cube % 6];
    } else {
      red = green = blue = 8 + 10 * (index - kGreyStart);
    }
    int distance = Distance(colour, red, green, blue);
    // Strictly less, so on a tie the lower index stays.
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

constexpr std::array<int, 16> MakeFixedIndexes() {
  std::array<int, 16> indexes{};
  for (int colour = 0; colour < 16; ++colour) indexes[colour] = Nearest(PcPalette[colour]);
  return indexes;
}

constexpr std::array<int, 16> kFixedIndexes = MakeFixedIndexes();

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end) {
  // Without the size check a short name would wrap the subtraction and make substr throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// TERM names whose terminals keep the fixed 256 colours as xterm has them,
// whether or not the name says "256color" (plain xterm says "xterm", and
// mlterm "mlterm").
bool HasFixed256(std::string_view term) {
  for (std::string_view family : {"xterm", "rxvt", "screen", "tmux", "st", "vte", "konsole", "alacritty", "kitty",
                                  "foot", "mlterm"}) {
    if (StartsWith(term, family)) return true;
  }
  return EndsWith(term, "-256color") || EndsWith(term, "-direct");
}

bool IsUtf8(std::string_view codeset) {
  std::string squeezed;
  for (char c : codeset) {
    // Only ASCII letters are folded, by hand, so the result does not depend on the locale: "utf-8"
    // and "UTF_8" both become "UTF8".
    if (c != '-' && c != '_') squeezed += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return squeezed == "UTF8";
}

}  // namespace

TerminalLook ChooseTerminalLook(const char* term, const char* colorTerm, const char* codeset) {
  std::string_view termName = term != nullptr ? term : "";
  std::string_view colours = colorTerm != nullptr ? colorTerm : "";
  TerminalLook look;
  if (colours == "truecolor" || colours == "24bit") {
    look.colours = ColourForm::Rgb24;
  } else if (HasFixed256(termName)) {
    look.colours = ColourForm::Indexed256;
  }
  look.glyphs = codeset != nullptr && IsUtf8(codeset) ? GlyphForm::Utf8 : GlyphForm::LineDrawing;
  look.linuxPalette = termName == "linux" || StartsWith(termName, "linux-");
  // The palette test comes first, so a Linux console gets no cursor sequence even where COLORTERM
  // promises 24-bit colour.
  look.cursorShape = !look.linuxPalette && (HasFixed256(termName) || look.colours == ColourForm::Rgb24);
  return look;
}

std::string CodesetOfLocaleNames(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang}) {
    if (name == nullptr || *name == '\0') continue;
    std::string_view locale = name;
    const std::size_t dot = locale.find('.');
    // The first name that is set decides even without a codeset: LC_ALL "C" gives empty although
    // LANG may be "de_DE.UTF-8".
    if (dot == std::string_view::npos) return "";
    locale.remove_prefix(dot + 1);
    return std::string(locale.substr(0, locale.find('@')));
  }
  return "";
}

#ifndef _WIN32
TerminalLook LookOfThisProcess() {
  // The codeset is only known with the locale set; it is set back after, so
  // nothing else in the process sees another locale.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because the next setlocale call may overwrite the string it returned.
  std::string previous = current != nullptr ? current : "C";
  std::string codeset;
  // If the locale cannot be set, the codeset stays empty and the look falls back to line drawing.
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, previous.c_str());
  return ChooseTerminalLook(std::getenv("TERM"), std::getenv("COLORTERM"), codeset.c_str());
}
#endif

// The mask keeps any int inside the table: 17 reads entry 1.
int FixedIndexOf(int pcColour) { return kFixedIndexes[static_cast<std::size_t>(pcColour & 15)]; }

std::string LookOnTaking(const TerminalLook& look) {
  std::string bytes;
  if (look.linuxPalette) {
    // The console's palette is in ANSI order.
    for (int ansi = 0; ansi < 16; ++ansi) {
      // Entry 1 is red in ANSI order, so it takes PC colour 4.
      const Rgb& colour = PcPalette[static_cast<std::size_t>(SwapRedAndBlue(ansi))];
      char entry[16];
      std::snprintf(entry, sizeof entry, "\033]P%X%02X%02X%02X", ansi, colour.red, colour.green, colour.blue);
      bytes += entry;
    }
  }
  if (look.cursorShape) bytes += kUnderlineCursor;
  return bytes;
}

std::string LookOnGivingBack(const TerminalLook& look) {
  std::string bytes;
  // Drawing may have ended in the line-drawing set, which would turn the shell's lower-case
  // letters into lines.
  if (look.glyphs == GlyphForm::LineDrawing) bytes += "\033(B";
  if (look.linuxPalette) bytes += "\033]R";
  if (look.cursorShape) bytes += kDefaultCursor;
  return bytes;
}
