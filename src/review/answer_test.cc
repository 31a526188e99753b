#include "review/answer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/memory_console.h"
#include "dos/posix_file_system.h"
#include "dos/stop.h"
#include "dos/temp_folder.h"

namespace zemp {
namespace {

// A pair on drive D: — A is D:\ONE\GAME12.ZIP, B is D:\TWO\GAME13.ZIP — and
// the kill log D:\KILLED.FIL beside them.
struct PairOnDisk {
  PairOnDisk() {
    library.Write("ONE/GAME12.ZIP", "aaaa");
    library.Write("TWO/GAME13.ZIP", "bbbbbb");
    DriveMap drives;
    drives.Map('D', library.path());
    fileSystem = NewPosixFileSystem(drives);
    Show(window.previous, "D:\\ONE\\GAME12.ZIP");
    Show(window.current, "D:\\TWO\\GAME13.ZIP");
    window.previous.size = 4;
    window.current.size = 6;
    std::string reason;
    killLog = fileSystem->OpenAppendFile("D:\\KILLED.FIL", reason);
  }

  // The record of a file as the scan found it.
  void Show(FileRecord& file, const std::string& fullPath) {
    file.fullPath = fullPath;
    FindBuffer buffer;
    file.identity = fileSystem->FindFirst(buffer, fullPath, 0) == 0 ? buffer.identity
                                                                     : FileIdentity();
  }

  void Apply(std::string answer, Deletability deletability = {true, true}) {
    ApplyAnswer(answer, window, deletability, *fileSystem, *killLog, m.console, jumpText, tally);
    EXPECT_EQ(answer, "");
  }

