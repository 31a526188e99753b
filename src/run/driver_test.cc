// The whole run on the test faces: the start-up in its order, the scan loop,
// the stops, and each file failure with its screen, exit status and log.
#include "run/driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dos/testing/memory_file_system.h"
#include "platform/memory/memory_console.h"

namespace zemp {
namespace {

using Call = MemoryFileSystem::Call;

// The screen's rows 1 to 24 without their trailing blanks, joined by "\n",
// trailing empty rows left out.
std::string ScreenOf(const std::string& rows) {
  // Works on a copy, since the caller's rows are const. Newlines are the only thing taken off, so
  // blanks at the end of a row must be gone already when the rows come in. A screen of nothing but
  // empty rows ends as the empty string, which the empty() test guards before back() is called.
  std::string screen = rows;
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  return screen;
}

// The working folder C:\ holds the index files; area 1 is D:\ONE\, area 2
// D:\TWO\, area 3 D:\THREE\, each with a GAME12.ZIP of five bytes. The file
// index names the first two unless a test writes another.
class DriverTest : public testing::Test {
 protected:
  // The order of the lines in LIDX.DEF gives the areas their numbers, so the "2" in FIDX.DEF means
  // the second line, D:\TWO\. The five bytes are the "5" that kPairScreen shows for both sides. A
  // test that adds one of these files again replaces what is set here.
  DriverTest() {
    files_.AddFile("LIDX.DEF", "D:\\ONE\\\r\nD:\\TWO\\\r\nD:\\THREE\\\r\n");
    files_.AddFile("FIDX.DEF", "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\n");
    for (const char* area : {"ONE", "TWO", "THREE"}) {
      files_.AddFile(std::string("D:\\") + area + "\\GAME12.ZIP", "12345");
    }
  }

  // Runs with the default extras: no report, no aside folder, no look-ahead. Tests that need one
  // of these call RunZemp themselves with the same file system and console.
  RunResult Run(std::string_view commandTail = "") {
    return RunZemp(commandTail, files_, m_.console);
  }

  // The screen as it stands now.
  std::string Screen() const {
    std::string rows;
    // The bound stops one row short of the grid's last row, which the expected screens therefore
    // say nothing about.
    for (int row = 1; row < kScreenRows; ++row) rows += m_.Row(row) + "\n";
    return ScreenOf(rows);
  }

  // Row first, then column, both counted from 1: {21, 1} is the start of row 21.
  std::pair<int, int> Cursor() const {
    return {m_.console.grid().cursorRow(), m_.console.grid().cursorColumn()};
  }

  // The calls made of the file services after the first `from`.
  std::vector<std::string> CallsFrom(size_t from) const {
    // Clamping `from` to the size keeps the iterator arithmetic inside the vector; a `from` past
    // the end gives an empty list.
    const std::vector<std::string>& calls = files_.calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())),
            calls.end()};
  }

  // googletest builds a new fixture for each test, so deletions, logged calls and typed keys do
  // not carry over from one test or parameter to the next.
  MemoryFileSystem files_;
  MemoryConsole m_;
};

// The heading is on row 3, A starts at row 6, B at row 11 and the question is on row 18. There is
// no newline at the end, so that a test can append the echoed answer and what follows it: " a\nA.
// killed" puts the outcome on row 19. Moving a row here breaks the tests that count rows
// themselves.
const std::string kPairScreen =
    "ZEMP v. 1.0\n"
    "\n"
    "Probable Duplicate Files of GAME12.ZIP\n"
    "   same name & size\n"
    "\n"
    "A.       GAME12.ZIP\n"
    "           D:\\ONE\\\n"
    "            5\n"
    "           01-09-1994\n"
    "\n"
    "B.       GAME12.ZIP\n"
    "           D:\\TWO\\\n"
    "            5\n"
    "           01-09-1994\n"
    "\n"
    "\n"
    "\n"
    "Erase A,B,AB, Q quits, J jumps, anything else continues";

