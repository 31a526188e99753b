// The screen grid as plain text, for a standard output that is no terminal.
#pragma once

#include <string>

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

}  // namespace zemp
