// The screen grid as plain text, for a standard output that is no terminal.
#pragma once

#include <string>

#include "console/console.h"
#include "console/screen.h"

namespace zemp {

// The screen as plain text: rows `firstRow` to 24 without their trailing
// blanks, the empty rows at the end left out, then one empty line; lines end
// in LF. NUL shows as a blank and every control as "?" (see PrintableText),
// so the text holds no control sequence; other bytes stay as they are.
std::string PlainScreenText(const ScreenGrid& grid, int firstRow = 1);

// Rows `firstRow` to `lastRow` as PlainScreenText writes them, every one of
// them kept: followed by PlainScreenText from lastRow + 1, they are the
// whole screen's text whenever a row after lastRow holds something.
std::string PlainRowsText(const ScreenGrid& grid, int firstRow, int lastRow);

// The plain report of a run, for a display that is no terminal: each
// screen once its answer has been carried out, and the last one. The rows
// above the line asked (its question and the answer hold that row from
// then on until the screen is reported) go out as soon as it is answered,
// so that a report that cannot be written ends the run before the answer
// deletes anything; the rest follows with the outcome. The last screen is
// left out when it is the one reported last, but for row 1's count of the
// lines read: the report would show that pair twice.
class PlainReport {
 public:
  // A line is about to be asked on `row` (see Display::LineAsked).
  void LineAsked(int row) { askedRow_ = row; }

  // What to write now that the console hands over the grid at `moment`;
  // mostly nothing.
  std::string Take(const ScreenGrid& grid, Moment moment);

 private:
  int askedRow_ = 1;          // where the console asks its line
  int rowsWritten_ = 0;       // of the screen being reported
  std::string lastReported_;  // rows 2 to 24 of the screen printed last, once there is one
};

}  // namespace zemp
