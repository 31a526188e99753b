// What zemp deletes and logs when things go wrong: a kill in the middle of
// a run, files that are not what they seem, and faults of the files it
// reads and writes.
#include <gtest/gtest.h>
#include <signal.h>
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

// A library on drive D: (the folder d) with areas 1 (D:\ONE\) and 2
// (D:\TWO\), and in each area the files DOOM19S.ZIP, GAME12.ZIP and
// PKZ204G.EXE, the same size in both: three probable duplicates.
struct ThreePairs {
  ThreePairs() {
    for (const char* area : {"ONE", "TWO"}) {
      library.AddFile(std::string("d/") + area + "/DOOM19S.ZIP", 2000);
      library.AddFile(std::string("d/") + area + "/GAME12.ZIP", 1000);
      library.AddFile(std::string("d/") + area + "/PKZ204G.EXE", 3000);
    }
    library.WriteText("LIDX.DEF", Library::Lines({"D:\\ONE\\", "D:\\TWO\\"}));
    library.WriteText("FIDX.DEF",
                      Library::Lines({"DOOM19S.ZIP 1", "DOOM19S.ZIP 2", "GAME12.ZIP  1",
                                      "GAME12.ZIP  2", "PKZ204G.EXE 1", "PKZ204G.EXE 2"}));
  }
  std::string drives() const { return "--drive D=" + library.Path("d"); }

  // Every file of the library is gone exactly when the kill log names it.
  void ExpectTheLogToMatchTheDisk() const {
    std::string log = library.ReadText("KILLED.FIL");
    for (const char* area : {"ONE", "TWO"}) {
      for (const char* name : {"DOOM19S.ZIP", "GAME12.ZIP", "PKZ204G.EXE"}) {
        std::string dosPath = std::string("D:\\") + area + "\\" + name;
        EXPECT_EQ(library.Exists(std::string("d/") + area + "/" + name),
                  !Contains(log, dosPath + "\r\n"))
            << dosPath << " against the log:\n"
            << log;
      }
    }
  }

  Library library;
};

TEST(KillLog, HoldsEveryDeletionReportedWhenZempIsKilled) {
  // After the second answer the scan goes on through lines without end, so
  // that zemp runs on while its report stands on the screen.
  ThreePairs pairs;
  pairs.library.Remove("FIDX.DEF");
  EndlessFileIndex index(pairs.library, Library::Lines({"DOOM19S.ZIP 1", "DOOM19S.ZIP 2",
                                                        "GAME12.ZIP  1", "GAME12.ZIP  2"}));
  ZempPane zemp(pairs.library.root(), pairs.drives(), index.Setup());
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  tmux.Type("ab");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Probable Duplicate Files of GAME12.ZIP"));
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  tmux.Type("a");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForRow(19, "A. killed"));
  ASSERT_TRUE(zemp.Signal(SIGKILL));
  ASSERT_EQ(tmux.WaitForExit(), 128 + SIGKILL);
  EXPECT_EQ(pairs.library.ReadText("KILLED.FIL"),
            "D:\\ONE\\DOOM19S.ZIP\r\nD:\\TWO\\DOOM19S.ZIP\r\nD:\\ONE\\GAME12.ZIP\r\n");
  pairs.ExpectTheLogToMatchTheDisk();
}