// The names arrive in lower case on the command tail and are expected in upper case in the calls:
// my.cfg is opened as MY.CFG and d:\k.fil as D:\K.FIL. The line starting with an asterisk must
// have no effect, and the file index, which no option names, keeps its default FIDX.DEF.
TEST_F(DriverTest, StartsUpInItsOrderWithThePathsTheOptionsSet) {
  files_.AddFile("MY.CFG", "* the library's own index\r\n/LIDX=D:\\L.DEF\r\n");
  files_.AddFile("D:\\L.DEF", "D:\\ONE\\\r\nD:\\TWO\\\r\n");
  RunResult result = Run("my.cfg /logdelto=d:\\k.fil");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.failure, "");
  // Existence is checked for the location index first, yet the file index is opened first. The
  // kill log is opened after both and before the first lookup, so a run that cannot log has not
  // begun to scan.
  const std::vector<std::string> startUp = {
      "OpenTextFile MY.CFG",   "FileExists D:\\L.DEF",     "FileExists FIDX.DEF",
      "OpenTextFile FIDX.DEF", "OpenTextFile D:\\L.DEF",   "OpenAppendFile D:\\K.FIL",
      "FindFirst D:\\ONE\\GAME12.ZIP", "FindFirst D:\\TWO\\GAME12.ZIP"};
  // The whole list is compared, so one additional call, or two calls that change places, fails the
  // test too.
  EXPECT_EQ(files_.calls(), startUp);
  EXPECT_TRUE(files_.Exists("D:\\K.FIL"));
  EXPECT_FALSE(files_.Exists("KILLED.FIL"));
}

struct AsideInAreaCase {
  const char* asideFolder;
  int exitStatus;
};
// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type; without it a failing case would be printed as raw bytes.
void PrintTo(const AsideInAreaCase& c, std::ostream* out) { *out << c.asideFolder; }

class AsideInAreaTest : public DriverTest, public testing::WithParamInterface<AsideInAreaCase> {};

