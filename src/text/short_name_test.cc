#include "text/short_name.h"

#include <gtest/gtest.h>

#include <utility>

#include "text/text.h"

namespace zemp {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.pattern << " on " << c.name; }

const MatchCase kMatches[] = {
    {"*.*", "GAME.ZIP", true},
    {"*.*", "README", true},
    {"*", "README", true},
    {"*", "GAME.ZIP", false},  // "*" fills the name field only
    {"*.", "README", true},
    {"*.", "GAME.ZIP", false},
    {"*.zip", "game.ZIP", true},  // case ignored on both sides
    {"G?ME.ZIP", "GAME.ZIP", true},
    {"G?ME.ZIP", "GME.ZIP", false},   // "?" inside a field needs a character
    {"GAME?.ZIP", "GAME.ZIP", true},  // "?" at the end of a field matches its end
    {"GAME.Z??", "GAME.Z", true},
    {"G*X.ZIP", "GAME.ZIP", true},  // what follows "*" in its field is ignored
    {"*.Z", "GAME.ZIP", false},
    {"*.Z*", "GAME.ZIP", true},
    {"????????.???", "ABCDEFGH.ABC", true},
    {"ABCDEFGHIJ*.*", "ABCDEFGH.TXT", true},  // the pattern is cut to eight characters
    {"GAME.ZIP", "game.zip", true},
    {"*.*", "LONGFILENAME.TXT", false},  // not a short name
    {"*.*", "GAME.ZIPX", false},
    {"*.*", "A.B.C", false},
    {"*.*", ".HIDDEN", false},
    {"*.*", "TWO WORDS", false},
    {"*.*", "A+B.TXT", false},
    {"*.*", "NAME.", false},
    {"*.*", "", false},
};

class NameMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(NameMatchTest, MatchesOnTheFieldsOfShortNames) {
  const MatchCase& c = GetParam();
  NamePattern pattern(c.pattern);
  EXPECT_EQ(pattern.Matches(c.name), c.matches);
  if (c.matches) {
    EXPECT_EQ(UpperCased(c.name).rfind(pattern.LiteralPrefix(), 0), 0u)
        << "a match outside the literal prefix";
  }
}

INSTANTIATE_TEST_SUITE_P(NamePattern, NameMatchTest, testing::ValuesIn(kMatches));

class LiteralPrefixTest : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(LiteralPrefixTest, IsTheNameFieldUpToItsFirstWildcard) {
  EXPECT_EQ(NamePattern(GetParam().first).LiteralPrefix(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    NamePattern, LiteralPrefixTest,
    testing::Values(std::pair{"game*.zip", "GAME"}, std::pair{"G?ME.ZIP", "G"},
                    std::pair{"*.ZIP", ""}, std::pair{"GAME.Z?P", "GAME"},
                    std::pair{"ABCDEFGHIJ*.*", "ABCDEFGH"}, std::pair{"?", ""}));

}  // namespace
}  // namespace zemp