  TempFolder library;
  std::unique_ptr<FileSystem> fileSystem;
  std::unique_ptr<AppendFile> killLog;
  RecordWindow window;
  MemoryConsole m;
  std::string jumpText;
  ReviewTally tally;
};

class AnswerTest : public ::testing::Test, public PairOnDisk {};

struct AnswerCase {
  std::string answer;
  std::string row19;
  std::string row20;
  bool aKilled;
  bool bKilled;
  std::string killLog;
  int64_t deleted, bytesFreed, notDone;  // the tally
};

TEST(Answer, CarriesOutEachLetterInTheOrderTyped) {
  const std::string a = "D:\\ONE\\GAME12.ZIP\r\n";
  const std::string b = "D:\\TWO\\GAME13.ZIP\r\n";
  const AnswerCase cases[] = {
      {"A", "A. killed", "", true, false, a, 1, 4, 0},
      {"B", "", "B. killed", false, true, b, 1, 6, 0},
      {"AB", "A. killed", "B. killed", true, true, a + b, 2, 10, 0},
      {"BA", "A. killed", "B. killed", true, true, b + a, 2, 10, 0},
      // A file this answer deleted stays deleted: the second letter for it
      // is passed over.
      {"AA", "A. killed", "", true, false, a, 1, 4, 0},
      {"ABB", "A. killed", "B. killed", true, true, a + b, 2, 10, 0},
      {"BAB", "A. killed", "B. killed", true, true, b + a, 2, 10, 0},
      {"", "neither killed", "", false, false, "", 0, 0, 0},
      {"X C", "neither killed", "", false, false, "", 0, 0, 0},
  };
  for (const AnswerCase& c : cases) {
    PairOnDisk pair;
    pair.window.aKilled = pair.window.bKilled = true;  // from an earlier review
    pair.Apply(c.answer);
    EXPECT_EQ(pair.m.Row(19), c.row19) << c.answer;
    EXPECT_EQ(pair.m.Row(20), c.row20) << c.answer;
    EXPECT_EQ(pair.window.aKilled, c.aKilled) << c.answer;
    EXPECT_EQ(pair.window.bKilled, c.bKilled) << c.answer;
    EXPECT_EQ(pair.library.Read("KILLED.FIL"), c.killLog) << c.answer;
    EXPECT_EQ(pair.library.Exists("ONE/GAME12.ZIP"), c.killLog.find(a) == std::string::npos)
        << c.answer;
    EXPECT_EQ(pair.library.Exists("TWO/GAME13.ZIP"), c.killLog.find(b) == std::string::npos)
        << c.answer;
    EXPECT_EQ(pair.tally.filesDeleted, c.deleted) << c.answer;
    EXPECT_EQ(pair.tally.bytesFreed, c.bytesFreed) << c.answer;
    EXPECT_EQ(pair.tally.deletionsNotDone, c.notDone) << c.answer;
  }
}

TEST_F(AnswerTest, AFileChangedSinceItWasShownIsNotDeletedAndTheReasonNoted) {
  library.Write("TWO/GAME13.ZIP", "another file");
  Apply("BA");
  EXPECT_EQ(m.Row(20), "Unable to kill B.");
  EXPECT_EQ(m.Row(19), "neither killed A.") << "nor its partner, which may be the only copy";
  EXPECT_EQ(library.Read("TWO/GAME13.ZIP"), "another file");
  EXPECT_TRUE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_EQ(library.Read("KILLED.FIL"), "");
  EXPECT_EQ(m.display.notes,
            (std::vector<std::string>{
                "Not killed: D:\\TWO\\GAME13.ZIP changed after it was shown",
                "Not killed: D:\\ONE\\GAME12.ZIP, since D:\\TWO\\GAME13.ZIP is gone or changed "
                "after it was shown"}));
  EXPECT_EQ(tally.filesDeleted, 0);
  EXPECT_EQ(tally.deletionsNotDone, 2);
  EXPECT_EQ(tally.notAsShown, 1);
}

TEST(Answer, NeitherFileGoesWhileTheOtherIsNoLongerAsShown) {
  struct Case {
    const char* what;
    void (*change)(TempFolder&);  // to B, after the pair was shown
  } cases[] = {
      {"gone", [](TempFolder& t) { std::remove(t.HostPath("TWO/GAME13.ZIP").c_str()); }},
      {"replaced", [](TempFolder& t) { t.Write("TWO/GAME13.ZIP", "x"); }},
      {"its mode changed", [](TempFolder& t) { t.ChangeMode("TWO/GAME13.ZIP", 0600); }},
  };
  for (const Case& c : cases) {
    PairOnDisk pair;
    c.change(pair.library);
    pair.Apply("A");
    EXPECT_EQ(pair.m.Row(19), "neither killed A.") << c.what;
    EXPECT_TRUE(pair.library.Exists("ONE/GAME12.ZIP")) << c.what;
    EXPECT_EQ(pair.library.Read("KILLED.FIL"), "") << c.what;
  }
}

TEST_F(AnswerTest, AFailedDeletionIsReportedAndNotLogged) {
  Show(window.previous, "D:\\ONE\\MISSING.ZIP");
  Apply("AB");
  EXPECT_EQ(m.Row(19), "Unable to kill A.");
  EXPECT_EQ(m.Row(20), "B. killed");
  EXPECT_FALSE(window.aKilled);
  EXPECT_TRUE(window.bKilled);
  EXPECT_EQ(library.Read("KILLED.FIL"), "D:\\TWO\\GAME13.ZIP\r\n");
  EXPECT_EQ(tally.deletionsNotDone, 1);
  EXPECT_EQ(tally.filesDeleted, 1);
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
  ApplyAnswer(answer, window, {true, true}, *fileSystem, log, m.console, jumpText, tally);
  EXPECT_EQ(log.lines, std::vector<std::string>{"D:\\ONE\\GAME12.ZIP"});
  EXPECT_EQ(log.rowsSeen, std::vector<std::string>{""});
  EXPECT_EQ(m.Row(19), "A. killed");
}

TEST_F(AnswerTest, AKillLogThatFailsEndsTheAnswerWithTheDeletionReported) {
  WatchingLog log(m);
  log.full = true;
  std::string answer = "AB";
  EXPECT_THROW(ApplyAnswer(answer, window, {true, true}, *fileSystem, log, m.console, jumpText, tally),
               FileFailure);
  EXPECT_FALSE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_EQ(m.Row(19), "A. killed") << "the file is gone all the same";
  EXPECT_TRUE(library.Exists("TWO/GAME13.ZIP")) << "nothing more is deleted";
  EXPECT_EQ(m.Row(20), "");
}

TEST_F(AnswerTest, NothingIsDeletedOnceAStopSignalHasCome) {
  m.keyboard.RaiseSignal(SIGTERM);  // came while the answer was being typed
  EXPECT_THROW(Apply("AB"), ProgramStop);
  EXPECT_TRUE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_TRUE(library.Exists("TWO/GAME13.ZIP"));
  EXPECT_EQ(library.Read("KILLED.FIL"), "");
}

TEST_F(AnswerTest, AProtectedFileIsNeverDeleted) {
  Apply("AAB", Deletability{false, true});
  EXPECT_TRUE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_FALSE(library.Exists("TWO/GAME13.ZIP"));
  EXPECT_EQ(m.Row(19), "");
}

TEST_F(AnswerTest, JumpAsksForTheTextAndEndsTheAnswer) {
  m.keyboard.Answer("game");
  Apply("JA");
  EXPECT_EQ(jumpText, "GAME");
  EXPECT_TRUE(library.Exists("ONE/GAME12.ZIP")) << "nothing after the J is carried out";
  EXPECT_EQ(m.Row(18), std::string(kJumpQuestion) + "game");
  EXPECT_EQ(m.Row(19), "neither killed");

  m.keyboard.Answer("");
  Apply("AJ");
  EXPECT_FALSE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_EQ(jumpText, "");
}

TEST_F(AnswerTest, QuitStopsAtOnceWithTheCursorOnRow21) {
  EXPECT_THROW(Apply("AQB"), ProgramStop);
  EXPECT_FALSE(library.Exists("ONE/GAME12.ZIP"));
  EXPECT_TRUE(library.Exists("TWO/GAME13.ZIP"));
  EXPECT_EQ(library.Read("KILLED.FIL"), "D:\\ONE\\GAME12.ZIP\r\n");
  EXPECT_EQ(m.console.grid().cursorRow(), 21);
  EXPECT_EQ(m.console.grid().cursorColumn(), 1);
}

}  // namespace
}  // namespace zemp
