// The scan over a whole file index: the progress row, the lookup of every
// line on disk through the drive map, and the end of the run.
#include <gtest/gtest.h>

#include <cstdio>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {
namespace {

const std::string kTitle = "ZEMP v. 1.0";

struct LastLineCase {
  const char* what;
  std::string lastLine;
  std::string rowOne;  // row 1 once the run is over
};

class ScanEndTest : public ::testing::TestWithParam<LastLineCase> {};

// Three areas on drive D:, no pair among the records, and lines that name
// missing files in the middle.
TEST_P(ScanEndTest, RowOneShowsTheLastLineReadAndTheCountOfAllLines) {
  const LastLineCase& c = GetParam();
  Library library;
  library.AddFile("d/games/ARJ241A.EXE", 100);
  library.AddFile("d/uploads/DOOM19S.ZIP", 200);
  library.AddFile("d/tools/PKZ204G.EXE", 300);
  library.AddFile("d/tools/TELIX322.ZIP", 400);
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\", "D:\\TOOLS\\"},
                       {Library::IndexLine("ARJ241A.EXE", 1), Library::IndexLine("BLUEWAVE.ZIP", 2),
                        Library::IndexLine("DOOM19S.ZIP", 2), Library::IndexLine("LHA213.EXE", 3),
                        Library::IndexLine("PKZ204G.EXE", 3), c.lastLine});

  TmuxSession tmux(library.root(), ZempInTerminal("--quiet " + library.DriveOption('D', "d")));
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(tmux.Row(1), c.rowOne);
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(tmux.Row(row), "") << "row " << row;
  EXPECT_EQ(tmux.Cursor(), std::make_pair(21, 1));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

INSTANTIATE_TEST_SUITE_P(
    LastLines, ScanEndTest,
    ::testing::Values(LastLineCase{"Found", "TELIX322.ZIP3",
                                   RowOf({{1, kTitle}, {25, "TELIX322.ZIP"}, {40, " 6"}})},
                      LastLineCase{"Missing", Library::IndexLine("ZMODEM.ZIP", 1),
                                   RowOf({{1, kTitle}, {25, "ZMODEM.ZIP"}, {40, " 6"}})},
                      // Only its own characters are written over the name before it.
                      LastLineCase{"ShorterThanTwelve", "X.ZIP",
                                   RowOf({{1, kTitle}, {25, "X.ZIP4G.EXE"}, {40, " 6"}})}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Scan, TenThousandLinesRunToTheEnd) {
  Library library;
  std::vector<std::string> locations;
  for (int area = 1; area <= 10; ++area)
    locations.push_back("D:\\AREA" + std::to_string(area) + "\\");
  // Every name has a base name of its own, so no two records form a pair;
  // every other line names a missing file.
  std::vector<std::string> lines;
  for (int n = 1; n <= 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.DAT", n);
    int area = n % 10 + 1;
    if (n % 2 == 1) library.AddFile("d/AREA" + std::to_string(area) + "/" + name, n % 50);
    lines.push_back(name + std::to_string(area));
  }
  library.WriteIndexes(locations, lines);

  TmuxSession tmux(library.root(), ZempInTerminal("--quiet " + library.DriveOption('D', "d")));
  ASSERT_EQ(tmux.WaitForExit(60), 0);
  EXPECT_EQ(tmux.Row(1), RowOf({{1, kTitle}, {25, "F0010000.DAT"}, {40, " 10000"}}));
  EXPECT_EQ(tmux.Cursor(), std::make_pair(21, 1));
}

// The index holds names in upper case; the folders and files on disk are in
// lower or mixed case. The pair screen shows the sizes and dates found there.
TEST(Scan, LowerCaseNamesOnDiskAreFoundThroughUpperCaseIndexLines) {
  Library library;
  library.AddFile("d/games/game12.zip", 20480, "1993-06-14");
  library.AddFile("d/Uploads/Game13.Zip", 22528, "1994-01-09");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"},
                       {Library::IndexLine("GAME12.ZIP", 1), Library::IndexLine("GAME13.ZIP", 2)});

  PlainRun run = RunPlain(library.root(), library.DriveOption('D', "d"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> screens = PlainScreens(run.out);
  ASSERT_EQ(screens.size(), 1u) << run.out;  // the pair once, not again as the last screen
  const std::vector<std::string> expected = RowsOf(R"(ZEMP v. 1.0

Possible older version GAME


A.       GAME12.ZIP
           D:\GAMES\
            20480
           06-14-1993

B.       GAME13.ZIP
           D:\UPLOADS\
 larger ->  22528
  newer -> 01-09-1994
)");
  for (size_t row = 0; row < expected.size(); ++row) {
    ASSERT_LT(row, screens[0].size());
    EXPECT_EQ(screens[0][row], expected[row]) << "row " << row + 1;
  }
  EXPECT_TRUE(library.Exists("d/games/game12.zip"));
  EXPECT_TRUE(library.Exists("d/Uploads/Game13.Zip"));
}

}  // namespace
}  // namespace zemp::e2e
