#include "review/answer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dos/testing/memory_file_system.h"
#include "platform/memory/memory_console.h"
#include "text/stop.h"

namespace zemp {
namespace {

constexpr char kPathA[] = "D:\\ONE\\GAME12.ZIP";
constexpr char kPathB[] = "D:\\TWO\\GAME13.ZIP";
constexpr char kKillLog[] = "D:\\KILLED.FIL";

// A pair on drive D: — A is D:\ONE\GAME12.ZIP, B is D:\TWO\GAME13.ZIP — and
// the kill log D:\KILLED.FIL beside them.
struct PairOnDisk {
  PairOnDisk() {
    files.AddFile(kPathA, "aaaa");
    files.AddFile(kPathB, "bbbbbb");
    Show(window.previous, "D:\\ONE\\GAME12.ZIP");
    Show(window.current, "D:\\TWO\\GAME13.ZIP");
    window.previous.size = 4;
    window.current.size = 6;
    std::string reason;
    killLog = files.OpenAppendFile("D:\\KILLED.FIL", reason);
  }

  // The record of a file as the scan found it.
  void Show(FileRecord& file, const std::string& fullPath) {
    file.fullPath = fullPath;
    FindBuffer buffer;
    file.identity = files.FindFirst(buffer, fullPath, 0) == 0 ? buffer.identity
                                                                     : FileIdentity();
  }

  void Apply(std::string answer, Deletability deletability = {true, true}) {
    outcome = ApplyAnswer(answer, window, deletability, files, *killLog, m.console, tally, deleted);
    jumpText = outcome.jumpText.value_or("");
    EXPECT_EQ(answer, "");
  }

