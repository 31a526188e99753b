/*
 * Checks the plain text of a grid: what is trimmed or replaced, and that two partial texts join
 * up.
 */
#include "console/plain_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace zemp {
namespace {

TEST(PlainScreenText, PrintsRows1To24WithoutTrailingBlanks) {
  ScreenGrid grid;
  grid.Put("ZEMP v. 1.0   ", 1, 1);
  grid.Put("text", 3, 78);  // wraps onto row 4
  // ESC, a lone 9Bh and the pair C2h 85h each come out as one "?".
  grid.Put("ends\x1b[0m\x9b" "2J\xc2\x85.", 6, 1);
  grid.Put("never printed", 25, 1);
  EXPECT_EQ(PlainScreenText(grid),
            "ZEMP v. 1.0\n\n" + std::string(77, ' ') + "tex\nt\n\nends?[0m?2J?.\n\n");
  EXPECT_EQ(PlainScreenText(ScreenGrid()), "\n");

  grid.Put("asked", 18, 1);
  EXPECT_EQ(PlainRowsText(grid, 1, 17) + PlainScreenText(grid, 18), PlainScreenText(grid));
}

}  // namespace
}  // namespace zemp
