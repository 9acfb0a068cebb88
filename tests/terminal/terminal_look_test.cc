/*
 * Checks how the terminal's environment settings become a look and how that look becomes bytes.
 * Tables of terminal names, colour hints and codesets run through ChooseTerminalLook, whose result
 * is compared field by field, and sets of locale names run through CodesetOfLocaleNames. The look
 * then goes to LookOnTaking and LookOnGivingBack, whose strings are compared byte for byte or
 * searched for one sequence. The tests share no state.
 */
#include "terminal/terminal_look.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalLook, ColourFormGlyphsAndPaletteFollowTheTerminalsConventions) {
  // The inputs of one call and the look expected from it. A null pointer stands for a variable
  // that is not set, which the rows keep apart from an empty string.
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* codeset;
    ColourForm colours;
    GlyphForm glyphs;
    bool linuxPalette;
  };
  constexpr ColourForm k16 = ColourForm::Sgr16;
  constexpr ColourForm k256 = ColourForm::Indexed256;
  constexpr ColourForm kRgb = ColourForm::Rgb24;
  constexpr GlyphForm kUtf8 = GlyphForm::Utf8;
  constexpr GlyphForm kDec = GlyphForm::LineDrawing;
  // The colour hint outranks the name: vt220 alone gives 16 colours, but with "truecolor" 24-bit.
  // A hint of "yes" or "" leaves the choice to the name, and an unknown or absent name falls back
  // to 16. The glyph form follows the codeset alone, so an empty or null one gives line drawing.
  const Case cases[] = {
      {"xterm-256color", "truecolor", "UTF-8", kRgb, kUtf8, false},
      {"xterm", "24bit", "UTF-8", kRgb, kUtf8, false},
      {"vt220", "truecolor", "UTF-8", kRgb, kUtf8, false},
      // Plain xterm names no 256 colours, and has them.
      {"xterm", nullptr, "UTF-8", k256, kUtf8, false},
      {"xterm-256color", "", "UTF-8", k256, kUtf8, false},
      {"rxvt-unicode-256color", nullptr, "UTF-8", k256, kUtf8, false},
      {"screen", nullptr, "UTF-8", k256, kUtf8, false},
      {"tmux-256color", nullptr, "UTF-8", k256, kUtf8, false},
      {"st-256color", nullptr, "UTF-8", k256, kUtf8, false},
      {"vte", nullptr, "UTF-8", k256, kUtf8, false},
      {"konsole", nullptr, "UTF-8", k256, kUtf8, false},
      {"alacritty", nullptr, "UTF-8", k256, kUtf8, false},
      {"xterm-kitty", nullptr, "UTF-8", k256, kUtf8, false},
      {"foot", nullptr, "UTF-8", k256, kUtf8, false},
      {"mlterm", nullptr, "UTF-8", k256, kUtf8, false},
      {"mlterm-256color", nullptr, "UTF-8", k256, kUtf8, false},
      {"iterm2-direct", nullptr, "UTF-8", k256, kUtf8, false},
      {"xterm", "yes", "UTF-8", k256, kUtf8, false},
      {"linux", nullptr, "UTF-8", k16, kUtf8, true},
      {"linux-16color", nullptr, "ANSI_X3.4-1968", k16, kDec, true},
      {"vt100", nullptr, "UTF-8", k16, kUtf8, false},
      {"vt220", nullptr, "UTF-8", k16, kUtf8, false},
      {"ansi", nullptr, "UTF-8", k16, kUtf8, false},
      {"dumb", nullptr, "UTF-8", k16, kUtf8, false},
      {"mystery", nullptr, "UTF-8", k16, kUtf8, false},
      {nullptr, nullptr, "UTF-8", k16, kUtf8, false},
      // The codeset as glibc and others spell it.
      {"xterm", nullptr, "utf8", k256, kUtf8, false},
      {"xterm", nullptr, "ISO-8859-1", k256, kDec, false},
      {"xterm", nullptr, "ANSI_X3.4-1968", k256, kDec, false},
      {"xterm", nullptr, "", k256, kDec, false},
      {"xterm", nullptr, nullptr, k256, kDec, false},
  };
  for (const Case& c : cases) {
    TerminalLook look = ChooseTerminalLook(c.term, c.colorTerm, c.codeset);
    // Null is replaced before the string is built, since std::string must not be made from a null
    // pointer.
    std::string what = std::string(c.term ? c.term : "(no TERM)") + " / " + (c.colorTerm ? c.colorTerm : "-") +
                       " / " + (c.codeset ? c.codeset : "-");
    EXPECT_EQ(look.colours, c.colours) << what;
    EXPECT_EQ(look.glyphs, c.glyphs) << what;
    EXPECT_EQ(look.linuxPalette, c.linuxPalette) << what;
  }
}