  MemoryFileSystem files;
  std::unique_ptr<AppendFile> killLog;
  RecordWindow window;
  MemoryConsole m;
  AnswerOutcome outcome;  // what the answer gave
  std::string jumpText;   // and its jump text
  ReviewTally tally;
  DeletedNames deleted;
};

class AnswerTest : public ::testing::Test, public PairOnDisk {};

// The letters of an answer on their own: the order they are carried out in,
// a letter typed twice, other characters, the kill flags, rows 19 and 20,
// the log's lines and the tally. What the operator sees of them in the real
// program (the echo on row 18, the jump question, Q ending the run, the scan
// going on, a read-only file on disk) is the end-to-end answer table's.
struct AnswerCase {
  std::string answer;
  std::string row19;
  std::string row20;
  bool aKilled;
  bool bKilled;
  std::string killLog;
  int64_t deleted, bytesFreed, notDone;  // the tally
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << '"' << c.answer << '"'; }

class AnswerLettersTest : public testing::TestWithParam<AnswerCase>, public PairOnDisk {};

TEST_P(AnswerLettersTest, AreCarriedOutOneByOneInTheOrderTyped) {
  const AnswerCase& c = GetParam();
  window.aKilled = window.bKilled = true;  // from an earlier review
  Apply(c.answer);
  EXPECT_EQ(m.Row(19), c.row19);
  EXPECT_EQ(m.Row(20), c.row20);
  EXPECT_EQ(window.aKilled, c.aKilled);
  EXPECT_EQ(window.bKilled, c.bKilled);
  EXPECT_EQ(files.Bytes(kKillLog), c.killLog);
  EXPECT_EQ(files.Exists(kPathA), c.killLog.find(kPathA) == std::string::npos);
  EXPECT_EQ(files.Exists(kPathB), c.killLog.find(kPathB) == std::string::npos);
  EXPECT_EQ(tally.filesDeleted, c.deleted);
  EXPECT_EQ(tally.bytesFreed, c.bytesFreed);
  EXPECT_EQ(tally.deletionsNotDone, c.notDone);
}

const std::string kLoggedA = std::string(kPathA) + "\r\n";
const std::string kLoggedB = std::string(kPathB) + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answer, AnswerLettersTest,
    testing::Values(AnswerCase{"A", "A. killed", "", true, false, kLoggedA, 1, 4, 0},
                    AnswerCase{"B", "", "B. killed", false, true, kLoggedB, 1, 6, 0},
                    AnswerCase{"AB", "A. killed", "B. killed", true, true, kLoggedA + kLoggedB, 2,
                               10, 0},
                    AnswerCase{"BA", "A. killed", "B. killed", true, true, kLoggedB + kLoggedA, 2,
                               10, 0},
                    // A file this answer deleted stays deleted: the second letter for
                    // it is passed over.
                    AnswerCase{"AA", "A. killed", "", true, false, kLoggedA, 1, 4, 0},
                    AnswerCase{"ABB", "A. killed", "B. killed", true, true, kLoggedA + kLoggedB,
                               2, 10, 0},
                    AnswerCase{"BAB", "A. killed", "B. killed", true, true, kLoggedB + kLoggedA,
                               2, 10, 0},
                    AnswerCase{"", "neither killed", "", false, false, "", 0, 0, 0},
                    AnswerCase{"X C", "neither killed", "", false, false, "", 0, 0, 0}));

// What the answer returns of each file: the report's outcomes come from it
// alone.
struct OutcomeCase {
  const char* what;
  std::string answer;
  Deletability deletability;
  void (*setUp)(PairOnDisk&);  // after the pair was shown
  FileOutcome a, b;
  bool bOtherMissing;
  std::optional<std::string> jumpText;
};
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

class AnswerOutcomeTest : public testing::TestWithParam<OutcomeCase>, public PairOnDisk {};

TEST_P(AnswerOutcomeTest, TellsWhatBecameOfEachFile) {
  const OutcomeCase& c = GetParam();
  if (c.setUp != nullptr) c.setUp(*this);
  m.keyboard.Answer("game");
  Apply(c.answer, c.deletability);
  EXPECT_EQ(outcome.a, c.a);
  EXPECT_EQ(outcome.b, c.b);
  EXPECT_FALSE(outcome.aOtherMissing);
  EXPECT_EQ(outcome.bOtherMissing, c.bOtherMissing);
  EXPECT_EQ(outcome.jumpText, c.jumpText);
}

constexpr auto kKept = FileOutcome::kKept;
constexpr auto kKilled = FileOutcome::kKilled;
constexpr auto kUnable = FileOutcome::kUnable;

INSTANTIATE_TEST_SUITE_P(
    Answer, AnswerOutcomeTest,
    testing::Values(
        OutcomeCase{"A", "A", {true, true}, nullptr, kKilled, kKept, false, std::nullopt},
        OutcomeCase{"nothing asked", "X", {true, true}, nullptr, kKept, kKept, false, std::nullopt},
        OutcomeCase{"A read-only", "AB", {true, true},
                    [](PairOnDisk& p) {
                      p.files.SetReadOnly(kPathA);
                      p.Show(p.window.previous, kPathA);
                    },
                    kUnable, kKilled, false, std::nullopt},
        OutcomeCase{"A shown missing", "BA", {true, true},
                    [](PairOnDisk& p) {
                      p.Show(p.window.previous, "D:\\ONE\\MISSING.ZIP");
                    },
                    kUnable, kUnable, true, std::nullopt},
        OutcomeCase{"B protected", "AB", {true, false}, nullptr, kKilled, kKept, false, std::nullopt},
        OutcomeCase{"after the jump", "JA", {true, true}, nullptr, kKept, kKept, false, "GAME"},
        OutcomeCase{"before the jump", "AJB", {true, true}, nullptr, kKilled, kKept, false,
                    "GAME"}));

TEST_F(AnswerTest, AFileChangedSinceItWasShownIsNotDeletedAndTheReasonNoted) {
  files.AddFile(kPathB, "another file");
  Apply("BA");
  EXPECT_EQ(m.Row(20), "Unable to kill B.");
  EXPECT_EQ(m.Row(19), "neither killed A.") << "nor its partner, which may be the only copy";
  EXPECT_EQ(files.Bytes(kPathB), "another file");
  EXPECT_TRUE(files.Exists(kPathA));
  EXPECT_EQ(files.Bytes(kKillLog), "");
  EXPECT_EQ(m.display.notes,
            (std::vector<std::string>{
                "Not killed: D:\\TWO\\GAME13.ZIP changed after it was shown",
                "Not killed: D:\\ONE\\GAME12.ZIP, since D:\\TWO\\GAME13.ZIP is gone or changed "
                "after it was shown"}));
  EXPECT_EQ(tally.filesDeleted, 0);
  EXPECT_EQ(tally.deletionsNotDone, 2);
  EXPECT_EQ(tally.notAsShown, 1);
}

struct PartnerChange {
  const char* what;
  void (*change)(MemoryFileSystem&);  // to B, after the pair was shown
};
void PrintTo(const PartnerChange& c, std::ostream* out) { *out << c.what; }

class PartnerChangedTest : public testing::TestWithParam<PartnerChange>, public PairOnDisk {};

TEST_P(PartnerChangedTest, NeitherFileGoesWhileTheOtherIsNoLongerAsShown) {
  GetParam().change(files);
  Apply("A");
  EXPECT_EQ(m.Row(19), "neither killed A.");
  EXPECT_TRUE(files.Exists(kPathA));
  EXPECT_EQ(files.Bytes(kKillLog), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answer, PartnerChangedTest,
    testing::Values(
        PartnerChange{"gone", [](MemoryFileSystem& f) { f.Remove(kPathB); }},
        PartnerChange{"replaced", [](MemoryFileSystem& f) { f.AddFile(kPathB, "x"); }},
        PartnerChange{"its mode changed", [](MemoryFileSystem& f) { f.ChangeStatus(kPathB); }}));

TEST_F(AnswerTest, AFailedDeletionIsReportedAndNotLogged) {
  files.SetReadOnly(kPathA);
  Show(window.previous, kPathA);
  Apply("AB");
  EXPECT_EQ(m.Row(19), "Unable to kill A.");
  EXPECT_EQ(m.Row(20), "B. killed");
  EXPECT_FALSE(window.aKilled);
  EXPECT_TRUE(window.bKilled);
  EXPECT_EQ(files.Bytes(kKillLog), "D:\\TWO\\GAME13.ZIP\r\n");
  EXPECT_EQ(tally.deletionsNotDone, 1);
  EXPECT_EQ(tally.filesDeleted, 1);
}

// The last line's missing file, or the empty record a double deletion
// brings back: what stands beside it may be the only copy.
TEST_F(AnswerTest, NoFileGoesBesideOneShownMissing) {
  Show(window.previous, "D:\\ONE\\MISSING.ZIP");
  Apply("AB");
  EXPECT_EQ(m.Row(19), "neither killed A.");
  EXPECT_EQ(m.Row(20), "Unable to kill B.");
  EXPECT_TRUE(files.Exists(kPathB));
  EXPECT_EQ(files.Bytes(kKillLog), "");
  EXPECT_EQ(m.display.notes,
            std::vector<std::string>{
                "Not killed: D:\\TWO\\GAME13.ZIP, since D:\\ONE\\MISSING.ZIP is missing"});
  EXPECT_EQ(tally.deletionsNotDone, 2);
  EXPECT_EQ(tally.partnerMissing, 1);
}

// A kill log that notes what row 19 showed when each line reached it, and
// that can be made to fail like a full disk.
class WatchingLog : public AppendFile {
 public:
  explicit WatchingLog(const MemoryConsole& m) : m_(m) {}
  void WriteLine(std::string_view text) override {
    rowsSeen.push_back(m_.Row(19));
    if (full) throw UnloggedDeletion("Cannot write kill log X:\\FULL: No space left on device");
    lines.emplace_back(text);
  }
  void NotePending(const PendingKill&) override {}
  void ClearPending() override {}
  bool full = false;
  std::vector<std::string> rowsSeen;
  std::vector<std::string> lines;

 private:
  const MemoryConsole& m_;
};

TEST_F(AnswerTest, TheLineIsLoggedBeforeTheDeletionIsReported) {
  WatchingLog log(m);
  std::string answer = "A";
  ApplyAnswer(answer, window, {true, true}, files, log, m.console, tally, deleted);
  EXPECT_EQ(log.lines, std::vector<std::string>{"D:\\ONE\\GAME12.ZIP"});
  EXPECT_EQ(log.rowsSeen, std::vector<std::string>{""});
  EXPECT_EQ(m.Row(19), "A. killed");
}

TEST_F(AnswerTest, AKillLogThatFailsEndsTheAnswerWithTheDeletionReported) {
  WatchingLog log(m);
  log.full = true;
  std::string answer = "AB";
  EXPECT_THROW(ApplyAnswer(answer, window, {true, true}, files, log, m.console, tally, deleted),
               FileFailure);
  EXPECT_FALSE(files.Exists(kPathA));
  EXPECT_EQ(m.Row(19), "A. killed") << "the file is gone all the same";
  EXPECT_TRUE(files.Exists(kPathB)) << "nothing more is deleted";
  EXPECT_EQ(m.Row(20), "");
}

// An answer ended by a throw returns nothing: its kill flags, read by the
// same rule, still tell which files went.
TEST_F(AnswerTest, AnAnswerEndedByTheKillLogStillTellsTheFileThatWent) {
  WatchingLog log(m);
  log.full = true;
  std::string answer = "AB";
  EXPECT_THROW(ApplyAnswer(answer, window, {true, true}, files, log, m.console, tally, deleted),
               FileFailure);
  AnswerOutcome told = OutcomeOf("AB", window, {true, true});
  EXPECT_EQ(told.a, kKilled);
  EXPECT_EQ(told.b, kUnable) << "asked for, and never deleted";
}

// A stop signal that ends the deletion's line comes after the file went: it
// is counted and told as killed all the same; one that ends the note before
// it leaves the file and counts nothing.
class StoppingLog : public AppendFile {
 public:
  explicit StoppingLog(bool inTheNote) : inTheNote_(inTheNote) {}
  void WriteLine(std::string_view) override { throw StopSignalled{SIGTERM}; }
  void NotePending(const PendingKill&) override {
    if (inTheNote_) throw StopSignalled{SIGTERM};
  }
  void ClearPending() override {}

 private:
  bool inTheNote_;
};

TEST_F(AnswerTest, AStopThatEndsTheLineStillTellsTheFileThatWent) {
  for (bool inTheNote : {false, true}) {
    PairOnDisk pair;
    StoppingLog log(inTheNote);
    ReviewTally counted;
    std::string answer = "AB";
    EXPECT_THROW(ApplyAnswer(answer, pair.window, {true, true}, pair.files, log, m.console,
                             counted, pair.deleted),
                 StopSignalled);
    EXPECT_EQ(pair.files.Exists(kPathA), inTheNote) << inTheNote;
    EXPECT_TRUE(pair.files.Exists(kPathB)) << inTheNote;
    EXPECT_EQ(counted.filesDeleted, inTheNote ? 0 : 1) << inTheNote;
    EXPECT_EQ(OutcomeOf("AB", pair.window, {true, true}).a, inTheNote ? kUnable : kKilled)
        << inTheNote;
  }
}

TEST_F(AnswerTest, NothingIsDeletedOnceAStopSignalHasCome) {
  m.keyboard.RaiseSignal(SIGTERM);  // came while the answer was being typed
  EXPECT_THROW(Apply("AB"), ProgramStop);
  EXPECT_TRUE(files.Exists(kPathA));
  EXPECT_TRUE(files.Exists(kPathB));
  EXPECT_EQ(files.Bytes(kKillLog), "");
}

TEST_F(AnswerTest, AProtectedFileIsNeverDeleted) {
  Apply("AAB", Deletability{false, true});
  EXPECT_TRUE(files.Exists(kPathA));
  EXPECT_FALSE(files.Exists(kPathB));
  EXPECT_EQ(m.Row(19), "");
}

TEST_F(AnswerTest, JumpAsksForTheTextAndEndsTheAnswer) {
  m.keyboard.Answer("game");
  Apply("JA");
  EXPECT_EQ(jumpText, "GAME");
  EXPECT_TRUE(files.Exists(kPathA)) << "nothing after the J is carried out";
  EXPECT_EQ(m.Row(18), std::string(kJumpQuestion) + "game");
  EXPECT_EQ(m.Row(19), "neither killed");

  m.keyboard.Answer("");
  Apply("AJ");
  EXPECT_FALSE(files.Exists(kPathA));
  EXPECT_EQ(jumpText, "");
}

TEST_F(AnswerTest, QuitStopsAtOnceWithTheCursorOnRow21) {
  EXPECT_THROW(Apply("AQB"), ProgramStop);
  EXPECT_FALSE(files.Exists(kPathA));
  EXPECT_TRUE(files.Exists(kPathB));
  EXPECT_EQ(files.Bytes(kKillLog), "D:\\ONE\\GAME12.ZIP\r\n");
  EXPECT_EQ(m.console.grid().cursorRow(), 21);
  EXPECT_EQ(m.console.grid().cursorColumn(), 1);
}

}  // namespace
}  // namespace zemp