// Files moved into an area folder would meet the scan again: such a folder
// is refused before anything is read of the file index.
TEST_P(AsideInAreaTest, RefusesAnAsideFolderThatAnAreaHolds) {
  files_.AddFile("D:\\TWO\\TRASH\\KEEP.TXT", "");
  files_.AddFile("D:\\ONE2\\KEEP.TXT", "");
  RunExtras extras;
  extras.movesAside = true;
  // The run gets the folder in the form HostOf returns, not in the DOS spelling of the case.
  extras.asideFolder = files_.HostOf(GetParam().asideFolder);
  RunResult result = RunZemp("", files_, m_.console, extras);
  EXPECT_EQ(result.exitStatus, GetParam().exitStatus) << result.failure;
  // Status 2 stands for a refused folder. A lookup of an indexed file is what counts as the scan
  // here; opening the index files is not held against the refusal.
  if (GetParam().exitStatus == 2) {
    EXPECT_NE(result.failure.find("lies inside area"), std::string::npos) << result.failure;
    for (const std::string& call : files_.calls()) {
      EXPECT_FALSE(call.starts_with("FindFirst")) << "the scan began: " << call;
    }
  } else {
    EXPECT_EQ(result.failure, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, AsideInAreaTest,
                         testing::Values(AsideInAreaCase{"D:\\TWO\\TRASH\\", 2},
                                         AsideInAreaCase{"D:\\TWO\\", 2},
                                         AsideInAreaCase{"D:\\TWO", 2},
                                         AsideInAreaCase{"D:\\ONE2\\", 0},
                                         AsideInAreaCase{"D:\\", 0}));

struct MissingIndexCase {
  const char* what;
  std::vector<const char*> absent;  // index files taken away
  const char* commandTail;
  // The whole screen at the end. Its first row is also the failure message expected in the result,
  // so the text is written once.
  std::string screen;
};
void PrintTo(const MissingIndexCase& c, std::ostream* out) { *out << c.what; }

class MissingIndexTest : public DriverTest,
                         public testing::WithParamInterface<MissingIndexCase> {};

TEST_P(MissingIndexTest, StopsWithItsMessageBeforeOpeningAnything) {
  const MissingIndexCase& c = GetParam();
  for (const char* file : c.absent) files_.Remove(file);
  // Counted after the files are taken away, so that calls logged while the case is prepared are
  // not charged to the run.
  size_t before = files_.calls().size();
  RunResult result = Run(c.commandTail);
  EXPECT_EQ(result.exitStatus, 1);
  // For "Missing File Index File FIDX.DEF\nAborting..." the result's failure is the part before
  // the newline; "Aborting..." belongs to the screen alone. The two rows leave the cursor at the
  // start of row 3.
  EXPECT_EQ(result.failure, c.screen.substr(0, c.screen.find('\n')));
  EXPECT_EQ(result.summary, "");
  EXPECT_EQ(Screen(), c.screen);
  EXPECT_EQ(Cursor(), std::make_pair(3, 1));
  // Checking for existence and trying the default configuration file are the only calls allowed.
  // Opening either index or the kill log would fail the test, which is why KILLED.FIL must not
  // exist afterwards.
  for (const std::string& call : CallsFrom(before)) {
    EXPECT_TRUE(call.starts_with("FileExists ") || call == "OpenTextFile ZEMP.CFG") << call;
  }
  EXPECT_FALSE(files_.Exists("KILLED.FIL"));
}

// With both files gone, the location index is the one named, since it is checked first. An empty
// path after /FIDX= counts as missing as well, and the message then ends without a name.
INSTANTIATE_TEST_SUITE_P(
    Stops, MissingIndexTest,
    testing::Values(
        MissingIndexCase{"LocationIndex", {"LIDX.DEF"}, "",
                         "Missing Location Index File LIDX.DEF\nAborting..."},
        MissingIndexCase{"FileIndex", {"FIDX.DEF"}, "",
                         "Missing File Index File FIDX.DEF\nAborting..."},
        MissingIndexCase{"BothOnlyTheFirstSaid", {"LIDX.DEF", "FIDX.DEF"}, "",
                         "Missing Location Index File LIDX.DEF\nAborting..."},
        MissingIndexCase{"EmptyPath", {}, "/FIDX=",
                         "Missing File Index File\nAborting..."}));

// No record means no pair and no question, so the title is all that is drawn, while the cursor
// still ends at row 21. The kill log is there, though empty, because it is opened before the scan
// reads anything.
TEST_F(DriverTest, AnEmptyFileIndexLeavesTheTitleAndAnEmptyLog) {
  files_.AddFile("FIDX.DEF", "");
  RunResult result = Run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(Screen(), "ZEMP v. 1.0");
  EXPECT_EQ(Cursor(), std::make_pair(21, 1));
  EXPECT_TRUE(files_.Exists("KILLED.FIL"));
  EXPECT_EQ(files_.Bytes("KILLED.FIL"), "");
}

TEST_F(DriverTest, TheScanShowsEachPairDeletesTheAnswerAndEndsAtRow21) {
  m_.keyboard.Answer("a");
  RunResult result = Run();
  EXPECT_EQ(result.exitStatus, 0);
  ASSERT_FALSE(m_.display.askedScreens.empty());
  // The first screen recorded at a question does not show the answer yet; the last one recorded
  // does, which is what PartnerTest compares. The answer is echoed as typed, so the final screen
  // has a small "a".
  EXPECT_EQ(ScreenOf(m_.display.askedScreens.front()), kPairScreen);
  EXPECT_EQ(Screen(), kPairScreen + " a\nA. killed");
  EXPECT_EQ(Cursor(), std::make_pair(21, 1));
  EXPECT_FALSE(files_.Exists("D:\\ONE\\GAME12.ZIP"));
  EXPECT_TRUE(files_.Exists("D:\\TWO\\GAME12.ZIP"));
  EXPECT_EQ(files_.Bytes("KILLED.FIL"), "D:\\ONE\\GAME12.ZIP\r\n");
}

TEST_F(DriverTest, AfterBIsDeletedAStaysToMeetTheNextRecord) {
  files_.AddFile("FIDX.DEF", "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\nGAME12.ZIP  3\r\n");
  m_.keyboard.Answer("B");
  m_.keyboard.Answer("");
  EXPECT_EQ(Run().exitStatus, 0);
  const std::string& second = m_.display.askedScreens.back();
  // The newlines on both sides make the search match a whole row, not part of a longer one.
  EXPECT_NE(second.find("\n           D:\\ONE\\\n"), std::string::npos) << second;
  EXPECT_NE(second.find("\n           D:\\THREE\\\n"), std::string::npos) << second;
  EXPECT_EQ(files_.Bytes("KILLED.FIL"), "D:\\TWO\\GAME12.ZIP\r\n");
}

// A file is deleted only beside a partner that stands: the last line's
// missing file, the empty record a double deletion brings back, a name that
// differs only in letter case from one deleted before. Each pair is shown as
// the scan found it; the answers are typed in turn.
struct PartnerCase {
  const char* what;
  // Called once the fixture's files are in place, so it can replace the file index and add to the
  // library.
  std::function<void(MemoryFileSystem&)> library;
  std::vector<const char*> answers;
  std::string lastAsked;  // the last screen asked, from row 6 on, with its answer
  std::string row19;      // at the end
  std::vector<const char*> kept, gone;
  const char* killLog;
  std::string summaryCounts;  // the summary's lines of deletions, before the kill log's
  const char* reportedRefusal;  // "a" or "b": the side of the last pair refused so, or ""
};
void PrintTo(const PartnerCase& c, std::ostream* out) { *out << c.what; }

// A report kept in memory.
class ReportLines : public LineFile {
 public:
  // The view is copied into a string of its own, so the lines can still be read after the run has
  // ended.
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class PartnerTest : public DriverTest, public testing::WithParamInterface<PartnerCase> {};

TEST_P(PartnerTest, NothingIsDeletedWhoseOtherFileIsMissingOrSpeltAsOneGone) {
  const PartnerCase& c = GetParam();
  c.library(files_);
  for (const char* answer : c.answers) m_.keyboard.Answer(answer);
  ReportLines report;
  RunExtras extras;
  extras.report = &report;
  RunResult result = RunZemp("", files_, m_.console, extras);
  EXPECT_EQ(result.exitStatus, 0);
  // The summary is the last line and the last pair the one before it. This must be an assertion
  // that stops the test: with fewer than two lines the unsigned size() - 2 would wrap and index
  // far outside the vector.
  ASSERT_GE(report.lines.size(), 2u);
  nlohmann::json lastPair = nlohmann::json::parse(report.lines[report.lines.size() - 2]);
  for (const char* side : {"a", "b"}) {
    // A side without "unable_reason" reads as the empty string, so the side that was not refused
    // is checked too. In the letter-case row no side may carry this reason, although a deletion
    // was refused.
    EXPECT_EQ(lastPair[side].value("unable_reason", ""),
              side == std::string(c.reportedRefusal) ? "other file missing" : "")
        << side;
  }
  EXPECT_EQ(nlohmann::json::parse(report.lines.back())["summary"]["other_file_missing"],
            *c.reportedRefusal == 0 ? 0 : 1);
  ASSERT_FALSE(m_.display.askedScreens.empty());
  std::string asked = ScreenOf(m_.display.askedScreens.back());
  size_t row6 = 0;
  // Steps over the first five newlines, which leaves row6 at the first character of row 6, where A
  // begins. The heading above it is not compared.
  for (int row = 1; row < 6 && row6 != std::string::npos; ++row) row6 = asked.find('\n', row6) + 1;
  EXPECT_EQ(asked.substr(row6), c.lastAsked);
  EXPECT_EQ(m_.Row(19), c.row19);
  for (const char* path : c.kept) EXPECT_TRUE(files_.Exists(path)) << path;
  for (const char* path : c.gone) EXPECT_FALSE(files_.Exists(path)) << path;
  EXPECT_EQ(files_.Bytes("KILLED.FIL"), c.killLog);
  // Cuts the deletion counts out of the summary: from the line after "zemp: pairs:" up to "zemp:
  // kill log". That takes in the second line, "(1 with the other file missing)", where there is
  // one.
  size_t deletions = result.summary.find('\n', result.summary.find("zemp: pairs:")) + 1;
  EXPECT_EQ(result.summary.substr(deletions, result.summary.find("zemp: kill log") - deletions),
            c.summaryCounts);
}

// Written without the blank that follows the question on the screen; the cases add it together
// with the answer, as in " A".
const char kAsked[] = "Erase A,B,AB, Q quits, J jumps, anything else continues";

INSTANTIATE_TEST_SUITE_P(
    Partners, PartnerTest,
    testing::Values(
        PartnerCase{"TheLastLinesMissingFile",
                    [](MemoryFileSystem& f) {
                      f.AddFile("FIDX.DEF", "GAME1.ZIP   1\r\nGAME1.ZIP   2\r\n");
                      f.AddFile("D:\\ONE\\GAME1.ZIP", "");
                    },
                    {"A"},
                    "A.       GAME1.ZIP\n           D:\\ONE\\\n            0\n"
                    "  newer -> 01-09-1994\n\nB.       GAME1.ZIP\n           D:\\TWO\\\n"
                    "            0\n           00-00-0000\n\n\n\n" +
                        std::string(kAsked) + " A",
                    "neither killed A.",
                    {"D:\\ONE\\GAME1.ZIP"},
                    {},
                    "",
                    "zemp: 0 files deleted (0 bytes freed), 1 deletion refused or failed\n"
                    "zemp:   (1 with the other file missing)\n",
                    "a"},
        // After AB the record before the pair, an empty one at the start,
        // comes back as A: it has no date, not the missing file's.
        PartnerCase{"TheEmptyRecordAfterADoubleDeletion",
                    [](MemoryFileSystem& f) {
                      f.AddFile("FIDX.DEF", "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\n\r\n");
                    },
                    {"AB", "B"},
                    "A.\n\n            0\n\n\nB.\n\n            0\n  newer -> 00-00-0000\n\n\n\n" +
                        std::string(kAsked) + " B",
                    "neither killed",
                    {"D:\\THREE\\GAME12.ZIP"},
                    {"D:\\ONE\\GAME12.ZIP", "D:\\TWO\\GAME12.ZIP"},
                    "D:\\ONE\\GAME12.ZIP\r\nD:\\TWO\\GAME12.ZIP\r\n",
                    "zemp: 2 files deleted (10 bytes freed), 1 deletion refused or failed\n"
                    "zemp:   (1 with the other file missing)\n",
                    "b"},
        // C:\GAME1.ZIP and C:\game1.zip are one name to DOS: once the first
        // is deleted, the second is not, even spelt exactly.
        PartnerCase{"ANameThatDiffersOnlyInLetterCaseFromOneDeleted",
                    [](MemoryFileSystem& f) {
                      // A line without an area number means the working folder, which is why the
                      // log says GAME1.ZIP with no path. The sizes, 2 for the upper-case files and
                      // 3 for the lower-case ones, keep the second and third lines from pairing,
                      // so there are exactly two questions. The second answer is refused, but not
                      // for a missing partner.
                      f.AddFile("FIDX.DEF",
                                "GAME1.ZIP\r\nGAME1.ZIP   1\r\ngame1.zip\r\ngame1.zip   1\r\n");
                      f.AddFile("C:\\GAME1.ZIP", "12");
                      f.AddFile("C:\\game1.zip", "123");
                      f.AddFile("D:\\ONE\\GAME1.ZIP", "12");
                      f.AddFile("D:\\ONE\\game1.zip", "123");
                    },
                    {"A", "A"},
                    "A.       game1.zip\n\n            3\n           01-09-1994\n\n"
                    "B.       game1.zip\n           D:\\ONE\\\n            3\n"
                    "           01-09-1994\n\n\n\n" +
                        std::string(kAsked) + " A",
                    "neither killed A.",
                    {"C:\\game1.zip", "D:\\ONE\\GAME1.ZIP", "D:\\ONE\\game1.zip"},
                    {},
                    "GAME1.ZIP\r\n",
                    "zemp: 1 file deleted (2 bytes freed), 1 deletion refused or failed\n", ""}));

// The file services of a run that reads folders ahead: what was learnt of
// a file named in Learn is what a lookup through its folder's number
// reports, with no identity, however the file has changed since.
class LearntAhead : public MemoryFileSystem, public LookAhead {
 public:
  // Keeps a snapshot of the file as it is now, so it has to be called before the change that is to
  // go unnoticed. The fatal assertion is possible because the function returns void.
  void Learn(const std::string& path) {
    FindBuffer buffer;
    ASSERT_EQ(FindFirst(buffer, path, 0), 0) << path;
    buffer.identity = FileIdentity();
    learnt_[path] = buffer;
  }
  // Numbers start at 1, so number n is folders_[n - 1]. The same text given twice gets two
  // numbers, which does no harm, as both lead to the same path.
  uint32_t FolderNumber(std::string_view folderText) override {
    folders_.emplace_back(folderText);
    return static_cast<uint32_t>(folders_.size());
  }
  uint16_t FindFirstIn(FindBuffer& buffer, uint32_t folder, std::string_view last,
                       uint16_t attribute, FindDetail) override {
    // The parts are joined with nothing between them, so the folder text must end in its
    // backslash: "D:\TWO\" and "ZED.ZIP" give the key under which Learn stored the file. The key
    // is compared letter for letter. Folder number 0 wraps and makes at() throw.
    std::string path = folders_.at(folder - 1) + std::string(last);
    auto learnt = learnt_.find(path);
    if (learnt == learnt_.end()) return FindFirst(buffer, path, attribute);
    // Answers "found" from the snapshot without asking the file system, even when the file has
    // been deleted since; a path that was not learnt gets a true lookup above.
    buffer = learnt->second;
    return 0;
  }
  // Reports the full count and does nothing else. What FindFirstIn returns depends on Learn alone,
  // so the test decides exactly which entry is stale.
  size_t Foresee(const uint32_t* /*folders*/, size_t count) override { return count; }
  bool readsAhead() const override { return false; }
  uint64_t invalidations() const override { return 0; }

 private:
  std::vector<std::string> folders_;
  std::map<std::string, FindBuffer> learnt_;
};

// D:\TWO\ZED.ZIP is a link to D:\ONE\OTHER.ZIP, which the first answer
// deletes; what the read-ahead learnt of the link before is out of date.
// Its line is passed over as a run that reads nothing ahead passes it: the
// same pairs, the same deletions, the same counts.
TEST(DriverReadAheadTest, ALineFoundGoneWhenItsPairIsConfirmedIsPassedOverAsMissing) {
  // One body for both runs. For the plain file system each dynamic_cast gives null, so nothing is
  // learnt and the run looks files up by their whole path.
  auto run = [](MemoryFileSystem& files, std::string& killLog, std::string& summary) {
    files.AddFile("LIDX.DEF", "D:\\ONE\\\r\nD:\\TWO\\\r\nD:\\THREE\\\r\n");
    files.AddFile("FIDX.DEF",
                  "OTHER.ZIP   1\r\nOTHER.ZIP   2\r\nZED.ZIP     1\r\nZED.ZIP     2\r\n"
                  "ZED.ZIP     3\r\n");
    for (const char* path : {"D:\\ONE\\OTHER.ZIP", "D:\\TWO\\OTHER.ZIP", "D:\\ONE\\ZED.ZIP",
                             "D:\\THREE\\ZED.ZIP"}) {
      files.AddFile(path, "zzz");
    }
    files.AddLink("D:\\TWO\\ZED.ZIP", "D:\\ONE\\OTHER.ZIP");
    // The link is learnt while its target still stands. The first answer deletes D:\ONE\OTHER.ZIP,
    // and from then on the snapshot says D:\TWO\ZED.ZIP is there when it is not.
    if (auto* ahead = dynamic_cast<LearntAhead*>(&files)) ahead->Learn("D:\\TWO\\ZED.ZIP");
    MemoryConsole m;
    // Two questions are expected: the OTHER.ZIP pair, then ZED.ZIP of area 1 against area 3, with
    // area 2 passed over. The third answer is a spare: if one more pair came up, it would ask for
    // a deletion and show in the log.
    for (const char* answer : {"A", "A", "A"}) m.keyboard.Answer(answer);
    RunExtras extras;
    extras.lookAhead = dynamic_cast<LookAhead*>(&files);
    RunResult result = RunZemp("", files, m.console, extras);
    EXPECT_EQ(result.exitStatus, 0);
    killLog = files.Bytes("KILLED.FIL");
    summary = result.summary;
    return m.display.askedScreens;
  };
  MemoryFileSystem plain;
  LearntAhead ahead;
  std::string plainLog, aheadLog, plainSummary, aheadSummary;
  std::vector<std::string> plainScreens = run(plain, plainLog, plainSummary);
  std::vector<std::string> aheadScreens = run(ahead, aheadLog, aheadSummary);
  EXPECT_EQ(aheadScreens, plainScreens);
  EXPECT_EQ(aheadLog, plainLog);
  EXPECT_EQ(aheadSummary, plainSummary);
  // Equal results alone could both be wrong, so the plain run is also held to the log it must
  // leave.
  EXPECT_EQ(plainLog, "D:\\ONE\\OTHER.ZIP\r\nD:\\ONE\\ZED.ZIP\r\n");
  EXPECT_TRUE(ahead.Exists("D:\\THREE\\ZED.ZIP"));
}

struct StopCase {
  const char* what;
  const char* answer;  // typed at the first question
  int signal;          // raised before the scan, or 0
  // A signal gives 128 plus its number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
  // Ctrl-C typed at the question ends as SIGINT does, although no signal is raised in that case.
  int exitStatus;
  std::string lastRows;  // the screen from row 18 on
  std::pair<int, int> cursor;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }

class StopTest : public DriverTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsTheRunWhereItStandsAndReadsNoFurther) {
  const StopCase& c = GetParam();
  // The third line is there to be left unread: a lookup of D:\THREE\GAME12.ZIP would show that the
  // scan went on after the stop.
  files_.AddFile("FIDX.DEF", "GAME12.ZIP  1\r\nGAME12.ZIP  2\r\nGAME12.ZIP  3\r\n");
  // The keys go in as they stand, so a case brings its own "\r" or "\x03". An "A" that Ctrl-C cuts
  // off before Enter must delete nothing.
  m_.keyboard.Type(c.answer);
  if (c.signal != 0) m_.keyboard.RaiseSignal(c.signal);
  RunResult result = Run();
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.failure, "");
  std::string screen = Screen();
  // Steps over 17 newlines to reach row 18. On a screen of one row find gives npos, and adding 1
  // wraps it to 0, which the comparison below takes as no rows from 18 on.
  size_t row18 = 0;
  for (int row = 1; row < 18 && row18 != std::string::npos; ++row) {
    row18 = screen.find('\n', row18) + 1;
  }
  EXPECT_EQ(row18 == 0 ? "" : screen.substr(row18), c.lastRows);
  EXPECT_EQ(Cursor(), c.cursor);
  for (const std::string& call : files_.calls()) {
    EXPECT_NE(call, "FindFirst D:\\THREE\\GAME12.ZIP") << "the next line was read";
  }
  EXPECT_TRUE(files_.Exists("D:\\ONE\\GAME12.ZIP"));
  EXPECT_EQ(files_.Bytes("KILLED.FIL"), "");
}

// A terminal's hang-up; on Windows a console's close, which the console
// face gives as signal 1 (129).
#ifdef SIGHUP
constexpr int kHangUp = SIGHUP;
#else
constexpr int kHangUp = 1;
#endif

// Ends in the blank before the answer, so the cases can append the echo directly: "QA" shows that
// keys after the Q are echoed while the Q alone decides.
const char kQuestion[] = "Erase A,B,AB, Q quits, J jumps, anything else continues ";

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    testing::Values(
        StopCase{"Q", "Q\r", 0, 0, std::string(kQuestion) + "Q", {21, 1}},
        StopCase{"QBeforeA", "QA\r", 0, 0, std::string(kQuestion) + "QA", {21, 1}},
        StopCase{"CtrlCAtTheQuestion", "A\x03", 0, 130,
                 std::string(kQuestion) + "A*Break*", {19, 1}},
        StopCase{"CtrlCDuringTheScan", "", SIGINT, 130, "\n\n\n*Break*", {22, 1}},
        StopCase{"TermDuringTheScan", "", SIGTERM, 143, "", {21, 1}},
        StopCase{"HangupDuringTheScan", "", kHangUp, 129, "", {21, 1}}));

