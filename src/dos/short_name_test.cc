#include "dos/short_name.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(NamePattern(c.pattern).Matches(c.name), c.matches) << c.pattern << " on " << c.name;
  }
}

}  // namespace
}  // namespace zemp
