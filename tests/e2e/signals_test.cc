// Every way out of a run (the end, Q, Ctrl-C, a failure, a signal, a closed
// terminal) leaves the terminal as it was found and deletes nothing more;
// SIGWINCH redraws the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "zemp_pane.h"

namespace zemp::e2e {
namespace {

constexpr char kQuestion[] = "Erase A,B,AB, Q quits, J jumps, anything else continues";

// Row 18 once `typed` is typed after the question.
std::string Asked(const std::string& typed) { return std::string(kQuestion) + " " + typed; }

// One probable duplicate, D:\ONE\GAME12.ZIP (A) and D:\TWO\GAME12.ZIP (B),
// or two when `second` holds: D:\ONE\DOOM19S.ZIP and D:\TWO\DOOM19S.ZIP come
// first.
std::string MakePairs(Library& library, bool second = false) {
  library.AddFile("d/ONE/GAME12.ZIP", 1000, "1994-03-05");
  library.AddFile("d/TWO/GAME12.ZIP", 1000, "1995-01-01");
  library.WriteText("LIDX.DEF", Library::Lines({"D:\\ONE\\", "D:\\TWO\\"}));
  std::vector<std::string> lines = {"GAME12.ZIP  1", "GAME12.ZIP  2"};
  if (second) {
    library.AddFile("d/ONE/DOOM19S.ZIP", 2000);
    library.AddFile("d/TWO/DOOM19S.ZIP", 2000);
    lines.insert(lines.begin(), {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  }
  library.WriteText("FIDX.DEF", Library::Lines(lines));
  return "--drive D=" + library.Path("d");
}

struct StopCase {
  const char* name;
  const char* arguments;  // more arguments, after the drive mapping
  const char* typed;      // typed at the question
  const char* key;        // then this key, if any
  int signal;             // or this signal sent to zemp
  int status;
  bool aDeleted;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class WayOut : public testing::TestWithParam<StopCase> {};

TEST_P(WayOut, RestoresTheTerminalAndDeletesNothingMore) {
  const StopCase& c = GetParam();
  Library library;
  ZempPane zemp(library.root(), MakePairs(library) + " " + c.arguments);
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, kQuestion)) << zemp.tmux().Row(18);
  if (*c.typed) {
    zemp.tmux().Type(c.typed);
    ASSERT_TRUE(zemp.tmux().WaitForRow(18, Asked(c.typed)));
  }
  if (*c.key) zemp.tmux().Key(c.key);
  if (c.signal) {
    ASSERT_TRUE(zemp.Signal(c.signal));
  }
  ASSERT_EQ(zemp.tmux().WaitForExit(), c.status);
  EXPECT_NE(zemp.SttyBefore(), "");
  EXPECT_EQ(zemp.SttyAfter(), zemp.SttyBefore());
  EXPECT_EQ(library.Exists("d/ONE/GAME12.ZIP"), !c.aDeleted);
  EXPECT_TRUE(library.Exists("d/TWO/GAME12.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

const StopCase kStops[] = {
    {"TheEnd", "", "", "Enter", 0, 0, false},
    {"Q", "", "q", "Enter", 0, 0, false},
    {"CtrlC", "", "a", "C-c", 0, 130, false},
    {"SIGTERM", "", "a", "", SIGTERM, 128 + SIGTERM, false},
    {"SIGHUP", "", "a", "", SIGHUP, 128 + SIGHUP, false},
    {"SIGQUIT", "", "a", "", SIGQUIT, 128 + SIGQUIT, false},
    // Every other signal whose default would end the program ends it as
    // SIGTERM does.
    {"SIGUSR1", "", "a", "", SIGUSR1, 128 + SIGUSR1, false},
    {"SIGALRM", "", "a", "", SIGALRM, 128 + SIGALRM, false},
    {"SIGXCPU", "", "a", "", SIGXCPU, 128 + SIGXCPU, false},
    {"SIGRTMIN3", "", "a", "", SIGRTMIN + 3, 128 + SIGRTMIN + 3, false},
};
INSTANTIATE_TEST_SUITE_P(Signals, WayOut, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Signals, CtrlCAtAQuestionWritesBreakAfterTheEntry) {
  Library library;
  ZempPane zemp(library.root(), "--quiet " + MakePairs(library));
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, kQuestion));
  zemp.tmux().Type("ab");
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, Asked("ab")));
  zemp.tmux().Key("C-c");
  ASSERT_EQ(zemp.tmux().WaitForExit(), 130);
  EXPECT_EQ(zemp.tmux().Row(18), Asked("ab*Break*"));
  EXPECT_EQ(zemp.tmux().Cursor(), std::make_pair(19, 1));
}

// A stop that comes from the keyboard (`key`) or as a signal sent to zemp.
struct StopWay {
  const char* what;
  const char* key;
  int signal;
  int status;
};
void PrintTo(const StopWay& c, std::ostream* out) { *out << c.what; }

const StopWay kCtrlC = {"Ctrl-C", "C-c", 0, 130};
const StopWay kSigterm = {"SIGTERM", "", SIGTERM, 128 + SIGTERM};

// Sends the stop; false when the signal could not be sent.
bool Send(ZempPane& zemp, const StopWay& c) {
  if (*c.key) zemp.tmux().Key(c.key);
  return c.signal == 0 || zemp.Signal(c.signal);
}

class LongScanStop : public testing::TestWithParam<StopWay> {};

TEST_P(LongScanStop, EndsTheScanAndRestoresTheTerminal) {
  const StopWay& c = GetParam();
  Library library;
  library.WriteText("LIDX.DEF", "");
  EndlessFileIndex index(library);
  ZempPane zemp(library.root(), "--quiet", index.Setup());
  ASSERT_TRUE(zemp.tmux().WaitForText("NOFILE.ZIP"));
  ASSERT_TRUE(Send(zemp, c));
  ASSERT_EQ(zemp.tmux().WaitForExit(), c.status);
  EXPECT_TRUE(zemp.tmux().WaitForText(c.signal ? "NOFILE.ZIP" : "*Break*"));
  EXPECT_EQ(zemp.SttyAfter(), zemp.SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, LongScanStop, testing::Values(kCtrlC, kSigterm));

// FIDX.DEF as a FIFO that this test holds open and writes `lines` to: once
// zemp has taken them, it waits for more that never come.
class StalledFileIndex {
 public:
  explicit StalledFileIndex(Library& library, std::string_view lines = "NOFILE.ZIP  1\r\n") {
    EXPECT_EQ(mkfifo(library.Path("FIDX.DEF").c_str(), 0600), 0);
    fd_ = open(library.Path("FIDX.DEF").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(write(fd_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  ~StalledFileIndex() { close(fd_); }

  // True once zemp has read everything written.
  bool WaitUntilTaken() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unread = -1;
    while (ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return unread == 0;
  }

 private:
  int fd_;
};

class StalledIndexStop : public testing::TestWithParam<StopWay> {};

TEST_P(StalledIndexStop, EndsTheWaitOnAStalledFileIndex) {
  const StopWay& c = GetParam();
  Library library;
  library.WriteText("LIDX.DEF", "");
  StalledFileIndex index(library);
  ZempPane zemp(library.root(), "--quiet");
  ASSERT_TRUE(index.WaitUntilTaken());
  ASSERT_TRUE(Send(zemp, c));
  ASSERT_EQ(zemp.tmux().WaitForExit(), c.status);
  EXPECT_EQ(zemp.tmux().Row(1).rfind("ZEMP v. 1.0", 0), 0u) << "no orderly end";
  EXPECT_EQ(zemp.tmux().Row(21), c.signal ? "" : "*Break*");
  EXPECT_EQ(zemp.SttyAfter(), zemp.SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledIndexStop,
                         testing::Values(kCtrlC, kSigterm,
                                         StopWay{"SIGUSR2", "", SIGUSR2, 128 + SIGUSR2}));

// The title is on the terminal before the first read of the index, so that
// a run whose index is slow to come is not a blank terminal meanwhile.
TEST(Signals, TheTitleIsShownWhileTheFirstReadOfTheIndexWaits) {
  Library library;
  library.WriteText("LIDX.DEF", "");
  StalledFileIndex index(library, "");
  ZempPane zemp(library.root(), "--quiet");
  EXPECT_TRUE(zemp.tmux().WaitForRow(1, "ZEMP v. 1.0")) << "a blank terminal";
  ASSERT_TRUE(zemp.Signal(SIGTERM));
  ASSERT_EQ(zemp.tmux().WaitForExit(), 128 + SIGTERM);
}

TEST(Signals, SigtermEndsAWaitOnAStalledFileIndexWithoutATerminal) {
  Library library;
  library.WriteText("LIDX.DEF", "");
  StalledFileIndex index(library);
  int status = -1;
  std::thread run([&] {
    int raw = std::system(("cd '" + library.root() + "' && { " + ZempCommand() +
                           " </dev/null >out 2>err & echo $! >pid; wait $!; }")
                              .c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  });
  EXPECT_TRUE(index.WaitUntilTaken());
  std::string pid;
  for (int i = 0; i < 500 && (pid = library.ReadText("pid")).find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(std::stoi(pid), SIGTERM);
  run.join();
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(library.ReadText("out").rfind("ZEMP v. 1.0", 0), 0u) << "no orderly end";
}

TEST(Signals, ClosingTheTerminalEndsTheRunAndKeepsTheLog) {
  Library library;
  ZempPane zemp(library.root(), MakePairs(library, /*second=*/true));
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, kQuestion));
  zemp.tmux().Type("a");
  zemp.tmux().Key("Enter");
  ASSERT_TRUE(zemp.tmux().WaitForText("Probable Duplicate Files of GAME12.ZIP"));
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, kQuestion));
  zemp.tmux().Type("ab");
  ASSERT_TRUE(zemp.tmux().WaitForRow(18, Asked("ab")));
  zemp.tmux().Tmux("kill-pane");
  EXPECT_EQ(zemp.tmux().WaitForExit(), 128 + SIGHUP);
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "D:\\ONE\\DOOM19S.ZIP\r\n");
  EXPECT_FALSE(library.Exists("d/ONE/DOOM19S.ZIP"));
  for (const char* kept : {"d/TWO/DOOM19S.ZIP", "d/ONE/GAME12.ZIP", "d/TWO/GAME12.ZIP"}) {
    EXPECT_TRUE(library.Exists(kept)) << kept;
  }
}

// The summary comes once the terminal is restored, and tells what was
// deleted before the stop.
class StopSummary : public testing::TestWithParam<StopWay> {};

TEST_P(StopSummary, StillTellsWhatWasDeleted) {
  const StopWay& c = GetParam();
  Library library;
  ZempPane zemp(library.root(), MakePairs(library, /*second=*/true) + " 2>err");
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  tmux.Type("a");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Probable Duplicate Files of GAME12.ZIP"));
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  ASSERT_TRUE(Send(zemp, c));
  ASSERT_EQ(tmux.WaitForExit(), c.status);
  EXPECT_EQ(zemp.SttyAfter(), zemp.SttyBefore());
  EXPECT_EQ(library.ReadText("err"),
            "zemp: 4 lines read, 4 files found, 0 missing\n"
            "zemp: pairs: 2 duplicates, 0 older versions\n"
            "zemp: 1 file deleted (2000 bytes freed), 0 deletions refused or failed\n"
            "zemp: kill log KILLED.FIL (" + library.Path("KILLED.FIL") + ")\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSummary, testing::Values(kCtrlC, kSigterm));

// Polls until the pane shows `screen` again.
bool WaitForScreen(TmuxSession& tmux, const std::vector<std::string>& screen) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (tmux.Screen() != screen) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Signals, SigwinchRedrawsTheScreen) {
  Library library;
  ZempPane zemp(library.root(), MakePairs(library));
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
  const std::vector<std::string> screen = tmux.Screen();
  const std::pair<int, int> cursor = tmux.Cursor();

  // Something else writes over the terminal; SIGWINCH brings the screen back.
  std::string tty = tmux.Tmux("display -p '#{pane_tty}'");
  tty.erase(tty.find_last_not_of('\n') + 1);
  std::ofstream(tty) << "\x1b[2J\x1b[HGARBAGE";
  ASSERT_TRUE(tmux.WaitForText("GARBAGE"));
  ASSERT_TRUE(zemp.Signal(SIGWINCH));
  EXPECT_TRUE(WaitForScreen(tmux, screen));
  EXPECT_EQ(tmux.Cursor(), cursor);

  // A real resize, away and back.
  tmux.Tmux("resize-window -x 100 -y 30");
  tmux.Tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(WaitForScreen(tmux, screen));

  tmux.Key("Enter");
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace zemp::e2e
