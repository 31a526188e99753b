// Index files that are huge, broken or noise, fed to the real binary: no
// crash, memory bounded, and the scan goes on past the damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {
namespace {

constexpr char kPairHeadline[] = "Probable Duplicate Files of GAME12.ZIP";
constexpr char kPairLine1[] = "GAME12.ZIP  1\r\n";
constexpr char kPairLine2[] = "GAME12.ZIP  2\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Areas 1 and 2 on drive D:, each with GAME12.ZIP of the same size: the
// pair that a scan which got past the damage finds.
std::string MakePair(Library& library) {
  library.AddFile("d/ONE/GAME12.ZIP", 1000);
  library.AddFile("d/TWO/GAME12.ZIP", 1000);
  library.WriteText("LIDX.DEF", Library::Lines({"D:\\ONE\\", "D:\\TWO\\"}));
  return "--drive D=" + library.Path("d");
}

// The most memory any child of this test has held, in kilobytes.
long PeakChildKilobytes() {
  rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// Runs zemp in plain mode in `folder` while `generator` (shell commands)
// writes the file index into the FIFO FIDX.DEF. The generator has a
// process group of its own, which is ended with the run.
PlainRun RunFedByGenerator(Library& library, const std::string& generator,
                           const std::string& arguments, const std::string& input) {
  library.WriteText("in", input);
  std::string command = "cd '" + library.root() + "' && mkfifo FIDX.DEF && { setsid sh -c '" +
                        generator + "' 1<>FIDX.DEF & g=$!; " +
                        UnderTimeLimit(ZempCommand()) + " " + arguments +
                        " <in >out 2>err; s=$?; kill -TERM -- -$g 2>/dev/null; exit $s; }";
  int raw = std::system(command.c_str());
  PlainRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = library.ReadText("out");
  run.err = library.ReadText("err");
  return run;
}

TEST(BrokenInput, ABillionBytesWithoutALineEndAreReadInBoundedMemory) {
  Library library;
  std::string drives = MakePair(library);
  auto start = std::chrono::steady_clock::now();
  PlainRun run =
      RunFedByGenerator(library,
                        std::string("printf \"") + "GAME12.ZIP  1\\r\\n" +
                            "\"; head -c 1000000000 /dev/zero | tr \"\\000\" A; printf \"\\r\\n" +
                            "GAME12.ZIP  2\\r\\n\"",
                        drives, "q\n");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, kPairHeadline)) << "the scan did not go on past the long line";
  EXPECT_LT(PeakChildKilobytes(), 64 * 1024) << "the long line was held in memory";
  EXPECT_LT(seconds, 20);
}

struct CutLineCase {
  const char* what;
  std::function<std::string()> fileIndex;  // made when the case runs
  bool gamePairShown;
};

class CutLineTest : public testing::TestWithParam<CutLineCase> {};

TEST_P(CutLineTest, HugeLinesAndZeroBytesAreCutByTheRules) {
  const CutLineCase& c = GetParam();
  Library library;
  std::string drives = MakePair(library);
  library.AddFile("d/ONE/DOOM19S.ZIP", 2000);
  library.AddFile("d/TWO/DOOM19S.ZIP", 2000);
  library.WriteText("FIDX.DEF", c.fileIndex());
  PlainRun run = RunPlain(library.root(), drives, "\n\n");
  EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
  EXPECT_EQ(Contains(run.out, kPairHeadline), c.gamePairShown) << c.what;
  EXPECT_TRUE(Contains(run.out, "Probable Duplicate Files of DOOM19S.ZIP"))
      << c.what << ": the scan did not go on";
}

constexpr char kDoomPair[] = "DOOM19S.ZIP 1\r\nDOOM19S.ZIP 2\r\n";

INSTANTIATE_TEST_SUITE_P(
    BrokenInput, CutLineTest,
    testing::Values(
        // A line keeps 32,767 characters and the rest of it is dropped, so
        // the name at its end is never read.
        CutLineCase{"ALineOf10MB",
                    [] {
                      return kPairLine1 + std::string(10'000'000, 'X') + kPairLine2 + kDoomPair;
                    },
                    false},
        CutLineCase{"ZeroBytesInALine",
                    [] {
                      std::string zeroed = kPairLine2;  // zero bytes are dropped from a line
                      zeroed.insert(4, 2, '\0');
                      zeroed.insert(0, 1, '\0');
                      return kPairLine1 + zeroed + kDoomPair;
                    },
                    true},
        CutLineCase{"AMegabyteOfZeroBytes",
                    [] {
                      return kPairLine1 + std::string(1'000'000, '\0') + "\r\n" + kPairLine2 +
                             kDoomPair;
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(BrokenInput, ASparseBillionZeroBytesArePassedOver) {
  Library library;
  std::string drives = MakePair(library);
  library.WriteText("FIDX.DEF", kPairLine1);
  int fd = open(library.Path("FIDX.DEF").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string rest = std::string("\r\n") + kPairLine2;
  ASSERT_EQ(pwrite(fd, rest.data(), rest.size(), 1'000'000'000), ssize_t(rest.size()));
  close(fd);
  PlainRun run = RunPlain(library.root(), drives, "q\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, kPairHeadline));
}

// `size` bytes of noise from a seeded generator, never a Ctrl-Z (which
// would end the file at once).
std::string Noise(uint32_t seed, size_t size) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFF);
    if (byte == 26) byte = 'Z';
  }
  return bytes;
}

TEST(BrokenInput, NoiseInEveryInputFileEndsTheRunInOrder) {
  Library library;
  std::string drives = MakePair(library);
  library.WriteText("LIDX.DEF", Noise(1, 100'000));
  library.WriteText("FIDX.DEF", Noise(2, 5'000'000));
  library.WriteText("ZEMP.CFG", Noise(3, 10'000));
  PlainRun run = RunPlain(library.root(), "--quiet " + drives, std::string(1000, '\n'));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(library.Exists("d/ONE/GAME12.ZIP"));
  EXPECT_TRUE(library.Exists("d/TWO/GAME12.ZIP"));
}

TEST(BrokenInput, AFailureQuotingAnIndexLineSendsNoControlToTheTerminal) {
  Library library;
  std::string drives = MakePair(library);
  // C0, raw C1 (CSI as 9Bh) and UTF-8 C1 (CSI as C2 9B) controls.
  library.WriteText("FIDX.DEF", Library::Lines({"GAME12.ZIP  99999\x1b[2J\x1b]0;owned\a"
                                                "\x9b" "2J\xc2\x9b" "2J"}));
  PlainRun run = RunPlain(library.root(), "--quiet " + drives);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "zemp: Area number out of range in FIDX.DEF line 1: GAME12.ZIP  "
            "99999?[2J?]0;owned??2J?2J\n");
  for (char control : {'\x1b', '\x9b'}) {
    EXPECT_EQ(run.out.find(control), std::string::npos) << int(control);
  }

  // In a terminal, the screen and the message stay as written.
  TmuxSession tmux(library.root(), ZempInTerminal(drives));
  ASSERT_EQ(tmux.WaitForExit(), 1);
  EXPECT_TRUE(tmux.WaitForText("zemp: Area number out of range in FIDX.DEF line 1"));
  EXPECT_EQ(tmux.Row(1).rfind("ZEMP v. 1.0", 0), 0u) << "the screen was cleared";
}

}  // namespace
}  // namespace zemp::e2e
