#include "review/answer.h"

#include <gtest/gtest.h>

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
    window.previous.fullPath = "D:\\ONE\\GAME12.ZIP";
    window.current.fullPath = "D:\\TWO\\GAME13.ZIP";
    std::string reason;
    killLog = fileSystem->OpenAppendFile("D:\\KILLED.FIL", reason);
  }

  void Apply(std::string answer, Deletability deletability = {true, true}) {
    ApplyAnswer(answer, window, deletability, *fileSystem, *killLog, m.console, jumpText);
    EXPECT_EQ(answer, "");
  }

  TempFolder library;
  std::unique_ptr<FileSystem> fileSystem;
  std::unique_ptr<AppendFile> killLog;
  RecordWindow window;
  MemoryConsole m;
  std::string jumpText;
};

class AnswerTest : public ::testing::Test, public PairOnDisk {};

struct AnswerCase {
  std::string answer;
  std::string row19;
  std::string row20;
  bool aKilled;
  bool bKilled;
  std::string killLog;
};

TEST(Answer, CarriesOutEachLetterInTheOrderTyped) {
  const std::string a = "D:\\ONE\\GAME12.ZIP\r\n";
  const std::string b = "D:\\TWO\\GAME13.ZIP\r\n";
  const AnswerCase cases[] = {
      {"A", "A. killed", "", true, false, a},
      {"B", "", "B. killed", false, true, b},
      {"AB", "A. killed", "B. killed", true, true, a + b},
      {"BA", "A. killed", "B. killed", true, true, b + a},
      {"AA", "neither killed A.", "", false, false, a},
      {"", "neither killed", "", false, false, ""},
      {"X C", "neither killed", "", false, false, ""},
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
  }
}

TEST_F(AnswerTest, AFailedDeletionIsReportedAndNotLogged) {
  window.previous.fullPath = "D:\\ONE\\MISSING.ZIP";
  Apply("AB");
  EXPECT_EQ(m.Row(19), "Unable to kill A.");
  EXPECT_EQ(m.Row(20), "B. killed");
  EXPECT_FALSE(window.aKilled);
  EXPECT_TRUE(window.bKilled);
  EXPECT_EQ(library.Read("KILLED.FIL"), "D:\\TWO\\GAME13.ZIP\r\n");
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
