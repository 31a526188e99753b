// zemp-index over a tree of area folders, then zemp over the two files it
// wrote: the pairs that zemp puts before the operator are exactly those that
// the folders hold.
#include <gtest/gtest.h>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {
namespace {

struct Pair {
  std::string headline;
  std::string aLocation, bLocation;  // rows 7 and 12
};

TEST(IndexRoundTrip, ZempFindsExactlyThePairsInTheFolders) {
  Library library;
  // Area 1: names in lower case, and a hidden pair that must stay out.
  library.AddFile("lib/Games/doom19s.zip", 40960, "1994-11-02");
  library.AddFile("lib/Games/game12.zip", 20480, "1993-06-14");
  library.AddFile("lib/Games/.doom.zip", 100, "1994-01-01");
  // Area 2: upper and mixed case, and a name longer than 8.3 that would be
  // an older version of QMODEM45.ZIP.
  library.AddFile("lib/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  library.AddFile("lib/uploads/Game13.Zip", 22528, "1994-01-09");
  library.AddFile("lib/uploads/PKZ204G.EXE", 28672, "1993-02-01");
  library.AddFile("lib/uploads/qmodem450.zip", 51200, "1995-01-20");
  library.AddFile("lib/uploads/.doom.zip", 100, "1994-01-01");
  // Area 3 is empty; area 4 comes after it.
  library.AddFolder("lib/EMPTY");
  library.AddFile("lib/archive/pkz204g.exe", 28672, "1993-02-01");
  library.AddFile("lib/archive/QMODEM45.ZIP", 49152, "1994-02-28");
  library.AddFolder("idx");

  std::string indexCommand = "cd " + ShellQuoted(library.root()) + " && " +
                             UnderTimeLimit(ShellQuoted(ZempIndexBinary())) + " " +
                             library.DriveOption('D', "lib") +
                             " --out idx lib/Games lib/uploads lib/EMPTY lib/archive 2>&1 " +
                             ">/dev/null; echo \"status $?\"";
  std::string indexOutput = Shell(indexCommand);
  ASSERT_NE(indexOutput.find("status 0"), std::string::npos) << indexOutput;
  EXPECT_NE(indexOutput.find("qmodem450.zip"), std::string::npos)
      << "a name that does not fit is listed: " << indexOutput;
  EXPECT_EQ(library.ReadText("idx/LIDX.DEF"),
            Library::Lines({"D:\\GAMES\\", "D:\\UPLOADS\\", "D:\\EMPTY\\", "D:\\ARCHIVE\\"}));

  PlainRun run = RunPlain(library.Path("idx"), library.DriveOption('D', "lib"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Pair> expected = {
      {"Probable Duplicate Files of DOOM19S.ZIP", "D:\\GAMES\\", "D:\\UPLOADS\\"},
      {"Possible older version GAME", "D:\\GAMES\\", "D:\\UPLOADS\\"},
      {"Probable Duplicate Files of PKZ204G.EXE", "D:\\UPLOADS\\", "D:\\ARCHIVE\\"},
  };
  std::vector<std::vector<std::string>> screens = PlainScreens(run.out);
  ASSERT_EQ(screens.size(), expected.size()) << run.out;
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_GE(screens[i].size(), 12u) << run.out;
    EXPECT_EQ(screens[i][2], expected[i].headline);
    EXPECT_EQ(screens[i][6], "           " + expected[i].aLocation) << expected[i].headline;
    EXPECT_EQ(screens[i][11], "           " + expected[i].bLocation) << expected[i].headline;
  }
  EXPECT_EQ(library.ReadText("idx/KILLED.FIL"), "");
}

// The old pair stays when the new one cannot be put in place whole; a name
// that is passed over is listed without its controls.
TEST(IndexRoundTrip, AFailureLeavesTheOldPairOfFiles) {
  Library library;
  library.AddFile("lib/Games/GAME12.ZIP", 100);
  library.AddFile(std::string("lib/Games/bad\x1b[2J\x9b") + "2Jname.zip", 100);
  library.WriteText("idx/LIDX.DEF", "D:\\OLD\\\r\n");
  library.AddFolder("idx/FIDX.DEF/in-the-way");  // a folder, which no file replaces
  std::string output = Shell("cd " + ShellQuoted(library.root()) + " && " +
                             UnderTimeLimit(ShellQuoted(ZempIndexBinary())) + " " +
                             library.DriveOption('D', "lib") +
                             " --out idx lib/Games 2>&1; echo \"status $?\"");
  EXPECT_NE(output.find("status 1"), std::string::npos) << output;
  EXPECT_NE(output.find("Cannot replace " + library.Path("idx/FIDX.DEF") + ": Is a directory"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("bad?[2J?2Jname.zip"), std::string::npos) << output;
  EXPECT_EQ(library.ReadText("idx/LIDX.DEF"), "D:\\OLD\\\r\n") << "the old location index is back";
  EXPECT_EQ(Shell("ls -A " + ShellQuoted(library.Path("idx"))), "FIDX.DEF\nLIDX.DEF\n")
      << "no temporary file is left";
}

}  // namespace
}  // namespace zemp::e2e
