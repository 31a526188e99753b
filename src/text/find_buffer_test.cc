/*
 * Checks that FoundDate unpacks a date word field by field, using words packed by DosDateWord and
 * raw words at both extremes.
 */
#include "text/find_buffer.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

struct DateCase {
  uint16_t dateWord;
  const char* text;
};
void PrintTo(const DateCase& c, std::ostream* out) { *out << c.text; }

class FoundDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(FoundDateTest, WritesTheFieldsAsStored) {
  FindBuffer buffer;
  buffer.dateWord = GetParam().dateWord;
  EXPECT_EQ(FoundDate(buffer), GetParam().text);
}

// 5 March 1994 packs to 14 << 9 | 3 << 5 | 5 = 7269.
INSTANTIATE_TEST_SUITE_P(
    DateWords, FoundDateTest,
    testing::Values(DateCase{DosDateWord(1994, 3, 5), "03-05-1994"},
                    DateCase{DosDateWord(2023, 12, 31), "12-31-2023"},
                    DateCase{0, "00-00-1980"},
                    DateCase{0xFFFF, "15-31-2107"}));  // no range check: month 15, year 2107

}  // namespace
}  // namespace zemp
