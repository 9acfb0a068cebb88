#pragma once
// How the terminal is drawn on so that it shows the PC's own screen, chosen
// once at start-up from the terminal's own conventions:
//
// - colours: 24-bit SGR where COLORTERM promises it; otherwise, for the
//   xterm family and its kin, the fixed entries 16-255 of the 256-colour
//   cube and grey ramp, which no theme changes; otherwise (the Linux
//   console, vt100, vt220, ansi, dumb, names not known) the 16 SGR colours;
// - glyphs: UTF-8 when the locale's codeset is UTF-8; otherwise ASCII and
//   the DEC line-drawing set, so no byte above 127 is ever sent;
// - the Linux console also has its palette set to the PC's for the run;
// - the cursor: the PC's blinking underline (DECSCUSR 3) for the run where
//   the terminal takes it (the xterm family and its kin, and the 24-bit
//   ones), and the terminal's default shape (DECSCUSR 0) back after.

#include <string>

#include "console/pc_colours.h"

enum class ColourForm { Sgr16, Indexed256, Rgb24 };
enum class GlyphForm { Utf8, LineDrawing };

struct TerminalLook {
  ColourForm colours = ColourForm::Sgr16;
  GlyphForm glyphs = GlyphForm::Utf8;
  bool linuxPalette = false;
  bool cursorShape = false;
};

// ANSI numbers its 8 colours red, green, blue from the lowest bit; the PC
// blue, green, red. The same swap serves both ways.
constexpr int SwapRedAndBlue(int colour) {
  return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// term and colorTerm as the environment has them, codeset as the locale
// names it; null for unset.
TerminalLook ChooseTerminalLook(const char* term, const char* colorTerm, const char* codeset);

// The codeset the locale's names give (LC_ALL, else LC_CTYPE, else LANG,
// the first that is set and not empty): what follows the '.' up to any
// '@', as in "de_DE.UTF-8@euro"; empty for none. For a program that sees
// a Unix environment without its locale (a Windows program under wine).
std::string CodesetOfLocaleNames(const char* lcAll, const char* lcCtype, const char* lang);

// The look for this process's environment and locale (the locale itself is
// left as it was). POSIX only: the Windows console's look is fixed.
#ifndef _WIN32
TerminalLook LookOfThisProcess();
#endif

// The entry of the fixed 256 colours (16-255) nearest to the PC colour.
int FixedIndexOf(int pcColour);

// What the look adds to taking the terminal (the PC palette on the Linux
// console, the PC's cursor) and to giving it back (the palette, the
// character set and the cursor as they were).
std::string LookOnTaking(const TerminalLook& look);
std::string LookOnGivingBack(const TerminalLook& look);
