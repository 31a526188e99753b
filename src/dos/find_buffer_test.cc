/*
 * Checks the month-day-year text made from date words, some packed from real dates and some given
 * raw.
 */
#include "dos/find_buffer.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

TEST(FoundDate, WritesTheFieldsAsStored) {
  struct DateCase {
    uint16_t dateWord;
    const char* text;
  };
  const DateCase cases[] = {
      {DosDateWord(1994, 3, 5), "03-05-1994"},
      {DosDateWord(2023, 12, 31), "12-31-2023"},
      {0, "00-00-1980"},
      {0xFFFF, "15-31-2107"},  // no range check: month 15, year 1980 + 127
  };
  for (const DateCase& c : cases) {
    FindBuffer buffer;
    buffer.dateWord = c.dateWord;
    // The loop shares one expectation, so the word is printed to tell which case failed.
    EXPECT_EQ(FoundDate(buffer), c.text) << c.dateWord;
  }
}

}  // namespace
}  // namespace zemp
