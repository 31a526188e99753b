/*
 * Tests the parsing of the host's arguments: which words are taken as host flags, what they set,
 * which words go on as the DOS command tail, and which command lines are refused. Each parsing
 * test hands a vector of words to ParseHostOptions with fresh HostOptions, then looks at the
 * fields or at the error. Two tables drive parameterized tests, one of refusals with their exact
 * messages and one of accepted DOS words. The thread default is tested apart, by narrowing the CPU
 * affinity of the running thread.
 */
#include "run/host_options.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <ostream>
#include <string>
#include <vector>

namespace zemp {
namespace {

TEST(HostOptions, TheDefaultThreadsAreTheCpusTheProcessMayUseAtMostEight) {
  cpu_set_t all;
  // Kept whole until the end of the test, because the mask set in the loop outlasts the test and
  // later ones would run on fewer CPUs.
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  // The numbers of the allowed CPUs may have gaps, so the masks below are built from those found
  // here and not from 0 upwards.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  // 1 and 2 lie below the cap and come back as they are; 9 is the first count above it and must
  // give 8. A machine with too few CPUs skips the case.
  for (size_t allowed : {size_t{1}, size_t{2}, size_t{9}}) {
    if (allowed > cpus.size()) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(HostOptions::DefaultThreads(), std::min<size_t>(allowed, 8)) << allowed;
    // The member's initializer calls DefaultThreads() for each new object, so the narrowed mask
    // shows here too.
    EXPECT_EQ(HostOptions().threads, HostOptions::DefaultThreads()) << allowed;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(HostOptions, SplitsHostFlagsFromTheCommandTail) {
  HostOptions options;
  std::string error;
  // The value may be the next word or follow "="; only the first "=" is cut off, so
  // "--drive=E=/mnt" leaves "E=/mnt". "my.cfg" ends the host flags, and "-drive" passes because a
  // single dash is refused only in the first DOS word.
  ASSERT_TRUE(ParseHostOptions({"--drive", "d=/srv/lib", "--threads", "3", "--drive=E=/mnt",
                                "--quiet", "my.cfg", "-drive", "/LIDX=A"},
                               options, error));
  EXPECT_EQ(options.commandTail, "my.cfg -drive /LIDX=A");
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.threads, 3u);
  ASSERT_NE(options.drives.Folder('D'), nullptr);
  EXPECT_EQ(*options.drives.Folder('d'), "/srv/lib");
  EXPECT_EQ(*options.drives.Folder('E'), "/mnt");
  // C is not mapped above, yet has the root as its folder; F, equally unmapped, has none.
  EXPECT_EQ(*options.drives.Folder('C'), "/");
  EXPECT_EQ(options.drives.Folder('F'), nullptr);

  HostOptions dashed;
  // The lone "--" is dropped from the tail and lifts the check that would refuse "--weird.cfg" as
  // an unknown option.
  ASSERT_TRUE(ParseHostOptions({"--", "--weird.cfg"}, dashed, error));
  EXPECT_EQ(dashed.commandTail, "--weird.cfg");
  EXPECT_EQ(dashed.threads, HostOptions::DefaultThreads());

  HostOptions single;
  ASSERT_TRUE(ParseHostOptions({"--threads=0"}, single, error));
  EXPECT_EQ(single.threads, 0u);
}

// Begins with a blank because the late flag is put in front. Like the other message strings, it
// must be defined above kRefused, which copies it during initialization in the order of
// definition.
const std::string kLate =
    " stands after the DOS command line began; host flags come first, as in "
    "zemp --drive D=/srv /FIDX=FIDX.DEF";
const std::string kThreads = "--threads needs a whole number from 0 to 64";

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

struct RefusedCase {
  std::vector<std::string> arguments;
  std::string error;
};
// GoogleTest finds this by the parameter's type and shows the command line instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << Joined(c.arguments) << '"'; }

class RefusedOptionsTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptionsTest, RefusesUnknownFlagsMalformedDrivesAndFlagsWrittenTooLate) {
  const RefusedCase& c = GetParam();
  HostOptions options;
  std::string error;
  EXPECT_FALSE(ParseHostOptions(c.arguments, options, error)) << c.error;
  EXPECT_EQ(error, c.error);
}

const std::string kRestoreTakes = "; it takes --drive, --move-to and KILLLOG";

// "-1" fails because from_chars reads no minus sign into an unsigned, "2x" because it stops before
// the end, and 65 is one above the limit. The check for --restore runs after all host flags are
// read, so the order does not matter; with several unwanted flags the message names the first,
// here --compare before --threads.
const RefusedCase kRefused[] = {
    {{"--frobnicate"}, "unknown option --frobnicate"},
    {{"--drive"}, "--drive needs a mapping X=DIR"},
    {{"--drive", "DD=/x"}, "malformed drive mapping 'DD=/x': expected X=DIR"},
    {{"--drive", "1=/x"}, "malformed drive mapping '1=/x': expected X=DIR"},
    {{"--drive=C"}, "malformed drive mapping 'C': expected X=DIR"},
    {{"--drive", "C="}, "malformed drive mapping 'C=': expected X=DIR"},
    {{"--drive", "D=/a", "--drive=d=/b"}, "drive D: is mapped twice, to /a and to /b"},
    {{"-x"}, "unknown option -x"},
    {{"-"}, "unknown option -"},
    {{"--drive", "D=/a", "-help"}, "unknown option -help"},
    {{"/FIDX=FIDX.DEF", "--drive", "D=/srv"}, "--drive" + kLate},
    {{"MY.CFG", "/SHARING", "--quiet"}, "--quiet" + kLate},
    {{"--threads"}, kThreads},
    {{"--threads", "x"}, kThreads},
    {{"--threads=-1"}, kThreads},
    {{"--threads=65"}, kThreads},
    {{"--threads", "2x"}, kThreads},
    {{"--threads="}, kThreads},
    // Flags that --restore has no use for, before it or after it.
    {{"--restore", "--report", "run.jsonl"}, "--restore takes no --report" + kRestoreTakes},
    {{"--protect=D:\\M", "--restore"}, "--restore takes no --protect" + kRestoreTakes},
    {{"--restore", "--compare", "--threads=0"}, "--restore takes no --compare" + kRestoreTakes},
    {{"--threads", "8", "--restore"}, "--restore takes no --threads" + kRestoreTakes},
    {{"--restore", "--quiet"}, "--restore takes no --quiet" + kRestoreTakes},
};
INSTANTIATE_TEST_SUITE_P(HostOptions, RefusedOptionsTest, testing::ValuesIn(kRefused));

// An accepted command line; the word that asks for help stays in commandTail as well.
struct TakenCase {
  std::vector<std::string> arguments;
  bool help;
  std::string commandTail;
};
void PrintTo(const TakenCase& c, std::ostream* out) { *out << '"' << Joined(c.arguments) << '"'; }

class TakenOptionsTest : public testing::TestWithParam<TakenCase> {};

TEST_P(TakenOptionsTest, TakesTheHelpTheDosWayAndTheSameDriveTwiceWhenItIsTheSameFolder) {
  const TakenCase& c = GetParam();
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions(c.arguments, options, error)) << c.arguments[0] << error;
  EXPECT_EQ(options.help, c.help) << c.arguments[0];
  EXPECT_EQ(options.commandTail, c.commandTail);
}

// "-h" asks for help only as the first DOS word and not after "--". Mapping D to "/srv" and then
// "/srv/" is no conflict, as both name one folder.
INSTANTIATE_TEST_SUITE_P(
    HostOptions, TakenOptionsTest,
    testing::Values(TakenCase{{"/?"}, true, "/?"}, TakenCase{{"-h"}, true, "-h"},
                    TakenCase{{"MY.CFG", "/?"}, true, "MY.CFG /?"},
                    TakenCase{{"MY.CFG", "-h"}, false, "MY.CFG -h"},
                    TakenCase{{"--", "-h"}, false, "-h"},
                    TakenCase{{"--", "-weird.cfg", "--x"}, false, "-weird.cfg --x"},
                    TakenCase{{"--drive", "D=/srv", "--drive", "d=/srv/", "--quiet"}, false, ""}));

}  // namespace
}  // namespace zemp

