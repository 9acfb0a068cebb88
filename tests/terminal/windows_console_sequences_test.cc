// What the Windows console device writes where the console reads
// virtual-terminal sequences: the renderer's bytes as UTF-16, in 24-bit PC
// colours, one string a frame.

#include "terminal/windows_console_sequences.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/pc_colours.h"
#include "console/screen_layout.h"
#include "terminal/cp437.h"

namespace {

using Frame = std::array<std::uint8_t, SlotSize>;

// Both corners are included, in columns and rows that count from 1. A cell is two bytes, the
// character first and its attribute right after it.
void Fill(Frame& frame, int fromColumn, int fromRow, int toColumn, int toRow, std::uint8_t character,
          std::uint8_t attribute) {
  for (int row = fromRow; row <= toRow; ++row) {
    for (int column = fromColumn; column <= toColumn; ++column) {
      frame[CellOffset(column, row)] = character;
      frame[CellOffset(column, row) + 1] = attribute;
    }
  }
}

// The question's colours: the green screen, the grey menu box with its
// white frame, the black shadow.
Frame Question() {
  Frame frame{};
  // The order of the fills matters, since a later one overwrites the cells of an earlier one: the
  // box covers part of the green screen, and its corner glyph is set only once the box is there.
  Fill(frame, 1, 1, 80, 24, ' ', AttributeOf(Colour::White, Colour::Green));
  Fill(frame, 1, 25, 80, 25, ' ', AttributeOf(Colour::White, Colour::Red));
  Fill(frame, 15, 10, 64, 13, ' ', AttributeOf(Colour::Black, Colour::LightGrey));
  frame[CellOffset(15, 10)] = 201;
  frame[CellOffset(15, 10) + 1] = AttributeOf(Colour::White, Colour::LightGrey);
  // A full block shows nothing but its foreground, so this shadow is solid black though its
  // attribute says light grey behind. The renderer is expected to turn it into blanks on black,
  // two to a row here.
  Fill(frame, 65, 11, 66, 13, Cp437FullBlock, AttributeOf(Colour::Black, Colour::LightGrey));
  return frame;
}

bool Holds(std::u16string_view units, std::u16string_view part) { return units.find(part) != std::u16string_view::npos; }

TEST(WindowsConsoleSequences, TheQuestionComesInThePcsOwnColoursAndGlyphsInOneString) {
  ConsoleSequences sequences;
  sequences.Resize(80, 25);
  const Frame frame = Question();
  const std::u16string units(sequences.Render(frame.data(), 1, 1));
  // The background may come in a sequence of its own or after a foreground in the same one, so
  // either form will do.
  EXPECT_TRUE(Holds(units, u"\033[48;2;0;170;0m") || Holds(units, u";48;2;0;170;0m"));
  EXPECT_TRUE(Holds(units, u"48;2;170;170;170m"));
  EXPECT_TRUE(Holds(units, u"38;2;255;255;255"));
  // The shadow: blanks on black, no block glyph.
  EXPECT_TRUE(Holds(units, u"48;2;0;0;0m  "));
  EXPECT_FALSE(Holds(units, u"\u2588"));
  EXPECT_TRUE(Holds(units, u"\u2554"));
  // Nothing the 16 colours of a console theme would pick.
  EXPECT_FALSE(Holds(units, u"\033[42m"));
  EXPECT_FALSE(Holds(units, u"\033[47m"));
  EXPECT_FALSE(Holds(units, u"\n"));

  // The same frame with the same cursor gives an empty string, because the renderer compares with
  // what it wrote last. Resize makes it forget that, so the next call draws the unchanged frame in
  // full.
  EXPECT_TRUE(sequences.Render(frame.data(), 1, 1).empty());
  sequences.Resize(100, 30);
  const std::u16string again(sequences.Render(frame.data(), 1, 1));
  EXPECT_TRUE(Holds(again, u"48;2;170;170;170m"));
  // The margins in the console's own colours.
  EXPECT_TRUE(Holds(again, u"\033[0m\033[K"));
  // The frame ends at row 25, so on 30 rows everything from row 26 down is cleared.
  EXPECT_TRUE(Holds(again, u"\033[26;1H\033[J"));
}

TEST(WindowsConsoleSequences, OnlyWhatChangedIsWrittenAndTheCursorIsLeftAtTheConsolesCursor) {
  ConsoleSequences sequences;
  sequences.Resize(80, 25);
  Frame frame = Question();
  // The first call only gives the renderer something to compare with; without it the next one
  // would write the whole screen.
  sequences.Render(frame.data(), 1, 1);
  frame[CellOffset(20, 11)] = 'Y';
  const std::u16string units(sequences.Render(frame.data(), 33, 12));
  // Sequences put the row before the column, so the cell at column 20, row 11 is 11;20.
  EXPECT_EQ(units, u"\033[11;20H\033[38;2;0;0;0;48;2;170;170;170mY\033[12;33H");
}

TEST(WindowsConsoleSequences, Utf8BecomesUtf16AndBrokenBytesTheReplacementCharacter) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII and an escape", "\033[2J ok", u"\033[2J ok"},
      {"box drawing", "\xE2\x95\x94\xE2\x95\x90", u"\u2554\u2550"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"cut short", "\xE2\x95", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    // The text is added to what the string holds, hence a new one for each case. In the last case
    // each of the two stray bytes gets its own replacement character.
    AppendUtf16(out, c.utf8);
    EXPECT_EQ(out, c.utf16) << c.what;
  }
}

TEST(WindowsConsoleSequences, TheNormalEndClearsInTheConsolesOwnColours) {
  EXPECT_EQ(ConsoleSequences::ClearInOwnColours(), u"\033[0m\033[H\033[2J");
}

}  // namespace
