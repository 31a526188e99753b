/*
 * Runs a table of names through BaseName and ExtensionOf, each row as a test of its own, so one
 * failing name does not hide the others.
 */
#include "index/name_analysis.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

struct NameCase {
  std::string name;
  std::string baseName;
  std::string extension;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in NameCase's namespace.
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// PKZ204G loses its G because a digit precedes it, then 204, leaving PKZ. For A1B the walk back
// over digits reaches the first character, so the stem stays whole but for the dropped letter: A1.
// X1 gives nothing, its stem being under 3 characters.
const NameCase kNames[] = {
    {"PKZ204G.EXE", "PKZ", "EXE"},     {"GAME12.ZIP", "GAME", "ZIP"},
    {"DOOM19S.ZIP", "DOOM", "ZIP"},    {"WIN31A.ZIP", "WIN", "ZIP"},
    {"QMODEM45.ZIP", "QMODEM", "ZIP"}, {"ABC.ZIP", "ABC", "ZIP"},
    {"AB1.ZIP", "AB", "ZIP"},          {"A1B2.ZIP", "A1B", "ZIP"},
    {"ABC12A3.ZIP", "ABC12A", "ZIP"},  {"GAME12AB.ZIP", "GAME12AB", "ZIP"},
    {"AB9999A.ZIP", "AB", "ZIP"},      {"12345.TXT", "12345", "TXT"},
    {"A12.ZIP", "A12", "ZIP"},         {"A1234.ZIP", "A1234", "ZIP"},
    {"A1B.ZIP", "A1", "ZIP"},          {"X123A.ZIP", "X123", "ZIP"},
    {"123A.ZIP", "123", "ZIP"},        {"X1.ZIP", "", "ZIP"},
    {"AB.ZIP", "", "ZIP"},             {"99.ZIP", "", "ZIP"},
    {"FILE", "", ""},                  {"ABC.", "ABC", ""},
    {".ZIP", "", "ZIP"},               {"V2.0.ZIP", "", "0.ZIP"},
    // Beyond the 8.3 names a library holds: the empty name, names with a
    // blank in them, and lower-case letters, which keep their case.
    {"", "", ""},
    {"ABC DEF", "ABC", ""},
    {"AB CD12", "", ""},
    {"ABC 1.ZIP", "ABC ", "ZIP"},
    {"game12.zip", "game", "zip"},
};

class NameAnalysisTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameAnalysisTest, BaseNameAndExtension) {
  EXPECT_EQ(BaseName(GetParam().name), GetParam().baseName);
  EXPECT_EQ(ExtensionOf(GetParam().name), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(Names, NameAnalysisTest, testing::ValuesIn(kNames));

}  // namespace
}  // namespace zemp
