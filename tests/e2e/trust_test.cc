// What zemp refuses to delete however it is answered: the only copy of a
// file, a file on a protected drive by where its path really goes, a file
// that changed after it was shown, and a pair the operator has not seen; and
// a kill log that keeps every line whole when the disk fills.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "zemp_pane.h"

namespace zemp::e2e {
namespace {

constexpr char kQuestion[] = "Erase A,B,AB, Q quits, J jumps, anything else continues";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each library holds one pair, reviewed in the plain mode with `answers`.
struct OverlapCase {
  const char* what;
  std::function<void(Library&)> setUp;
  std::vector<std::string> locations;
  std::vector<std::string> fileIndex;
  const char* options;  // after the mapping of D: to the folder d
  std::vector<std::string> screen;  // rows 7, 12, 16 and 19, or empty: not shown
  std::vector<std::string> kept;
};

class OnlyCopyTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(OnlyCopyTest, OneFileReachedTwiceIsShownAndNeitherSideDeleted) {
  const OverlapCase& c = GetParam();
  Library library;
  c.setUp(library);
  library.WriteIndexes(c.locations, c.fileIndex);
  PlainRun run =
      RunPlain(library.root(), library.DriveOption('D', "d") + " " + c.options, "a\nab\nb\n");
  EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
  EXPECT_FALSE(Contains(run.out, kQuestion)) << c.what << ": nothing is asked\n" << run.out;
  std::vector<std::vector<std::string>> screens = PlainScreens(run.out);
  if (c.screen.empty()) {
    EXPECT_EQ(screens.size(), 1u) << c.what << ": the pair is not shown\n" << run.out;
  } else {
    ASSERT_GE(screens.size(), 1u) << c.what;
    std::vector<std::string> rows = screens.back();
    rows.resize(24);
    EXPECT_EQ((std::vector<std::string>{rows[6], rows[11], rows[15], rows[18]}), c.screen)
        << c.what << "\n" << run.out;
  }
  for (const std::string& file : c.kept) {
    EXPECT_TRUE(library.Exists(file)) << c.what << ": " << file;
  }
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "") << c.what;
}

void OneFile(Library& l) { l.AddFile("d/ONE/GAME12.ZIP", 1000); }
const std::vector<std::string> kSameFile = {" no kill-> D:\\ONE\\", " no kill-> D:\\ONE\\",
                                            "   A. and B. are the same file", "neither killed"};

INSTANTIATE_TEST_SUITE_P(
    NeverTheOnlyCopy, OnlyCopyTest,
    testing::Values(
        OverlapCase{"TheSameIndexLineTwice", OneFile, {"D:\\ONE\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  1"}, "", kSameFile, {"d/ONE/GAME12.ZIP"}},
        OverlapCase{"TwoSpellingsOfOneFolder",
                    OneFile,
                    {"D:\\ONE\\", "D:\\one\\..\\ONE\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  2"},
                    "",
                    {" no kill-> D:\\ONE\\", " no kill-> D:\\one\\..\\ONE\\",
                     "   A. and B. are the same file", "neither killed"},
                    {"d/ONE/GAME12.ZIP"}},
        OverlapCase{"AFolderLink",
                    [](Library& l) {
                      l.AddFile("d/ONE/GAME12.ZIP", 1000);
                      symlink("ONE", l.Path("d/TWO").c_str());
                    },
                    {"D:\\ONE\\", "D:\\TWO\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  2"},
                    "",
                    {" no kill-> D:\\ONE\\", " no kill-> D:\\TWO\\", "   A. and B. are the same file",
                     "neither killed"},
                    {"d/ONE/GAME12.ZIP"}},
        OverlapCase{"BALinkToA",
                    [](Library& l) {
                      l.AddFile("d/ONE/GAME12.ZIP", 1000);
                      l.AddFolder("d/TWO");
                      symlink("../ONE/GAME12.ZIP", l.Path("d/TWO/GAME12.ZIP").c_str());
                    },
                    {"D:\\ONE\\", "D:\\TWO\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  2"},
                    "",
                    {" no kill-> D:\\ONE\\", " no kill-> D:\\TWO\\", "   A. and B. are the same file",
                     "neither killed"},
                    {"d/ONE/GAME12.ZIP", "d/TWO/GAME12.ZIP"}},
        // Both drives own the folder, so both sides lie on the protected one.
        OverlapCase{"TwoDrivesMappedOntoOneFolderOneProtected",
                    OneFile,
                    {"D:\\ONE\\", "E:\\ONE\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  2"},
                    "--drive E=d /NODELETEDRIVE=E",
                    {},
                    {"d/ONE/GAME12.ZIP"}},
        OverlapCase{"OneFileBothSidesProtected", OneFile, {"D:\\ONE\\"},
                    {"GAME12.ZIP  1", "GAME12.ZIP  1"}, "/NODELETEDRIVE=D", {},
                    {"d/ONE/GAME12.ZIP"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A is "\LIB\X.ZIP" of area 0, on C:; or the bare name X.ZIP of area 0, in
// the working folder, which lies on D:. B is its copy on E:.
struct DrivelessCase {
  const char* what;
  const char* name;
  const char* options;
  bool aProtected;
};

class DrivelessPathTest : public testing::TestWithParam<DrivelessCase> {};

TEST_P(DrivelessPathTest, FollowWherePathsWithoutADriveReallyGo) {
  const DrivelessCase& c = GetParam();
  // The index files lie in the working folder, d.
  Library library;
  library.AddFile("c/LIB/X.ZIP", 100);
  library.AddFile("d/X.ZIP", 100);
  library.AddFile("e/LIB/X.ZIP", 100);
  bool rooted = c.name[0] == '\\';
  library.WriteText("d/LIDX.DEF", Library::Lines({rooted ? "E:" : "E:\\LIB\\"}));
  library.WriteText("d/FIDX.DEF",
                    Library::Lines({Library::IndexLine(c.name, 0), Library::IndexLine(c.name, 1)}));
  PlainRun run = RunPlain(library.Path("d"),
                          library.DriveOption('C', "c") + " " + library.DriveOption('D', "d") +
                              " " + library.DriveOption('E', "e") + " " + c.options,
                          "a\nb\n");
  EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
  EXPECT_EQ(Contains(run.out, "A. is protected"), c.aProtected) << c.what << "\n" << run.out;
  EXPECT_EQ(library.Exists(rooted ? "c/LIB/X.ZIP" : "d/X.ZIP"), c.aProtected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    ProtectedDrives, DrivelessPathTest,
    testing::Values(
        DrivelessCase{"TheRootOfCWithCProtected", "\\LIB\\X.ZIP", "/NODELETEDRIVE=C", true},
        DrivelessCase{"TheRootOfCWithCFree", "\\LIB\\X.ZIP", "/NODELETEDRIVE=D", false},
        DrivelessCase{"ABareNameOnDWithDProtected", "X.ZIP", "/NODELETEDRIVE=d", true},
        DrivelessCase{"ABareNameOnDWithCProtected", "X.ZIP", "/NODELETEDRIVE=C", false}),
    [](const auto& info) { return std::string(info.param.what); });

// A and B are two copies of one file; the answer AB deletes whatever it may.
// `kept`, a file of the protected drive, must survive.
struct FolderPlaceCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> locations;
  std::vector<std::pair<char, const char*>> drives;
  const char* kept;
};

class FolderPlaceTest : public testing::TestWithParam<FolderPlaceCase> {};

TEST_P(FolderPlaceTest, FollowWhereAFolderReallyLies) {
  const FolderPlaceCase& c = GetParam();
  Library library;
  for (const std::string& file : c.files) library.AddFile(file, 1000);
  symlink("../e", library.Path("d/LINK").c_str());
  library.WriteIndexes(c.locations, {"X.ZIP       1", "X.ZIP       2"});
  std::string options;
  for (auto [letter, folder] : c.drives) options += library.DriveOption(letter, folder) + " ";
  PlainRun run = RunPlain(library.root(), options + "/NODELETEDRIVE=E", "ab\n");
  EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
  EXPECT_TRUE(Contains(run.out, "is protected")) << c.what << "\n" << run.out;
  EXPECT_TRUE(library.Exists(c.kept)) << c.what << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    ProtectedDrives, FolderPlaceTest,
    testing::Values(FolderPlaceCase{"AFolderLinkIntoTheFolderOfE",
                                    {"d/A/X.ZIP", "e/X.ZIP"},
                                    {"D:\\A\\", "D:\\LINK\\"},
                                    {{'D', "d"}, {'E', "e"}},
                                    "e/X.ZIP"},
                    FolderPlaceCase{"DotDotIntoTheFolderOfEInsideThatOfD",
                                    {"d/A/X.ZIP", "d/e/X.ZIP"},
                                    {"D:\\A\\", "D:\\A\\..\\e\\"},
                                    {{'D', "d"}, {'E', "d/e"}},
                                    "d/e/X.ZIP"},
                    FolderPlaceCase{"TwoDrivesOnOneFolder",
                                    {"x/X.ZIP", "f/X.ZIP"},
                                    {"X:\\", "F:\\"},
                                    {{'X', "x"}, {'E', "x"}, {'F', "f"}},
                                    "x/X.ZIP"}),
    [](const auto& info) { return std::string(info.param.what); });

// A file is never deleted beside a partner that is missing, nor under a
// name that differs only in letter case from one deleted before; each
// library is reviewed in the plain mode with `answers`.
struct PartnerCase {
  const char* what;
  std::function<void(Library&)> setUp;
  std::vector<std::string> locations;
  std::vector<std::string> fileIndex;
  const char* options;  // after the mapping of D: to the folder d
  const char* answers;
  std::vector<std::string> kept;
  const char* killLog;
  const char* said;  // on standard error
  std::vector<std::string> pairs;  // the folders of A and B of each pair shown
};

class MissingPartnerTest : public testing::TestWithParam<PartnerCase> {};

TEST_P(MissingPartnerTest, NothingIsDeletedBesideAMissingPartner) {
  const PartnerCase& c = GetParam();
  Library library;
  c.setUp(library);
  library.WriteIndexes(c.locations, c.fileIndex);
  PlainRun run = RunPlain(library.root(),
                          library.DriveOption('D', "d") + " " + c.options, c.answers);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& file : c.kept) EXPECT_TRUE(library.Exists(file)) << file;
  EXPECT_FALSE(library.Exists("trash/D")) << "nothing was moved aside";
  // Each pair's screen once its answer is carried out.
  std::vector<std::string> pairs;
  for (std::vector<std::string> rows : PlainScreens(run.out)) {
    rows.resize(24);
    auto folder = [&](int row) { return rows[row].substr(rows[row].find_first_not_of(' ')); };
    if (Contains(rows[17], kQuestion)) pairs.push_back(folder(6) + " " + folder(11));
  }
  EXPECT_EQ(pairs, c.pairs) << run.out;
  EXPECT_EQ(library.ReadText("KILLED.FIL"), c.killLog);
  EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
}

// Two copies of OTHER.ZIP, a ZED.ZIP in D:\G\, and D:\U\ZED.ZIP a link to
// D:\X\OTHER.ZIP, which the first answer deletes.
void LinkToAFileAnswerDeletes(Library& l) {
  for (const char* file : {"d/X/OTHER.ZIP", "d/Y/OTHER.ZIP", "d/G/ZED.ZIP"}) {
    l.WriteText(file, "zzz");
  }
  l.AddFolder("d/U");
  symlink("../X/OTHER.ZIP", l.Path("d/U/ZED.ZIP").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    NeverAgainstAMissingPartner, MissingPartnerTest,
    testing::Values(
        PartnerCase{"TheLastLinesMissingFile",
                    [](Library& l) { l.AddFile("d/G/GAME1.ZIP", 0); },
                    {"D:\\G\\", "D:\\U\\"},
                    {"GAME1.ZIP   1", "GAME1.ZIP   2"},
                    "",
                    "a\n",
                    {"d/G/GAME1.ZIP"},
                    "",
                    "1 deletion refused or failed\nzemp:   (1 with the other file missing)",
                    {"D:\\G\\ D:\\U\\"}},
        // D:\U\ZED.ZIP is a link to D:\X\OTHER.ZIP, which the first answer
        // deletes: however soon its folder was read ahead, the link's line
        // is missing, and the last copy of ZED.ZIP stays.
        PartnerCase{"ALinkWhoseTargetAnEarlierAnswerDeleted",
                    LinkToAFileAnswerDeletes,
                    {"D:\\X\\", "D:\\Y\\", "D:\\G\\", "D:\\U\\"},
                    {"OTHER.ZIP   1", "OTHER.ZIP   2", "ZED.ZIP     3", "ZED.ZIP     4"},
                    "",
                    "a\na\n",
                    {"d/Y/OTHER.ZIP", "d/G/ZED.ZIP"},
                    "D:\\X\\OTHER.ZIP\r\n",
                    "1 with the other file missing",
                    {"D:\\X\\ D:\\Y\\", "D:\\G\\ D:\\U\\"}},
        // The same link's line before the file's: it is passed over, and no
        // pair is left.
        PartnerCase{"ALinkWhoseTargetAnEarlierAnswerDeletedBeforeItsPartner",
                    LinkToAFileAnswerDeletes,
                    {"D:\\X\\", "D:\\Y\\", "D:\\G\\", "D:\\U\\"},
                    {"OTHER.ZIP   1", "OTHER.ZIP   2", "ZED.ZIP     4", "ZED.ZIP     3"},
                    "",
                    "a\na\n",
                    {"d/Y/OTHER.ZIP", "d/G/ZED.ZIP"},
                    "D:\\X\\OTHER.ZIP\r\n",
                    "4 lines read, 3 files found, 1 missing",
                    {"D:\\X\\ D:\\Y\\"}},
        PartnerCase{"ANameThatDiffersOnlyInLetterCaseFromOneDeleted",
                    [](Library& l) {
                      for (const char* file :
                           {"d/G/GAME1.ZIP", "d/H/GAME1.ZIP", "d/G/game1.zip", "d/H/game1.zip"}) {
                        l.WriteText(file, file[4] == 'G' ? "12" : "123");
                      }
                    },
                    {"D:\\G\\", "D:\\H\\"},
                    {"GAME1.ZIP   1", "GAME1.ZIP   2", "game1.zip   1", "game1.zip   2"},
                    "",
                    "a\na\n",
                    {"d/G/game1.zip", "d/H/GAME1.ZIP", "d/H/game1.zip"},
                    "D:\\G\\GAME1.ZIP\r\n",
                    "differs only in letter case",
                    {"D:\\G\\ D:\\H\\", "D:\\G\\ D:\\H\\"}},
        PartnerCase{"TheLastLinesMissingFileNotMovedAside",
                    [](Library& l) { l.AddFile("d/G/GAME1.ZIP", 0); },
                    {"D:\\G\\", "D:\\U\\"},
                    {"GAME1.ZIP   1", "GAME1.ZIP   2"},
                    "--move-to trash",
                    "a\n",
                    {"d/G/GAME1.ZIP"},
                    "",
                    "0 files moved aside (0 bytes), 1 deletion refused or failed\n"
                    "zemp:   (1 with the other file missing)",
                    {"D:\\G\\ D:\\U\\"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DeletionSafety, AFileReplacedWhileShownIsNotDeleted) {
  Library library;
  library.AddFile("d/ONE/GAME12.ZIP", 1000);
  library.AddFile("d/TWO/GAME12.ZIP", 1000);
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"}, {"GAME12.ZIP  1", "GAME12.ZIP  2"});
  ZempPane zemp(library.root(), library.DriveOption('D', "d"));
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  library.WriteText("d/TWO/NEW.ZIP", "a different file");
  ASSERT_EQ(rename(library.Path("d/TWO/NEW.ZIP").c_str(), library.Path("d/TWO/GAME12.ZIP").c_str()), 0);
  tmux.Type("b");
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  // The summary's fifth line, the count of files changed after they were
  // shown, moves the last screen up by a row.
  EXPECT_EQ(tmux.Row(19), "Unable to kill B.");
  EXPECT_EQ(library.ReadText("d/TWO/GAME12.ZIP"), "a different file");
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

TEST(DeletionSafety, KeysTypedAheadNeverAnswerAPairNotYetSeen) {
  // "b Enter b Enter" typed at the first pair: the second b Enter must not
  // answer the second pair.
  Library library;
  for (const char* area : {"ONE", "TWO"}) {
    library.AddFile(std::string("d/") + area + "/DOOM19S.ZIP", 2000);
    library.AddFile(std::string("d/") + area + "/GAME12.ZIP", 1000);
  }
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"},
                       {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2", "GAME12.ZIP  1", "GAME12.ZIP  2"});
  ZempPane zemp(library.root(), library.DriveOption('D', "d"));
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  tmux.Key("b Enter b Enter");  // one burst
  ASSERT_TRUE(tmux.WaitForText("Probable Duplicate Files of GAME12.ZIP"));
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  EXPECT_EQ(tmux.Row(18), std::string(kQuestion)) << "the question waits for its own answer";
  EXPECT_TRUE(library.Exists("d/TWO/GAME12.ZIP"));
  tmux.Type("q");
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "D:\\TWO\\DOOM19S.ZIP\r\n");
  EXPECT_TRUE(library.Exists("d/TWO/GAME12.ZIP"));
}

TEST(KillLog, ALineAFullDiskRefusesLeavesNoFragmentAndIsLoggedByTheNextRun) {
  // Files may grow to 4096 bytes; the log holds 4082, so that the first
  // line goes in only in part.
  Library library;
  for (const char* area : {"ONE", "TWO"}) library.AddFile(std::string("d/") + area + "/DOOM19S.ZIP", 2000);
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"}, {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  const std::string old = std::string(4080, 'x') + "\r\n";
  library.WriteText("KILLED.FIL", old);
  ZempPane zemp(library.root(), library.DriveOption('D', "d") + " 2>err.txt",
                // bash counts in blocks of 1024 bytes, other shells in 512
                "trap '' XFSZ; if [ -n \"$BASH_VERSION\" ]; then ulimit -f 4; else ulimit -f 8; fi;");
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  tmux.Type("a");
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 1);
  const std::string message =
      "Cannot write kill log KILLED.FIL: File too large; D:\\ONE\\DOOM19S.ZIP was deleted but is "
      "not logged";
  // The summary still tells what was deleted before the failure.
  EXPECT_EQ(library.ReadText("err.txt"),
            "zemp: " + message + "\n" +
                "zemp: 2 lines read, 2 files found, 0 missing\n"
                "zemp: pairs: 1 duplicate, 0 older versions\n"
                "zemp: 1 file deleted (2000 bytes freed), 0 deletions refused or failed\n"
                "zemp: kill log KILLED.FIL (" + library.Path("KILLED.FIL") + ")\n");
  EXPECT_EQ(tmux.Row(19), "A. killed");
  EXPECT_EQ(tmux.Row(20) + tmux.Row(21), message);
  EXPECT_EQ(zemp.SttyAfter(), zemp.SttyBefore());
  EXPECT_FALSE(library.Exists("d/ONE/DOOM19S.ZIP"));
  EXPECT_TRUE(library.Exists("d/TWO/DOOM19S.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), old) << "no fragment";

  PlainRun next = RunPlain(library.root(), library.DriveOption('D', "d"), "");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(library.ReadText("KILLED.FIL"), old + "D:\\ONE\\DOOM19S.ZIP\r\n");
}

struct IrregularLogCase {
  const char* what;
  const char* option;
};

class IrregularKillLog : public testing::TestWithParam<IrregularLogCase> {};

TEST_P(IrregularKillLog, AKillLogThatIsNoRegularFileIsRefusedBeforeTheScan) {
  const char* option = GetParam().option;
  Library library;
  for (const char* area : {"ONE", "TWO"}) library.AddFile(std::string("d/") + area + "/DOOM19S.ZIP", 2000);
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"}, {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  ASSERT_EQ(mkfifo(library.Path("PIPE.FIL").c_str(), 0600), 0);
  PlainRun run = RunPlain(library.root(), library.DriveOption('D', "d") + " --drive X=/dev " + option, "a\n");
  EXPECT_EQ(run.status, 1) << option;
  EXPECT_EQ(run.err, "zemp: Cannot create kill log " + std::string(option + 10) +
                         ": Not a regular file\n")
      << option;
  EXPECT_FALSE(Contains(run.out, kQuestion)) << option;
  EXPECT_TRUE(library.Exists("d/ONE/DOOM19S.ZIP")) << option;
}

INSTANTIATE_TEST_SUITE_P(KillLog, IrregularKillLog,
                         testing::Values(IrregularLogCase{"APipe", "/LOGDELTO=PIPE.FIL"},
                                         IrregularLogCase{"ACharacterDevice", "/LOGDELTO=X:NULL"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zemp::e2e