TEST(TerminalLook, TheCodesetComesFromTheFirstLocaleNameThatIsSet) {
  // An empty name counts as unset, so "" passes on to the next one, where the codeset is what
  // stands between the dot and the @: ISO-8859-15. "C" is set but names no codeset, so the answer
  // is empty and the UTF-8 in LANG is not reached.
  const struct {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* codeset;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", "UTF-8"},
      {"", "de_DE.ISO-8859-15@euro", "en_US.UTF-8", "ISO-8859-15"},
      {"C.utf8", "de_DE.ISO-8859-1", nullptr, "utf8"},
      {"C", nullptr, "en_US.UTF-8", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodesetOfLocaleNames(c.lcAll, c.lcCtype, c.lang), c.codeset)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalLook, TheLinuxConsoleGetsThePcPaletteInItsOwnOrderAndItsOwnBack) {
  TerminalLook look = ChooseTerminalLook("linux", nullptr, "UTF-8");
  // Each ESC ] P takes one hex digit for the colour number and six for its RGB value. The console
  // counts red as 1 and blue as 4, the reverse of the PC, so P1 carries AA0000 and P4 0000AA.
  EXPECT_EQ(LookOnTaking(look),
            "\033]P0000000\033]P1AA0000\033]P200AA00\033]P3AA5500\033]P40000AA\033]P5AA00AA\033]P600AAAA"
            "\033]P7AAAAAA\033]P8555555\033]P9FF5555\033]PA55FF55\033]PBFFFF55\033]PC5555FF\033]PDFF55FF"
            "\033]PE55FFFF\033]PFFFFFFF");
  EXPECT_EQ(LookOnGivingBack(look), "\033]R");
  look.glyphs = GlyphForm::LineDrawing;
  // With line drawing in use, ASCII is chosen again before the palette is reset, so later text is
  // not shown as lines.
  EXPECT_EQ(LookOnGivingBack(look), "\033(B\033]R");
  EXPECT_EQ(LookOnTaking(look).find("\033[3 q"), std::string::npos) << "the console has no DECSCUSR";
}

TEST(TerminalLook, TheCursorIsThePcsUnderlineWhereTheTerminalTakesItAndItsDefaultAfter) {
  struct Case {
    const char* term;
    const char* colorTerm;
    bool shaped;
  };
  const Case cases[] = {
      {"xterm", nullptr, true},          {"xterm-256color", nullptr, true}, {"screen", nullptr, true},
      {"tmux-256color", nullptr, true},  {"alacritty", nullptr, true},      {"xterm-kitty", nullptr, true},
      {"vt220", "truecolor", true},      {"linux", nullptr, false},         {"vt100", nullptr, false},
      {"dumb", nullptr, false},          {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    TerminalLook look = ChooseTerminalLook(c.term, c.colorTerm, "UTF-8");
    const char* what = c.term != nullptr ? c.term : "(no TERM)";
    EXPECT_EQ(look.cursorShape, c.shaped) << what;
    EXPECT_EQ(LookOnTaking(look).find("\033[3 q") != std::string::npos, c.shaped) << what;
    EXPECT_EQ(LookOnGivingBack(look).find("\033[0 q") != std::string::npos, c.shaped) << what;
    // The console's strings hold palette bytes too, so they are just searched above; for the other
    // terminals the cursor sequence must be the whole string, or nothing.
    if (!look.linuxPalette) {
      EXPECT_EQ(LookOnTaking(look), c.shaped ? "\033[3 q" : "") << what;
      EXPECT_EQ(LookOnGivingBack(look), c.shaped ? "\033[0 q" : "") << what;
    }
  }
}

}  // namespace