TEST(DeletionSafety, AFileThatVanishedBeforeTheAnswerIsReportedAndNothingElseGoes) {
  // B, GAME12.ZIP of area 2, is found as Game12.zip; game12.zip beside it
  // differs only in letter case and is never shown.
  Library library;
  library.AddFile("d/ONE/GAME12.ZIP", 1000);
  library.AddFile("d/TWO/Game12.zip", 1000);
  library.AddFile("d/TWO/game12.zip", 500);
  library.WriteText("LIDX.DEF", Library::Lines({"D:\\ONE\\", "D:\\TWO\\"}));
  library.WriteText("FIDX.DEF", Library::Lines({"GAME12.ZIP  1", "GAME12.ZIP  2"}));
  ZempPane zemp(library.root(), "--drive D=" + library.Path("d"));
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  library.Remove("d/TWO/Game12.zip");
  tmux.Type("bb");
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(tmux.Row(19), "neither killed");
  EXPECT_EQ(tmux.Row(20), "Unable to kill B.");
  EXPECT_TRUE(library.Exists("d/ONE/GAME12.ZIP"));
  EXPECT_EQ(library.ReadText("d/TWO/game12.zip"), std::string(500, 'x'));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

TEST(DeletionSafety, AFileOnAProtectedDriveIsNeverDeletedWhateverIsTyped) {
  // A is on E:, which is protected; so are both files of the second pair.
  Library library;
  library.AddFile("e/ARCHIVE/GAME12.ZIP", 1000);
  library.AddFile("d/NEW/GAME12.ZIP", 1000);
  library.AddFile("e/ARCHIVE/DOOM19S.ZIP", 2000);
  library.AddFile("e/OLD/DOOM19S.ZIP", 2000);
  library.WriteText("LIDX.DEF", Library::Lines({"E:\\ARCHIVE\\", "D:\\NEW\\", "E:\\OLD\\"}));
  library.WriteText("FIDX.DEF", Library::Lines({"DOOM19S.ZIP 1", "DOOM19S.ZIP 3", "GAME12.ZIP  1",
                                                "GAME12.ZIP  2"}));
  PlainRun run = RunPlain(
      library.root(),
      "--drive D=" + library.Path("d") + " --drive E=" + library.Path("e") + " /NODELETEDRIVE=E",
      "a\nAB\nba\nqa\njA\nb\nab\nab\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // Each refused answer is asked again; "b" is the first one accepted.
  EXPECT_NE(run.out.find("A. is protected"), std::string::npos);
  EXPECT_NE(run.out.find("continues b\n\nB. killed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Probable Duplicate Files of DOOM19S.ZIP"), std::string::npos)
      << "a pair with both files protected is not shown";
  for (const char* kept : {"e/ARCHIVE/GAME12.ZIP", "e/ARCHIVE/DOOM19S.ZIP", "e/OLD/DOOM19S.ZIP"}) {
    EXPECT_TRUE(library.Exists(kept)) << kept;
  }
  EXPECT_FALSE(library.Exists("d/NEW/GAME12.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "D:\\NEW\\GAME12.ZIP\r\n");
}

// Each library holds one pair that is shown and answered; only what the
// answer may delete goes.
struct SafetyCase {
  const char* what;
  std::function<void(Library&)> setUp;
  std::vector<std::string> locations;
  std::vector<std::string> fileIndex;
  const char* answers;
  const char* shown;  // the outcome on the screen
  const char* killLog;
  std::vector<std::string> kept;
  std::vector<std::string> gone;
};
void PrintTo(const SafetyCase& c, std::ostream* out) { *out << c.what; }

const SafetyCase kSafetyCases[] = {
    {"names with wildcards are looked up but never deleted",
     [](Library& l) {
       l.AddFile("d/ONE/GAME12.ZIP", 1000);
       l.AddFile("d/TWO/GAME13.ZIP", 1000);
     },
     {"D:\\ONE\\", "D:\\TWO\\"},
     {"GAME1?.ZIP  1", "GAME1?.ZIP  2", "GAME1*.*    2"},
     "ab\nab\n",
     "Unable to kill B.",
     "",
     {"d/ONE/GAME12.ZIP", "d/TWO/GAME13.ZIP"},
     {}},
    {"a folder is never deleted",
     [](Library& l) {
       l.AddFile("d/ONE/UPLOADS", 0);
       l.WriteText("d/TWO/UPLOADS/KEEP.TXT", "keep");
     },
     {"D:\\ONE\\", "D:\\TWO\\"},
     {"UPLOADS     1", "UPLOADS     2"},  // the folder, missing, is the last line
     "b\n",
     "Unable to kill B.",
     "",
     {"d/ONE/UPLOADS", "d/TWO/UPLOADS/KEEP.TXT"},
     {}},
    {"a link goes, its target stays",
     [](Library& l) {
       l.AddFile("outside/TARGET.ZIP", 1000);
       l.AddFile("d/TWO/LINKED.ZIP", 1000);
       l.WriteText("d/ONE/.keep", "");
       symlink(l.Path("outside/TARGET.ZIP").c_str(), l.Path("d/ONE/LINKED.ZIP").c_str());
     },
     {"D:\\ONE\\", "D:\\TWO\\"},
     {"LINKED.ZIP  1", "LINKED.ZIP  2"},
     "a\n",
     "A. killed",
     "D:\\ONE\\LINKED.ZIP\r\n",
     {"outside/TARGET.ZIP", "d/TWO/LINKED.ZIP"},
     {"d/ONE/LINKED.ZIP"}},
    {"\"..\" stops at the drive's root",
     [](Library& l) {
       l.AddFile("DUP.ZIP", 1000);  // above the root of D:
       l.AddFile("d/DUP.ZIP", 1000);
       l.AddFile("d/TWO/DUP.ZIP", 1000);
     },
     {"D:\\..\\..\\", "D:\\TWO\\"},
     {"DUP.ZIP     1", "DUP.ZIP     2"},
     "ab\n",
     "B. killed",
     "D:\\..\\..\\DUP.ZIP\r\nD:\\TWO\\DUP.ZIP\r\n",
     {"DUP.ZIP"},
     {"d/DUP.ZIP", "d/TWO/DUP.ZIP"}},
    {"a read-only file is refused, even to root",
     [](Library& l) {
       l.AddFile("d/ONE/GAME12.ZIP", 1000);
       l.AddFile("d/TWO/GAME12.ZIP", 1000);
       chmod(l.Path("d/ONE/GAME12.ZIP").c_str(), 0444);
     },
     {"D:\\ONE\\", "D:\\TWO\\"},
     {"GAME12.ZIP  1", "GAME12.ZIP  2"},
     "ab\n",
     "Unable to kill A.",
     "D:\\TWO\\GAME12.ZIP\r\n",
     {"d/ONE/GAME12.ZIP"},
     {"d/TWO/GAME12.ZIP"}},
};

class DeletionSafetyTest : public testing::TestWithParam<SafetyCase> {};

TEST_P(DeletionSafetyTest, WildcardsFoldersLinksDotDotAndReadOnlyFiles) {
  const SafetyCase& c = GetParam();
  Library library;
  c.setUp(library);
  library.WriteText("LIDX.DEF", Library::Lines(c.locations));
  library.WriteText("FIDX.DEF", Library::Lines(c.fileIndex));
  PlainRun run = RunPlain(library.root(), "--drive D=" + library.Path("d"), c.answers);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, kQuestion)) << "the pair was not shown\n" << run.out;
  EXPECT_EQ(library.ReadText("KILLED.FIL"), c.killLog);
  for (const std::string& file : c.kept) EXPECT_TRUE(library.Exists(file)) << file;
  for (const std::string& file : c.gone) EXPECT_FALSE(library.Exists(file)) << file;
  EXPECT_TRUE(Contains(run.out, c.shown)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Reliability, DeletionSafetyTest, testing::ValuesIn(kSafetyCases));

struct UnopenedLogCase {
  const char* option;
  const char* message;
};
void PrintTo(const UnopenedLogCase& c, std::ostream* out) { *out << c.option; }

class UnopenedKillLog : public testing::TestWithParam<UnopenedLogCase> {};

TEST_P(UnopenedKillLog, EndsTheRunBeforeTheScan) {
  const UnopenedLogCase& c = GetParam();
  ThreePairs pairs;
  pairs.library.WriteText("d/LOCKED.FIL", "");
  chmod(pairs.library.Path("d/LOCKED.FIL").c_str(), 0444);
  PlainRun run = RunPlain(pairs.library.root(), pairs.drives() + " '" + c.option + "'", "ab\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("zemp: ") + c.message + "\n");
  EXPECT_FALSE(Contains(run.out, kQuestion));
  pairs.ExpectTheLogToMatchTheDisk();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnopenedKillLog,
    testing::Values(
        UnopenedLogCase{"/LOGDELTO=D:\\NONE\\KILLED.FIL",
                        "Cannot create kill log D:\\NONE\\KILLED.FIL: No such file or directory"},
        UnopenedLogCase{"/LOGDELTO=D:\\ONE\\", "Cannot create kill log D:\\ONE\\: Is a directory"},
        UnopenedLogCase{"/LOGDELTO=Q:KILLED.FIL",
                        "Cannot create kill log Q:KILLED.FIL: Invalid drive"},
        UnopenedLogCase{"/LOGDELTO=", "Cannot create kill log : No such file or directory"},
        UnopenedLogCase{"/LOGDELTO=D:\\LOCKED.FIL",
                        "Cannot create kill log D:\\LOCKED.FIL: Permission denied"}));

class UnreadableIndex : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableIndex, EndsTheRunWithAMessage) {
  // Reading a process's own memory from its start fails with an I/O error.
  ThreePairs pairs;
  PlainRun run = RunPlain(pairs.library.root(), "--quiet " + pairs.drives() +
                                                    " --drive P=/proc/self " + GetParam(),
                          "ab\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zemp: Cannot read file P:MEM: Input/output error\n");
  pairs.ExpectTheLogToMatchTheDisk();
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableIndex, testing::Values("/FIDX=P:MEM", "/LIDX=P:MEM"));

struct IndexChange {
  const char* what;
  std::function<void(Library&)> change;
  bool secondPairShown;
};
void PrintTo(const IndexChange& c, std::ostream* out) { *out << c.what; }

class ChangedIndex : public testing::TestWithParam<IndexChange> {};

// The first pair, then lines of a missing file well past what one read
// takes in, then the second pair; the index is changed while the first
// pair is on the screen.
TEST_P(ChangedIndex, IsReadAsTheScanFindsIt) {
  const IndexChange& c = GetParam();
  ThreePairs pairs;
  std::vector<std::string> lines = {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"};
  lines.insert(lines.end(), 10'000, "NOFILE.ZIP  1");
  lines.insert(lines.end(), {"GAME12.ZIP  1", "GAME12.ZIP  2"});
  pairs.library.WriteText("FIDX.DEF", Library::Lines(lines));
  ZempPane zemp(pairs.library.root(), pairs.drives());
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  c.change(pairs.library);
  tmux.Key("Enter");
  if (c.secondPairShown) {
    ASSERT_TRUE(tmux.WaitForText("Probable Duplicate Files of GAME12.ZIP"));
    ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
    tmux.Type("q");
    tmux.Key("Enter");
  }
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(pairs.library.ReadText("KILLED.FIL"), "");
  pairs.ExpectTheLogToMatchTheDisk();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChangedIndex,
    testing::Values(
        // The open file stays readable to its end.
        IndexChange{"removed", [](Library& l) { l.Remove("FIDX.DEF"); }, true},
        // The scan ends where the file now ends, in the middle of a line.
        IndexChange{"cut", [](Library& l) { truncate(l.Path("FIDX.DEF").c_str(), 100'003); },
                    false},
        IndexChange{"emptied", [](Library& l) { truncate(l.Path("FIDX.DEF").c_str(), 0); },
                    false}));

TEST(Faults, ALocationOnAnUnmappedDriveHasOnlyMissingFiles) {
  ThreePairs pairs;
  pairs.library.WriteText("LIDX.DEF", Library::Lines({"Q:\\ONE\\", "D:\\TWO\\"}));
  PlainRun run = RunPlain(pairs.library.root(), pairs.drives(), "ab\nab\nab\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.ends_with("\nzemp: no file found in area 1 Q:\\ONE\\ (its drive is not "
                                "mapped)\n"))
      << run.err;
  EXPECT_FALSE(Contains(run.out, kQuestion)) << run.out;
  EXPECT_EQ(pairs.library.ReadText("KILLED.FIL"), "");
  pairs.ExpectTheLogToMatchTheDisk();
}

}  // namespace
}  // namespace zemp::e2e
