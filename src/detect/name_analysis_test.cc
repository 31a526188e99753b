/*
 * Checks, name by name, how a file name is split into the base name that versions share and the
 * extension, both of which the match rules compare.
 */
#include "detect/name_analysis.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

struct NameCase {
  std::string name;
  std::string baseName;
  std::string extension;
};

TEST(NameAnalysis, BaseNameAndExtensionOfTypicalNames) {
  // Digits at the end go, with one letter after them: WIN31A gives WIN, but GAME12AB stays whole.
  // A12 also stays whole, where cutting would leave a single character. The extension starts after
  // the first dot, so V2.0.ZIP has "0.ZIP". An empty base name keeps a file from pairing by
  // version.
  const NameCase cases[] = {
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
      // Not from the typical list: the empty name, blanks ending the stem,
      // and letter case kept.
      {"", "", ""},
      {"ABC DEF", "ABC", ""},
      {"AB CD12", "", ""},
      {"ABC 1.ZIP", "ABC ", "ZIP"},
      {"game12.zip", "game", "zip"},
  };
  // The name is printed on failure, since the rows carry no other label.
  for (const NameCase& c : cases) {
    EXPECT_EQ(BaseName(c.name), c.baseName) << c.name;
    EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
  }
}

}  // namespace
}  // namespace zemp