// A report whose writes wait until a stop signal ends them, from its
// `stopsAt`-th line on (1 for the first pair's).
class StoppingReport : public LineFile {
 public:
  explicit StoppingReport(int stopsAt) : stopsAt_(stopsAt) {}
  void WriteLine(std::string_view text) override {
    // The count goes up before the test, so with stopsAt 1 the very first write throws. The line
    // that is stopped is not kept, and every later write throws as well, as the count stays at or
    // above the limit.
    if (++written_ >= stopsAt_) throw StopSignalled{SIGTERM};
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;

 private:
  int stopsAt_;
  int written_ = 0;
};

// A stop that ends a write of the report ends the run as a stop, wherever it
// comes; the deletion carried out before it stays deleted and logged.
TEST_F(DriverTest, AStopThatEndsAReportWriteEndsTheRun) {
  // With one pair there are two writes: 1 stops the pair's line, 2 stops the summary. In both the
  // deletion and its log line must stand, so they have to come before the pair is reported.
  for (int stopsAt : {1, 2}) {
    // The first pass deletes this file and leaves a line in the log, and both passes share files_.
    // Without setting both back, the second pass would have no pair and a log that already holds a
    // line.
    files_.AddFile("D:\\ONE\\GAME12.ZIP", "12345");
    files_.AddFile("KILLED.FIL", "");
    StoppingReport report(stopsAt);
    RunExtras extras;
    extras.report = &report;
    MemoryConsole m;
    m.keyboard.Answer("A");
    RunResult result = RunZemp("", files_, m.console, extras);
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM) << stopsAt;
    // One line fewer than the stopping write: none when the pair's line is stopped, one when the
    // summary is.
    EXPECT_EQ(report.lines.size(), static_cast<size_t>(stopsAt - 1)) << stopsAt;
    EXPECT_FALSE(files_.Exists("D:\\ONE\\GAME12.ZIP")) << stopsAt;
    EXPECT_EQ(files_.Bytes("KILLED.FIL"), "D:\\ONE\\GAME12.ZIP\r\n") << stopsAt;
  }
}

