#pragma once
// Test support: a fresh console on a scripted device, and readers of the
// visible screen's memory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/pc_colours.h"
#include "support/scripted_device.h"

// The attributes the program's screens are drawn in.
inline constexpr std::uint8_t WhiteOnBlack = AttributeOf(Colour::White, Colour::Black);
inline constexpr std::uint8_t WhiteOnBlue = AttributeOf(Colour::White, Colour::Blue);
inline constexpr std::uint8_t BlackOnBlue = AttributeOf(Colour::Black, Colour::Blue);
inline constexpr std::uint8_t WhiteOnGreen = AttributeOf(Colour::White, Colour::Green);
inline constexpr std::uint8_t BlackOnGreen = AttributeOf(Colour::Black, Colour::Green);
inline constexpr std::uint8_t WhiteOnRed = AttributeOf(Colour::White, Colour::Red);
inline constexpr std::uint8_t BlackOnRed = AttributeOf(Colour::Black, Colour::Red);
inline constexpr std::uint8_t WhiteOnGrey = AttributeOf(Colour::White, Colour::LightGrey);
inline constexpr std::uint8_t BlackOnGrey = AttributeOf(Colour::Black, Colour::LightGrey);

// Lets failures show texts as texts.
template <std::size_t Capacity>
void PrintTo(const FixedText<Capacity>& text, std::ostream* out) {
  *out << '"' << text.View() << '"';
}

inline std::uint8_t CharAt(int column, int row) { return ScreenMemory[CellOffset(column, row)]; }
inline std::uint8_t AttrAt(int column, int row) { return ScreenMemory[CellOffset(column, row) + 1]; }
inline std::uint8_t CharIn(const Screen& screen, int column, int row) { return screen[CellOffset(column, row)]; }
inline std::uint8_t AttrIn(const Screen& screen, int column, int row) { return screen[CellOffset(column, row) + 1]; }

// The characters of row from column `from` to `to`, bytes as they are.
inline std::string RowText(int row, int from = 1, int to = ScreenColumns) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(CharAt(c, row)));
  return text;
}

// Fills slot 0 with one character and attribute, so that whatever a test's
// code leaves untouched is plain to see.
inline void FillScreen(std::uint8_t ch, std::uint8_t attribute) {
  for (int i = 0; i < SlotSize; i += 2) {
    ScreenMemory[i] = ch;
    ScreenMemory[i + 1] = attribute;
  }
}

// A scripted device that, when the process ends, writes the last presented
// screen to stderr as "row N: <80 characters>" lines (bytes outside printable
// ASCII as '#'), so that a death test can read what was shown.
class ReportingDevice : public ScriptedDevice {
 public:
  void Restore() override {
    ScriptedDevice::Restore();
    for (int r = 1; r <= ScreenRows; ++r) {
      std::string line;
      for (int c = 1; c <= ScreenColumns; ++c) {
        std::uint8_t ch = CharIn(Presented(), c, r);
        line.push_back(ch >= 32 && ch < 127 ? static_cast<char>(ch) : '#');
      }
      std::fprintf(stderr, "row %d: %s\n", r, line.c_str());
    }
    std::fprintf(stderr, "cursor: %d,%d\n", PresentedColumn(), PresentedRow());
  }
};

// Death tests read that report with these matchers, not with regular
// expressions: GoogleTest's are not the same on every platform.

// The pieces appear in this order, each after the end of the one before.
inline ::testing::Matcher<const std::string&> HasInOrder(std::vector<std::string> pieces) {
  class InOrder : public ::testing::MatcherInterface<const std::string&> {
   public:
    explicit InOrder(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener* listener) const override {
      std::size_t at = 0;
      for (const std::string& piece : pieces_) {
        at = text.find(piece, at);
        if (at == std::string::npos) {
          *listener << "no " << ::testing::PrintToString(piece) << " where it should be";
          return false;
        }
        at += piece.size();
      }
      return true;
    }
    void DescribeTo(std::ostream* out) const override {
      *out << "holds, in this order, " << ::testing::PrintToString(pieces_);
    }

   private:
    std::vector<std::string> pieces_;
  };
  return ::testing::MakeMatcher(new InOrder(std::move(pieces)));
}

// The reported row shows text from the column on.
inline ::testing::Matcher<const std::string&> RowShows(int row, int column, std::string text) {
  class Shows : public ::testing::MatcherInterface<const std::string&> {
   public:
    Shows(int row, int column, std::string text) : row_(row), column_(column), text_(std::move(text)) {}
    bool MatchAndExplain(const std::string& report, ::testing::MatchResultListener*) const override {
      const std::string head = "row " + std::to_string(row_) + ": ";
      std::size_t at = report.compare(0, head.size(), head) == 0 ? 0 : report.find("\n" + head);
      if (at == std::string::npos) return false;
      if (at != 0) ++at;
      return report.compare(at + head.size() + static_cast<std::size_t>(column_ - 1), text_.size(),
                            text_) == 0;
    }
    void DescribeTo(std::ostream* out) const override {
      *out << "shows " << ::testing::PrintToString(text_) << " in row " << row_ << " from column "
           << column_;
    }

   private:
    int row_;
    int column_;
    std::string text_;
  };
  return ::testing::MakeMatcher(new Shows(row, column, std::move(text)));
}

class ScriptedConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    PendingBreak = 0;
    std::memset(ScreenMemory, 0, sizeof ScreenMemory);
    SetConsoleDevice(&device);
    SetTextMode();
    ClearScreen();
  }
  void TearDown() override { SetConsoleDevice(nullptr); }

  ReportingDevice device;
};
