#include "dos/short_name.h"

#include <gtest/gtest.h>

#include <utility>

#include "dos/text.h"

namespace zemp {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(NamePattern, MatchesOnTheFieldsOfShortNames) {
  const MatchCase cases[] = {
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
  for (const MatchCase& c : cases) {
    NamePattern pattern(c.pattern);
    EXPECT_EQ(pattern.Matches(c.name), c.matches) << c.pattern << " on " << c.name;
    if (c.matches) {
      EXPECT_EQ(UpperCased(c.name).rfind(pattern.LiteralPrefix(), 0), 0u)
          << c.pattern << " on " << c.name << ": a match outside the literal prefix";
    }
  }
}

TEST(NamePattern, LiteralPrefixIsTheNameFieldUpToItsFirstWildcard) {
  const std::pair<const char*, const char*> cases[] = {
      {"game*.zip", "GAME"},       {"G?ME.ZIP", "G"},           {"*.ZIP", ""},
      {"GAME.Z?P", "GAME"},        {"ABCDEFGHIJ*.*", "ABCDEFGH"}, {"?", ""},
  };
  for (const auto& [pattern, prefix] : cases) {
    EXPECT_EQ(NamePattern(pattern).LiteralPrefix(), prefix) << pattern;
  }
}

}  // namespace
}  // namespace zemp