struct FailureCase {
  const char* what;
  std::function<void(MemoryFileSystem&)> fault;
  const char* answer;
  std::string failure;
  std::string screen;
  const char* killLog;  // nullptr when none was created
  // Whether D:\ONE\GAME12.ZIP is still there at the end; false where the failure comes after the
  // deletion.
  bool aLeft;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class FailureTest : public DriverTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EndsTheRunWithTheMessageBelowTheCursorAndStatus1) {
  const FailureCase& c = GetParam();
  c.fault(files_);
  // Queued for every case, though most runs fail before a question is asked; there the file must
  // stay despite the waiting answer.
  m_.keyboard.Answer(c.answer);
  RunResult result = Run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.failure, c.failure);
  EXPECT_EQ(Screen(), c.screen);
  // A null log means the run failed before the log was created, which differs from an empty log
  // that exists.
  if (c.killLog == nullptr) {
    EXPECT_FALSE(files_.Exists("KILLED.FIL"));
  } else {
    EXPECT_EQ(files_.Bytes("KILLED.FIL"), c.killLog);
  }
  EXPECT_EQ(files_.Exists("D:\\ONE\\GAME12.ZIP"), c.aLeft);
  EXPECT_TRUE(files_.Exists("D:\\TWO\\GAME12.ZIP"));
}

