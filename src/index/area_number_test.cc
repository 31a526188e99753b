/*
 * Checks ReadAreaNumber against two tables: texts that must give a certain area, and texts that
 * must be refused because the rounded value does not fit 16 bits.
 */
#include "index/area_number.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

struct AreaCase {
  std::string text;
  int area;
};
// GoogleTest finds this by argument-dependent lookup and shows the quoted text for a failing case.
void PrintTo(const AreaCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// "15E-1" is 1.5 and goes to the even 2; "&18" stops at the 8, no octal digit; "\r5" gives 0
// because a carriage return in front is not skipped.
const AreaCase kAreaTexts[] = {
    {"", 0},          {"12", 12},         {" 12", 12},        {"\t\n12", 12},
    {"1 2", 12},      {"12 3", 123},      {"12 WORD", 12},    {"1\t2\r3\n4", 1234},
    {"&H1F", 31},     {"&h1f", 31},       {"&17", 15},        {"&O17", 15},
    {"&H 1F", 0},     {"&18", 1},         {"2.5", 2},         {"3.5", 4},
    {"-2.5", -2},     {"0.5", 0},         {"1.5", 2},         {"2.51", 3},
    {"1E2", 100},     {"1D2", 100},       {"1e2", 100},       {"15E-1", 2},
    {"1 E 2", 100},   {"- 7", -7},        {"+7", 7},          {".", 0},
    {"ABC", 0},       {"\r5", 0},         {"-32768", -32768}, {"32767", 32767},
    {"32767.4", 32767}, {"0.05", 0},      {"007", 7},         {"1E", 1},
    {"0", 0},         {"9999", 9999},     {"0999", 999},      {"12 ", 12},
    // A digit far behind a half still makes it more than a half.
    {"0.5" + std::string(45, '0') + "6", 1}, {"2.5" + std::string(45, '0'), 2},
};

class AreaNumberTest : public testing::TestWithParam<AreaCase> {};

TEST_P(AreaNumberTest, ReadsTheNumberRule) {
  // No case expects -999, so a call that returns true without setting the area fails.
  int16_t area = -999;
  ASSERT_TRUE(ReadAreaNumber(GetParam().text, area));
  EXPECT_EQ(area, GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(AreaNumber, AreaNumberTest, testing::ValuesIn(kAreaTexts));

class OutOfRangeAreaTest : public testing::TestWithParam<const char*> {};

TEST_P(OutOfRangeAreaTest, IsRefused) {
  int16_t area = 0;
  EXPECT_FALSE(ReadAreaNumber(GetParam(), area));
}

// "32767.5" goes to the even 32768; "&H8000" is 32768 and does not wrap to -32768; the last
// exponent is capped while it is read.
INSTANTIATE_TEST_SUITE_P(AreaNumber, OutOfRangeAreaTest,
                         testing::Values("32768", "-32769", "32767.5", "1E5", "&H8000",
                                         "99999999999999999999", "1E999999999999"));

}  // namespace
}  // namespace zemp
