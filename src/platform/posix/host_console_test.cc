#include "platform/posix/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "console/plain_screen.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

// Everything that is waiting to be read from `fd`, which must not block.
std::string Drain(int fd) {
  std::string text;
  char bytes[4096];
  ssize_t got;
  while ((got = read(fd, bytes, sizeof bytes)) > 0) text.append(bytes, got);
  return text;
}

// Forgets, when a test ends, the stop that it signalled, so that no later
// test of this program starts with a stop pending.
struct StopForgotten {
  ~StopForgotten() { ClearStopSignal(); }
};

struct Pipe {
  Pipe() {
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void Write(std::string_view text) {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  void CloseWriter() {
    close(fds[1]);
    fds[1] = -1;
  }
  int fds[2];
};

TEST(HostConsole, WithoutATerminalReadsLinesAndPrintsThePresentedScreens) {
  Pipe input, output;
  input.Write("AB\r\nC\nD");
  input.CloseWriter();
  std::string error;
  auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());

  const std::string aboveTheQuestion(17, '\n');
  console.PlaceCursor(18, 1);
  EXPECT_EQ(console.AskLine("Q? "), "AB");
  // The rows above the question go out at once, so that a report that
  // cannot be written ends the run before the answer is carried out; the
  // rest follows with the outcome.
  EXPECT_EQ(Drain(output.fds[0]), aboveTheQuestion);
  console.PutText("done", 19, 1);
  console.Present();
  EXPECT_EQ(Drain(output.fds[0]), "Q? AB\ndone\n\n");
  EXPECT_EQ(console.AskLine("Q? "), "C") << "CR LF ends one line";
  EXPECT_EQ(console.AskLine("Q? "), "D") << "the end of input ends the last line";
  EXPECT_EQ(console.AskLine("Q? "), "") << "after the end, every line is empty";
  console.Finish();
  EXPECT_EQ(Drain(output.fds[0]), aboveTheQuestion + "Q? AB\nQ? C\nQ? D\nQ?\n\n");
}

// The rows that go out at once are those above the row the line was asked
// on, wherever the screen asks it.
TEST(HostConsole, WithoutATerminalTheRowsAboveTheAskedLineGoOutAtOnce) {
  for (int row : {18, 10, 2}) {
    Pipe input, output;
    input.Write("X\n");
    input.CloseWriter();
    std::string error;
    auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
    ASSERT_TRUE(host) << error;
    Console console(host->display(), host->keyboard());
    console.PutText("ZEMP", 1, 1);
    console.PlaceCursor(row, 1);
    EXPECT_EQ(console.AskLine("Q? "), "X");
    EXPECT_EQ(Drain(output.fds[0]), "ZEMP" + std::string(static_cast<size_t>(row - 1), '\n'))
        << "asked on row " << row;
    console.Present();
    EXPECT_EQ(Drain(output.fds[0]), "Q? X\n\n") << "asked on row " << row;
  }
}

// The last screen is printed at the end only when it holds something the
// report has not shown: the plain report of five pairs is five screens, not
// six, but a message, a Break or a pair left unreported still goes out.
struct LastScreenCase {
  const char* what;
  bool presented;          // the screen was presented as a pair's report
  const char* row1;        // then written on row 1, if anything
  const char* row21;       // then written on row 21, if anything
  const char* printed;     // by Finish
};
void PrintTo(const LastScreenCase& c, std::ostream* out) { *out << c.what; }

const LastScreenCase kLastScreens[] = {
    {"the report's own screen", true, nullptr, nullptr, ""},
    {"only the read count moved on", true, "ZEMP v. 1.0  2000", nullptr, ""},
    {"a message below it", true, nullptr, "Cannot read file", "ZEMP v. 1.0\n\n\nPAIR\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nCannot read file\n\n"},
    {"never reported", false, nullptr, nullptr, "ZEMP v. 1.0\n\n\nPAIR\n\n"},
};

class LastScreenTest : public testing::TestWithParam<LastScreenCase> {};

TEST_P(LastScreenTest, IsPrintedOnlyWhenItHoldsSomethingNew) {
  const LastScreenCase& c = GetParam();
  Pipe input, output;
  input.CloseWriter();
  std::string error;
  auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  console.PutText("ZEMP v. 1.0", 1, 1);
  console.PutText("PAIR", 4, 1);
  if (c.presented) console.Present();
  Drain(output.fds[0]);
  if (c.row1 != nullptr) console.PutText(c.row1, 1, 1);
  if (c.row21 != nullptr) console.PutText(c.row21, 21, 1);
  console.Finish();
  EXPECT_EQ(Drain(output.fds[0]), c.printed);
}

INSTANTIATE_TEST_SUITE_P(HostConsole, LastScreenTest, testing::ValuesIn(kLastScreens));

// An output that another program made non-blocking says "try again" when
// it is full: the console waits for it rather than lose the screen.
TEST(HostConsole, ANonBlockingOutputThatIsFullLosesNoScreen) {
  Pipe input, output;
  input.CloseWriter();
  ASSERT_GT(fcntl(output.fds[1], F_SETPIPE_SZ, 4096), 0);
  fcntl(output.fds[1], F_SETFL, O_NONBLOCK);
  std::string error;
  auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  for (int row = 1; row <= 24; ++row) console.PutText(std::string(79, 'x'), row, 1);
  std::string screen = PlainScreenText(console.grid());

  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the pipe fill up
    pollfd readable = {output.fds[0], POLLIN, 0};
    while (received.size() < 10 * screen.size() && poll(&readable, 1, 5000) > 0) {
      received += Drain(output.fds[0]);
    }
  });
  for (int i = 0; i < 10; ++i) console.Present();
  reader.join();
  EXPECT_EQ(received.size(), 10 * screen.size());
  EXPECT_EQ(console.OutputFailure(), "");
}