namespace zemp {
namespace {

TEST(HostOptions, TakeTheFlagsOfTheExtras) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({"--compare", "--move-to", "/srv/trash", "--report=run.jsonl",
                                "--protect", "D:\\MASTER\\", "--protect=e:\\keep", "KILLED.FIL"},
                               options, error))
      << error;
  EXPECT_TRUE(options.compare);
  EXPECT_FALSE(options.restore);
  EXPECT_EQ(options.moveTo, "/srv/trash");
  EXPECT_EQ(options.report, "run.jsonl");
  // The folders keep their order and spelling: neither the closing backslash nor the lower-case
  // drive letter is changed at this stage.
  EXPECT_EQ(options.protectedFolders, (std::vector<std::string>{"D:\\MASTER\\", "e:\\keep"}));
  EXPECT_EQ(options.commandTail, "KILLED.FIL");

  HostOptions restore;
  // --drive and --move-to are the flags that --restore accepts beside it; the log's name travels
  // as the command tail.
  ASSERT_TRUE(ParseHostOptions({"--drive", "D=/srv", "--restore", "--move-to=/srv/trash",
                                "KILLED.FIL"},
                               restore, error))
      << error;
  EXPECT_TRUE(restore.restore);
  EXPECT_EQ(restore.moveTo, "/srv/trash");
  EXPECT_EQ(restore.commandTail, "KILLED.FIL");

  HostOptions none;
  ASSERT_TRUE(ParseHostOptions({"/LIDX=A"}, none, error));
  EXPECT_FALSE(none.compare || none.restore);
  EXPECT_TRUE(none.moveTo.empty() && none.report.empty() && none.protectedFolders.empty());
}

class RefusedExtrasTest : public testing::TestWithParam<std::vector<std::string>> {};

// Only the refusal is checked here, not the wording of the message.
TEST_P(RefusedExtrasTest, RefusesAFlagOfTheExtrasWrittenWrong) {
  const std::vector<std::string>& arguments = GetParam();
  HostOptions refused;
  std::string error;
  EXPECT_FALSE(ParseHostOptions(arguments, refused, error)) << arguments[0];
}

// An empty value counts as missing, whether after "=" or as a word of its own. "--compare=yes"
// fails because that flag is matched as a whole word, and "--move-tofu" because a longer word must
// have "=" right after the flag's name.
INSTANTIATE_TEST_SUITE_P(HostOptions, RefusedExtrasTest,
                         testing::Values(std::vector<std::string>{"--move-to"},
                                         std::vector<std::string>{"--report="},
                                         std::vector<std::string>{"--protect", ""},
                                         std::vector<std::string>{"--compare=yes"},
                                         std::vector<std::string>{"--move-tofu"}));

}  // namespace
}  // namespace zemp
