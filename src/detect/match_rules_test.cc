/*
 * Puts hand-made pairs of records through the match rules and reads the outcome from a reviewer
 * that only takes notes, so no disk is read and no operator asked. One table of pairs drives two
 * tests: which kind of pair is shown, and that the names alone already allow whatever is shown or
 * held back. A second table asks IsDeletable about single paths. The last two tests follow what
 * the reviewer is handed when both records are one file, and when one side or both are protected.
 */
#include "detect/match_rules.h"

#include <gtest/gtest.h>

#include <optional>

#include "index/name_analysis.h"

namespace zemp {
namespace {

// Notes each pair handed over and the deletability it came with.
class RecordingReviewer : public PairReviewer {
 public:
  // The window is left as it came, with no kill flag set, and the empty result means that no jump
  // was asked for.
  std::string ReviewPair(PairKind kind, RecordWindow&, const Deletability& given) override {
    kinds.push_back(kind);
    deletability = given;
    return {};
  }
  // Kept apart from the shown kinds, so that a test can tell a pair held back from one the rules
  // refuse, which reaches neither list.
  void HoldBack(PairKind kind) override { heldBack.push_back(kind); }
  std::vector<PairKind> kinds;
  std::vector<PairKind> heldBack;
  // That of the last pair shown; it keeps its defaults, all false, while no pair has been shown.
  Deletability deletability;
};

// Path and name are simply joined, so a location must end in its separator. The extension and base
// name come from the name analysis, as "GAME12.ZIP" gives "ZIP" and "GAME"; the drives and the
// identity stay at their defaults, so the path's first letter alone decides protection by drive.
FileRecord Record(const std::string& name, int64_t size, const std::string& date,
                  const std::string& location = "C:\\FILES\\") {
  FileRecord record;
  record.name = name;
  record.size = size;
  record.date = date;
  record.fullPath = location + name;
  record.extension = ExtensionOf(name);
  record.baseName = BaseName(name);
  return record;
}

constexpr auto kDuplicate = PairKind::kProbableDuplicate;
constexpr auto kOlder = PairKind::kPossibleOlderVersion;
// The rules ask only whether two dates are equal, not which is later, so the pair cases would come
// out the same with the two dates exchanged.
const char* kOld = "01-02-1994";
const char* kNew = "03-04-1995";

struct PairCase {
  const char* what;
  FileRecord a;
  FileRecord b;
  // None when the rules refuse the pair.
  std::optional<PairKind> shown;
};
// GoogleTest finds this by its name and argument type, and prints the label of a failing row in
// place of its raw bytes.
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.what; }

// The date and GIF checks belong to older versions only, so equal dates or a GIF do not stop a
// pair of equal name and size. Two files AB.ZIP of 10 and 11 bytes pass MayPair by their equal
// names, but are no duplicate for their sizes and no versions, since their base name is empty:
// nothing is shown. GAME12.ZIP of 10 and 11 bytes on one day gets as far as CheckOlderVersion and
// is stopped there by the date.
const PairCase kPairs[] = {
    {"same name and size", Record("GAME12.ZIP", 10, kOld), Record("GAME12.ZIP", 10, kNew), kDuplicate},
    {"same name and size, equal dates", Record("X.ZIP", 10, kOld), Record("X.ZIP", 10, kOld), kDuplicate},
    {"same name and size, GIF", Record("PIC1.GIF", 10, kOld), Record("PIC1.GIF", 10, kNew), kDuplicate},
    {"same name, other size, other date", Record("GAME12.ZIP", 10, kOld), Record("GAME12.ZIP", 11, kNew), kOlder},
    {"same name, other size, equal date", Record("GAME12.ZIP", 10, kOld), Record("GAME12.ZIP", 11, kOld), std::nullopt},
    {"same name, other size, no base name", Record("AB.ZIP", 10, kOld), Record("AB.ZIP", 11, kNew), std::nullopt},
    {"versions", Record("GAME12.ZIP", 10, kOld), Record("GAME13.ZIP", 11, kNew), kOlder},
    {"GIF versions", Record("PIC1.GIF", 10, kOld), Record("PIC2.GIF", 11, kNew), std::nullopt},
    {"GIF on A only", Record("PIC1.GIF", 10, kOld), Record("PIC2.ZIP", 11, kNew), std::nullopt},
    {"lower-case gif is no GIF", Record("PIC1.gif", 10, kOld), Record("PIC2.gif", 11, kNew), kOlder},
    {"two archive kinds", Record("GAME12.ZIP", 10, kOld), Record("GAME13.ARJ", 11, kNew), kOlder},
    {"archive and program", Record("GAME12.ZIP", 10, kOld), Record("GAME13.EXE", 11, kNew), std::nullopt},
    {"program and archive", Record("GAME12.EXE", 10, kOld), Record("GAME13.ZIP", 11, kNew), std::nullopt},
    {"equal non-archive extensions", Record("GAME12.EXE", 10, kOld), Record("GAME13.EXE", 11, kNew), kOlder},
    {"lower-case zip is no archive", Record("GAME12.zip", 10, kOld), Record("GAME13.ZIP", 11, kNew), std::nullopt},
    {"empty extension is no archive", Record("GAME12", 10, kOld), Record("GAME13.ZIP", 11, kNew), std::nullopt},
    {"versions on the same day", Record("GAME12.ZIP", 10, kOld), Record("GAME13.ZIP", 11, kOld), std::nullopt},
    {"different base names", Record("GAME12.ZIP", 10, kOld), Record("GAMF13.ZIP", 11, kNew), std::nullopt},
    {"a file paired with itself", Record("GAME12.ZIP", 10, kOld), Record("GAME12.ZIP", 10, kOld), kDuplicate},
};

class PairShownTest : public testing::TestWithParam<PairCase> {};

TEST_P(PairShownTest, DecideWhichPairsAreShown) {
  const PairCase& c = GetParam();
  RecordWindow window;
  window.previous = c.a;
  window.current = c.b;
  RecordingReviewer reviewer;
  // With no protected drive and no protected folder both files are deletable, so an accepted pair
  // is shown here, not held back.
  CompareWithPrevious(window, "", reviewer);
  std::vector<PairKind> expected;
  if (c.shown) expected.push_back(*c.shown);
  // Comparing whole lists also catches a pair that is shown twice or under both kinds.
  EXPECT_EQ(reviewer.kinds, expected);
}

// The scan asks MayPair before it looks at the two files again: a pair
// whose names it refuses is neither shown nor held back, whatever size and
// date B turns out to have, and a pair it accepts is not refused by it
// later.
TEST_P(PairShownTest, NoPairIsShownOrHeldBackThatTheNamesRefuse) {
  const PairCase& c = GetParam();
  // Equal and unequal size, equal and unequal date (A is dated kOld in every row), protected or
  // not: eight windows for each row.
  for (int64_t bSize : {c.a.size, c.a.size + 1}) {
    for (const char* bDate : {kOld, kNew}) {
      // Records lie on C: by default, so "C" protects both sides and sends an accepted pair to
      // HoldBack instead of ReviewPair.
      for (const char* noDeleteDrives : {"", "C"}) {
        RecordWindow window;
        window.previous = c.a;
        window.current = c.b;
        window.current.size = bSize;
        window.current.date = bDate;
        RecordingReviewer reviewer;
        CompareWithPrevious(window, noDeleteDrives, reviewer);
        // This holds one way only: MayPair accepts PIC1.GIF and PIC2.GIF, whose base names are
        // equal, yet CheckOlderVersion drops them without telling the reviewer.
        if (!reviewer.kinds.empty() || !reviewer.heldBack.empty()) {
          EXPECT_TRUE(MayPair(window)) << "B of size " << bSize << " on " << bDate;
        }
      }
    }
  }
  // The other half: a row that expects a pair to be shown must pass the names as it stands, or the
  // scan would drop it early.
  if (c.shown) {
    RecordWindow window;
    window.previous = c.a;
    window.current = c.b;
    EXPECT_TRUE(MayPair(window));
  }
}

INSTANTIATE_TEST_SUITE_P(MatchRules, PairShownTest, testing::ValuesIn(kPairs));

struct DriveCase {
  const char* fullPath;
  const char* drives;  // where the path really lies
  const char* noDeleteDrives;
  bool deletable;
};
void PrintTo(const DriveCase& c, std::ostream* out) {
  *out << '"' << c.fullPath << "\" on " << c.drives << " with " << c.noDeleteDrives;
}

// The first character of the path is looked up first, then each drive in turn. "A.ZIP" on "DE"
// with "E" passes on A and on D, and is protected by E. That first character need not be a letter:
// ":X" is protected because "C:D:" holds a colon. An empty path is protected as soon as any drive
// is named.
const DriveCase kDrives[] = {
    {"C:\\F\\A.ZIP", "C", "", true},
    {"C:\\F\\A.ZIP", "C", "CD", false},
    {"D:\\F\\A.ZIP", "D", "CD", false},
    {"E:\\F\\A.ZIP", "E", "CD", true},
    {"c:\\F\\A.ZIP", "C", "CD", false},  // the drive letter in lower case is the same drive
    {"A.ZIP", "E", "AB", false},         // no location: the name's first letter counts
    {"A.ZIP", "E", "E", false},          // and so does the working folder's drive
    {"A.ZIP", "DE", "E", false},         // two drives mapped onto that folder
    {"A.ZIP", "E", "C", true},
    {"\\LIB\\A.ZIP", "C", "C", false},  // the root of C:
    {"/LIB/A.ZIP", "C", "C", false},
    {"", "", "C", false},
    {"", "", "", true},
    {":X", "", "C:D:", false},
};

class ProtectedDriveTest : public testing::TestWithParam<DriveCase> {};

TEST_P(ProtectedDriveTest, ProtectedDrives) {
  // IsDeletable reads the path and the drives and nothing else, so the rest of the record may stay
  // empty.
  FileRecord file;
  file.fullPath = GetParam().fullPath;
  file.drives = GetParam().drives;
  EXPECT_EQ(IsDeletable(file, GetParam().noDeleteDrives), GetParam().deletable);
}

INSTANTIATE_TEST_SUITE_P(MatchRules, ProtectedDriveTest, testing::ValuesIn(kDrives));

TEST(MatchRules, OneFileOnDiskIsShownWithNeitherSideDeletable) {
  // B's location is another spelling of A's, or a drive mapped onto it.
  struct Case {
    const char* what;
    const char* bLocation;
    uint64_t bInode;  // A's is 1234; 0 for two files not found
    const char* noDeleteDrives;
    bool shown;
    // Not read for a pair that is held back.
    Deletability expected;
  };
  // With "E" protected, A on D: could go by its drive, so the pair is shown, and only then does
  // the shared identity take that permission away. With "D" both sides are protected, and the pair
  // is held back before the identities are compared. Two files not found must not pass for one
  // file merely because both identities are at their defaults.
  const Case cases[] = {
      {"one file", "D:\\one\\", 1234, "", true, {false, false, true}},
      {"one file, one side protected", "E:\\ONE\\", 1234, "E", true, {false, false, true}},
      {"one file, both protected", "D:\\one\\", 1234, "D", false, {}},
      {"two files", "D:\\one\\", 1235, "", true, {true, true, false}},
      {"neither found", "D:\\one\\", 0, "", true, {true, true, false}},
  };
  for (const Case& c : cases) {
    RecordWindow window;
    window.previous = Record("GAME12.ZIP", 10, kOld, "D:\\ONE\\");
    window.current = Record("GAME12.ZIP", 10, kOld, c.bLocation);
    if (c.bInode != 0) {
      // The two identities differ in the second number alone, so 1235 against 1234 is enough to
      // make them two files.
      window.previous.identity = {8, 1234, 10, 99};
      window.current.identity = {8, c.bInode, 10, 99};
    }
    RecordingReviewer reviewer;
    CompareWithPrevious(window, c.noDeleteDrives, reviewer);
    EXPECT_EQ(reviewer.kinds.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(reviewer.heldBack.size(), c.shown ? 0u : 1u) << c.what;
    if (!c.shown) continue;
    EXPECT_EQ(reviewer.deletability.aDeletable, c.expected.aDeletable) << c.what;
    EXPECT_EQ(reviewer.deletability.bDeletable, c.expected.bDeletable) << c.what;
    EXPECT_EQ(reviewer.deletability.sameFile, c.expected.sameFile) << c.what;
  }
}

TEST(MatchRules, APairIsShownUnlessBothSidesAreProtected) {
  // Called through pointers, the checks lose their default argument, so the protected folders are
  // passed outright.
  for (auto [check, kind] : {std::pair{&CheckProbableDuplicate, kDuplicate},
                             std::pair{&CheckOlderVersion, kOlder}}) {
    RecordWindow window;
    window.previous = Record("GAME12.ZIP", 10, kOld, "C:\\A\\");
    // One pair serves both checks: the equal extensions and differing dates take it through
    // CheckOlderVersion, which, called directly, does not look at the sizes.
    window.current = Record("GAME12.ZIP", 10, kNew, "D:\\B\\");
    RecordingReviewer reviewer;
    check(window, "CD", reviewer, NoProtectedFolders());
    EXPECT_TRUE(reviewer.kinds.empty());
    EXPECT_EQ(reviewer.heldBack, std::vector<PairKind>{kind}) << "told, so that it is counted";

    check(window, "D", reviewer, NoProtectedFolders());
    // The reviewer is the one used above; its count of shown pairs was still zero, so this one
    // pair makes it 1.
    EXPECT_EQ(reviewer.kinds.size(), 1u);
    EXPECT_TRUE(reviewer.deletability.aDeletable);
    EXPECT_FALSE(reviewer.deletability.bDeletable);
  }
}

}  // namespace
}  // namespace zemp
