/*
 * Checks Console by the grid's rows and cursor after each call: where text lands, how the line
 * editor changes an entry, and how Ctrl-C and stop signals end the run. Most tests build a fresh
 * MemoryConsole, which brings a console, a display and a scripted keyboard together. One test
 * supplies its own Display, to see what each showing contains.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/memory/memory_console.h"
#include "text/stop.h"

namespace zemp {
namespace {

TEST(Console, PutTextKeepsTheCursorAndWrapsPastColumn80) {
  MemoryConsole m;
  // Columns 75 to 80 hold six characters, so the other four start row 6.
  m.console.PutText("0123456789", 5, 75);
  EXPECT_EQ(m.Row(5), std::string(74, ' ') + "012345");
  EXPECT_EQ(m.Row(6), "6789");
  m.console.PutText("AB", 6, 1);
  EXPECT_EQ(m.Row(6), "AB89") << "a shorter text leaves the longer one's tail";
  m.console.PutText("", 6, 1);
  EXPECT_EQ(m.Row(6), "AB89");
  // Cells before the first row and after the last are not written.
  m.console.PutText("abcdefghij", 0, 75);
  // Column 75 of row 0 lies six cells before row 1, so "abcdef" is dropped and "ghij" starts at
  // column 1.
  EXPECT_EQ(m.Row(1), "ghij");
  m.console.PutText("XYZ", 25, 79);
  // Columns 79 and 80 take "XY"; the "Z" would fall after the last cell.
  EXPECT_EQ(m.Row(25), std::string(78, ' ') + "XY");
  // A column past the row's last runs on into the next row.
  m.console.PutText("pq", 7, 82);
  // Column 82 of row 7 is column 2 of row 8, hence the leading blank.
  EXPECT_EQ(m.Row(8), " pq");
  m.console.PutText("12345678", 9, 80);
  EXPECT_EQ(m.Row(9), std::string(79, ' ') + "1");
  // None of the writes above moved the cursor from where it started.
  EXPECT_EQ(m.console.grid().cursorRow(), 1);
  EXPECT_EQ(m.console.grid().cursorColumn(), 1);
}

// The reader's name and count reach the display together, in one showing.
TEST(Console, PutTextOfSeveralTextsWritesEachAndShowsTheGridOnce) {
  struct Rows : Display {
    void Show(const ScreenGrid& grid, Moment) override {
      // Copies the row during the call, since the grid goes on changing after Show returns.
      shown.emplace_back(grid.Row(1).substr(0, 14));
    }
    void Bell() override {}
    std::vector<std::string> shown;
  } display;
  ScriptedKeyboard keyboard;
  Console console(display, keyboard);
  // The empty text in the middle must be skipped without ending the list.
  console.PutText({{"NAME", 1, 3}, {"", 1, 1}, {" 12", 1, 10}});
  EXPECT_EQ(display.shown, std::vector<std::string>{"  NAME    12  "});
  console.PutText({{"", 1, 1}});
  EXPECT_EQ(display.shown.size(), 1u) << "nothing written, nothing shown";
}

TEST(Console, ClearScreenLeavesRow25) {
  MemoryConsole m;
  m.console.PutText("bottom", 25, 1);
  m.console.PutText("top", 1, 1);
  // Moves the cursor off row 1, column 1, so that the checks below prove ClearScreen brought it
  // back.
  m.console.PlaceCursor(10, 10);
  m.console.ClearScreen();
  EXPECT_EQ(m.Row(1), "");
  EXPECT_EQ(m.Row(25), "bottom");
  EXPECT_EQ(m.console.grid().cursorRow(), 1);
  EXPECT_EQ(m.console.grid().cursorColumn(), 1);
}

TEST(Console, PrintTextAndPrintLineWriteAtTheCursor) {
  MemoryConsole m;
  m.console.PutText("ZEMP v. 1.0", 1, 1);
  // PutText left the cursor at row 1, column 1, so this longer text overwrites the title
  // completely.
  m.console.PrintText("Missing File Index File ");
  // An empty line writes no cell and only moves the cursor on to row 2.
  m.console.PrintLine("");
  m.console.PrintLine("Aborting...");
  EXPECT_EQ(m.Row(1), "Missing File Index File");
  EXPECT_EQ(m.Row(2), "Aborting...");
  EXPECT_EQ(m.console.grid().cursorRow(), 3);
}

struct EditCase {
  const char* what;
  std::string typed;
  std::string entry;
};
// GoogleTest calls this to print a parameter, so a failing case is shown by its description.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class AskLineTest : public testing::TestWithParam<EditCase> {};

TEST_P(AskLineTest, EditsTheEntry) {
  const EditCase& c = GetParam();
  MemoryConsole m;
  m.keyboard.Answer(c.typed);
  m.console.PlaceCursor(18, 1);
  EXPECT_EQ(m.console.AskLine("Q? "), c.entry);
  // The echo must match the returned entry, so an erased character has to vanish from the screen
  // too.
  EXPECT_EQ(m.Row(18), "Q? " + c.entry);
  EXPECT_EQ(m.console.grid().cursorRow(), 19);
  EXPECT_EQ(m.console.grid().cursorColumn(), 1);
}

// Backspace on an empty entry must do nothing. The literal after \x1b is split because "d" is a
// hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Console, AskLineTest,
    testing::Values(EditCase{"plain", "ab", "ab"}, EditCase{"backspace", "abc\bd", "abd"},
                    EditCase{"backspace on empty entry", "\b\ba", "a"},
                    EditCase{"escape erases the entry", "abc\x1b" "d", "d"},
                    EditCase{"tab after 3 characters inserts 5 blanks", "abc\tX", "abc     X"},
                    EditCase{"tab on an empty entry fills 8", "\tX", "        X"}));

TEST(Console, AskLineRefusesTheKeyAfter255Characters) {
  MemoryConsole m;
  // The first 255 keys fill the entry; the 256th is refused with a single ring of the bell.
  m.keyboard.Answer(std::string(256, 'x'));
  m.console.PlaceCursor(18, 1);
  EXPECT_EQ(m.console.AskLine("").size(), 255u);
  EXPECT_EQ(m.display.bells, 1);
}

TEST(Console, CtrlCWritesBreakAfterTheEntryAndStops) {
  MemoryConsole m;
  m.keyboard.Type("ab\x03");
  m.console.PlaceCursor(18, 1);
  try {
    m.console.AskLine("Q? ");
    // Without this, a call that returned normally would skip the catch block and its check.
    FAIL() << "Ctrl-C did not stop the run";
  } catch (const ProgramStop& stop) {
    EXPECT_NE(stop.exitStatus, 0);
  }
  EXPECT_EQ(m.Row(18), "Q? ab*Break*");
  // The line break after "*Break*" moves the cursor from row 18 to 19.
  EXPECT_EQ(m.console.grid().cursorRow(), 19);
}

TEST(Console, AStopSignalOutsideAQuestionEndsTheRunAtRow21) {
  for (int signal : {SIGINT, SIGTERM}) {
    MemoryConsole m;
    m.console.PutText("neither killed", 19, 1);
    // No signal has come yet, so this call must return; a throw here is outside the try and fails
    // the test.
    m.console.StopIfSignalled();
    m.keyboard.RaiseSignal(signal);
    try {
      m.console.StopIfSignalled();
      FAIL() << "no stop for signal " << signal;
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.exitStatus, 128 + signal);
    }
    EXPECT_EQ(m.Row(19), "neither killed") << "nothing written over the screen";
    // SIGTERM only moves the cursor to row 21 and writes nothing there.
    EXPECT_EQ(m.Row(21), signal == SIGINT ? "*Break*" : "");
  }
}

}  // namespace
}  // namespace zemp