TEST(HostConsole, AStopSignalWakesAWaitingRead) {
  StopForgotten forgotten;
  Pipe input, output;  // input stays open and silent
  std::string error;
  auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(getpid(), SIGTERM);
  });
  try {
    console.AskLine("Q? ");
    ADD_FAILURE() << "the signal did not stop the run";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitStatus, 128 + SIGTERM);
  }
  sender.join();
}

TEST(HostConsole, AWriteThatWouldWaitNeverHoldsUpAStop) {
  StopForgotten forgotten;
  Pipe input, output;
  fcntl(output.fds[1], F_SETPIPE_SZ, 4096);
  fcntl(output.fds[1], F_SETFL, O_NONBLOCK);
  while (write(output.fds[1], "x", 1) == 1) {
  }
  fcntl(output.fds[1], F_SETFL, 0);  // full, and a write to it would wait
  std::string error;
  auto host = OpenHostConsole(input.fds[0], output.fds[1], error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  console.PutText("the last screen", 1, 1);
  NoteStopSignal(SIGTERM);  // came before the write began
  std::atomic<bool> finished = false, drained = false;
  std::thread reader([&] {  // reads only when the write still waits after 3 s
    for (int i = 0; i < 300 && !finished; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (finished) return;
    drained = true;
    Drain(output.fds[0]);
  });
  console.Finish();
  finished = true;
  EXPECT_FALSE(drained) << "the write waited for the reader";
  reader.join();
  EXPECT_EQ(console.OutputFailure(), "");
}

// A pseudo-terminal of a given size; the console runs on its slave side.
class Pty {
 public:
  Pty(int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  ~Pty() {
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  // The far end goes away, as when a terminal window is closed.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // Reads what the console wrote until `text` shows up, or for 5 seconds.
  bool WaitFor(std::string_view text) {
    pollfd fd = {master_, POLLIN, 0};
    while (seen_.find(text) == std::string::npos) {
      if (poll(&fd, 1, 5000) <= 0) return false;
      char bytes[4096];
      ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) return false;
      seen_.append(bytes, got);
    }
    return true;
  }
  void Type(std::string_view keys) { ASSERT_GT(write(master_, keys.data(), keys.size()), 0); }

  termios Mode() const {
    termios mode = {};
    tcgetattr(slave_, &mode);
    return mode;
  }
  int slave() const { return slave_; }

 private:
  int master_;
  int slave_;
  std::string seen_;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct TerminalSize {
  int columns, rows;
  bool opens;
};
void PrintTo(const TerminalSize& c, std::ostream* out) { *out << c.columns << "x" << c.rows; }

class TerminalSizeTest : public testing::TestWithParam<TerminalSize> {};

TEST_P(TerminalSizeTest, OpensOnlyOnAtLeast80By24) {
  const TerminalSize& c = GetParam();
  Pty pty(c.columns, c.rows);
  std::string error;
  auto host = OpenHostConsole(pty.slave(), pty.slave(), error);
  EXPECT_EQ(host != nullptr, c.opens);
  if (!c.opens) {
    EXPECT_NE(error.find("80 columns by 24 rows"), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(HostConsole, TerminalSizeTest,
                         testing::Values(TerminalSize{80, 24, true}, TerminalSize{79, 25, false},
                                         TerminalSize{100, 23, false}));

TEST(HostConsole, ATerminalIsRawOnlyWhileALineIsAsked) {
  Pty pty(80, 25);
  termios before = pty.Mode();
  std::string error;
  auto host = OpenHostConsole(pty.slave(), pty.slave(), error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());

  termios during = before;
  std::thread typist([&] {
    EXPECT_TRUE(pty.WaitFor("\x1b[18;1HQ? ") && pty.WaitFor("\x1b[18;4H"))
        << "the question is not drawn";
    during = pty.Mode();
    pty.Type("ab\x1b[D\x1bOPc\r");  // Left and F1 come between the letters
  });
  console.PlaceCursor(18, 1);
  EXPECT_EQ(console.AskLine("Q? "), "abc");
  typist.join();
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << "not raw while asking";
  EXPECT_TRUE(SameMode(pty.Mode(), before)) << "not restored after the line";
  EXPECT_TRUE(pty.WaitFor("\x1b[18;6Hc\x1b[18;7H\x1b[19;1H")) << "the entry is not drawn";
}

TEST(HostConsole, ATerminalThatHangsUpStopsTheRunAsSighupWould) {
  StopForgotten forgotten;
  Pty pty(80, 25);
  std::string error;
  auto host = OpenHostConsole(pty.slave(), pty.slave(), error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  std::thread closer([&] {
    EXPECT_TRUE(pty.WaitFor("Q? "));
    pty.HangUp();
  });
  try {
    console.AskLine("Q? ");
    ADD_FAILURE() << "the hangup did not stop the run";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitStatus, 128 + SIGHUP);
  }
  closer.join();
}

}  // namespace
}  // namespace zemp
