/*
 * Checks the painter by feeding its bytes to a small terminal model and comparing the resulting
 * rows and cursor with the grid. Most frames go through PaintAndCompare, which also returns the
 * bytes, so that a test can check both what is shown and how little was sent. Painter, terminal
 * and grid live through a whole test, since each frame builds on what the one before left. Fill
 * changes the model behind the painter's back, to stand for text the painter does not know of.
 */
#include "console/terminal_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemp {
namespace {

// An 80-by-25 terminal that understands only what the painter may send:
// cursor positioning, erasing a whole row, and characters in UTF-8. Anything
// else, and any write past column 80, fails the test.
class FakeTerminal {
 public:
  FakeTerminal() : cells_(kScreenRows, std::vector<std::string>(kScreenColumns, " ")) {}

  void Fill(int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) cells_[row - 1][i] = std::string(1, text[i]);
  }

  // A failed ASSERT returns from Apply only, so the caller goes on with the rest of the output
  // unapplied.
  void Apply(std::string_view out) {
    size_t i = 0;
    while (i < out.size()) {
      if (out[i] == '\x1b') {
        // The sequence ends at its final letter: for ESC [ 1;32H the body between bracket and
        // letter is "1;32".
        size_t end = out.find_first_of("HK", i);
        ASSERT_NE(end, std::string_view::npos) << "unfinished sequence";
        std::string_view body = out.substr(i + 2, end - i - 2);
        ASSERT_EQ(out[i + 1], '[');
        if (out[end] == 'K') {
          ASSERT_EQ(body, "2") << "only whole rows are erased";
          // The erasure acts on the row the cursor is on and leaves the cursor there, so a move
          // has to come first.
          for (std::string& cell : cells_[row_ - 1]) cell = " ";
        } else {
          size_t semicolon = body.find(';');
          ASSERT_NE(semicolon, std::string_view::npos);
          row_ = std::stoi(std::string(body.substr(0, semicolon)));
          column_ = std::stoi(std::string(body.substr(semicolon + 1)));
          ASSERT_TRUE(row_ >= 1 && row_ <= kScreenRows && column_ >= 1 &&
                      column_ <= kScreenColumns);
        }
        i = end + 1;
        continue;
      }
      unsigned char byte = static_cast<unsigned char>(out[i]);
      ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << "control byte " << int(byte);
      // The lead byte gives the length: below 0x80 one byte, below 0xe0 two, otherwise three, the
      // longest form the painter produces.
      size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : 3;
      ASSERT_LE(column_, kScreenColumns) << "a write past column 80";
      ASSERT_LT(row_, kScreenRows) << "a write on row 25";
      cells_[row_ - 1][column_ - 1] = std::string(out.substr(i, length));
      // After column 80 this stands at 81, which is allowed as long as a move comes before the
      // next character.
      ++column_;
      i += length;
    }
  }

  std::string Row(int row) const {
    std::string text;
    for (const std::string& cell : cells_[row - 1]) text += cell;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  std::vector<std::vector<std::string>> cells_;
  int row_ = 1;
  int column_ = 1;
};

// Gives the grid's raw bytes, trimmed like FakeTerminal::Row, so the two match only for text that
// is drawn as itself, such as printable ASCII.
std::string GridRow(const ScreenGrid& grid, int row) {
  std::string text(grid.Row(row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Paints the grid onto the terminal and checks that the two agree.
std::string PaintAndCompare(TerminalPainter& painter, const ScreenGrid& grid,
                            FakeTerminal& terminal) {
  std::string out;
  painter.Paint(grid, out);
  terminal.Apply(out);
  // Stops at row 24, because the painter leaves row 25 alone and the two may differ there.
  for (int row = 1; row < kScreenRows; ++row) {
    EXPECT_EQ(terminal.Row(row), GridRow(grid, row)) << "row " << row;
  }
  EXPECT_EQ(terminal.row(), grid.cursorRow());
  EXPECT_EQ(terminal.column(), grid.cursorColumn());
  return out;
}

TEST(TerminalPainter, DrawsOnlyWhatChanged) {
  TerminalPainter painter;
  FakeTerminal terminal;
  ScreenGrid grid;
  grid.Put("ZEMP v. 1.0", 1, 1);
  grid.Put("README.TXT", 1, 25);
  PaintAndCompare(painter, grid, terminal);

  grid.Put("README.DOC", 1, 25);
  // The name starts at column 25 and its first seven characters, "README.", are unchanged, so
  // drawing begins at column 32. The cursor then goes back to where the grid has it.
  EXPECT_EQ(PaintAndCompare(painter, grid, terminal), "\x1b[1;32HDOC\x1b[1;1H");
  EXPECT_EQ(PaintAndCompare(painter, grid, terminal), "") << "nothing changed";

  grid.PlaceCursor(18, 57);
  EXPECT_EQ(PaintAndCompare(painter, grid, terminal), "\x1b[18;57H");
}

TEST(TerminalPainter, AClearErasesRows1To24AndLeavesRow25) {
  TerminalPainter painter;
  FakeTerminal terminal;
  terminal.Fill(25, "row 25");
  ScreenGrid grid;
  grid.Put("bottom of the grid", 25, 1);
  grid.Put("first screen", 5, 1);
  PaintAndCompare(painter, grid, terminal);

  // Row 3 is blank in the grid and in the painter's record, so a comparison of cells would miss
  // this text; only the erasure removes it.
  terminal.Fill(3, "typed while the scan ran");
  grid.ClearRows1To24();
  grid.Put("ZEMP v. 1.0", 1, 1);
  std::string out = PaintAndCompare(painter, grid, terminal);
  std::string erasures;
  for (int row = 1; row < kScreenRows; ++row) {
    erasures += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  EXPECT_EQ(out.substr(0, erasures.size()), erasures);
  // "first screen" on row 5 needs no output of its own, as the erasure has already taken it away.
  EXPECT_EQ(out.substr(erasures.size()), "\x1b[1;1HZEMP v. 1.0\x1b[1;1H");
  EXPECT_EQ(terminal.Row(25), "row 25");
}

TEST(TerminalPainter, RepaintingBringsBackWhatTheTerminalLost) {
  TerminalPainter painter;
  FakeTerminal terminal;
  ScreenGrid grid;
  grid.Put("kept", 2, 3);
  PaintAndCompare(painter, grid, terminal);

  terminal.Fill(2, "echoed");
  painter.RedrawCells();
  std::string out = PaintAndCompare(painter, grid, terminal);
  EXPECT_EQ(out.find("\x1b[2K"), std::string::npos) << "cells are written in place";
  // The request lasts for one frame, after which the painter sends differences again.
  EXPECT_EQ(PaintAndCompare(painter, grid, terminal), "") << "only once";

  terminal.Fill(2, "garbage after a resize");
  painter.RepaintAll();
  PaintAndCompare(painter, grid, terminal);
}

TEST(TerminalPainter, GridBytesNeverReachTheTerminalAsControls) {
  TerminalPainter painter;
  FakeTerminal terminal;
  ScreenGrid grid;
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  grid.Put(std::string("\x1b[2J\a\x7f\x82\0X", 9), 1, 1);
  std::string out;
  // Painted without PaintAndCompare, whose comparison with raw grid bytes would fail for these
  // glyphs.
  painter.Paint(grid, out);
  terminal.Apply(out);
  EXPECT_EQ(terminal.Row(1), "←[2J•⌂é X");
}

}  // namespace
}  // namespace zemp