// For failures before any record is shown: the title is on row 1 and the message follows on row 2.
const std::string kTitledFailure = "ZEMP v. 1.0\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    testing::Values(
        FailureCase{"FileIndexCannotBeOpened",
                    [](MemoryFileSystem& f) {
                      f.Fail(Call::kOpenTextFile, "FIDX.DEF", 5, "Permission denied");
                    },
                    "A", "Cannot open file index FIDX.DEF: Permission denied",
                    kTitledFailure + "Cannot open file index FIDX.DEF: Permission denied",
                    nullptr, true},
        FailureCase{"LocationIndexCannotBeOpened",
                    [](MemoryFileSystem& f) {
                      f.Fail(Call::kOpenTextFile, "LIDX.DEF", 5, "Permission denied");
                    },
                    "A", "Cannot open location index LIDX.DEF: Permission denied",
                    kTitledFailure + "Cannot open location index LIDX.DEF: Permission denied",
                    nullptr, true},
        FailureCase{"FileIndexCannotBeRead",
                    [](MemoryFileSystem& f) {
                      // Unlike a failure to open the index, this one comes when the log has
                      // already been created, so an empty KILLED.FIL is left behind.
                      f.Fail(Call::kRead, "FIDX.DEF", 21, "Input/output error");
                    },
                    "A", "Cannot read file FIDX.DEF: Input/output error",
                    kTitledFailure + "Cannot read file FIDX.DEF: Input/output error", "", true},
        FailureCase{"KillLogCannotBeCreated",
                    [](MemoryFileSystem& f) {
                      f.Fail(Call::kOpenAppendFile, "KILLED.FIL", 5, "Read-only file system");
                    },
                    "A", "Cannot create kill log KILLED.FIL: Read-only file system",
                    kTitledFailure + "Cannot create kill log KILLED.FIL: Read-only file system",
                    nullptr, true},
        FailureCase{"KillLogCannotBeWritten",
                    [](MemoryFileSystem& f) {
                      // The deletion comes before its log line, so the file is gone when the write
                      // fails, and the message has to name it as the operator's only record. The
                      // message wraps at 80 columns: "was" ends the first row and the blank starts
                      // the next.
                      f.Fail(Call::kWrite, "KILLED.FIL", 21, "No space left on device");
                    },
                    "A",
                    "Cannot write kill log KILLED.FIL: No space left on device; "
                    "D:\\ONE\\GAME12.ZIP was deleted but is not logged",
                    kPairScreen + " A\nA. killed\nCannot write kill log KILLED.FIL: No space "
                                  "left on device; D:\\ONE\\GAME12.ZIP was\n deleted but is "
                                  "not logged",
                    "", false},
        FailureCase{"KillLogCannotBeFlushed",
                    [](MemoryFileSystem& f) {
                      f.Fail(Call::kFlush, "KILLED.FIL", 21, "Input/output error");
                    },
                    "A",
                    "Cannot flush kill log KILLED.FIL: Input/output error; "
                    "D:\\ONE\\GAME12.ZIP was deleted but is not logged",
                    kPairScreen + " A\nA. killed\nCannot flush kill log KILLED.FIL: "
                                  "Input/output error; D:\\ONE\\GAME12.ZIP was dele\nted but is "
                                  "not logged",
                    // A line whose flush failed may never reach the disk: it is cut
                    // back, as the message says.
                    "", false},
        FailureCase{"PendingNoteCannotBeWritten",
                    [](MemoryFileSystem& f) {
                      // The note is written before the deletion, so a failure here leaves the file
                      // in place. Row 19, where "A. killed" would stand, stays empty and the
                      // message comes on row 20.
                      f.Fail(Call::kNotePending, "KILLED.FIL", 21, "No space left on device");
                    },
                    "A", "Cannot write pending note KILLED.FIL.PND: No space left on device",
                    kPairScreen + " A\n\nCannot write pending note KILLED.FIL.PND: No space left "
                                  "on device",
                    "", true},
        FailureCase{"AreaNumberOutOfRange",
                    [](MemoryFileSystem& f) {
                      // The first line is good and the second stops the run, so no pair is formed
                      // and the queued answer goes unused. The message gives the line's number and
                      // its text, so the operator can find it in the index.
                      f.AddFile("FIDX.DEF", "GAME12.ZIP  1\r\nGAME12.ZIP  40000\r\n");
                    },
                    "A", "Area number out of range in FIDX.DEF line 2: GAME12.ZIP  40000",
                    "ZEMP v. 1.0             GAME12.ZIP      2\nArea number out of range in "
                    "FIDX.DEF line 2: GAME12.ZIP  40000",
                    "", true}));

}  // namespace
}  // namespace zemp
