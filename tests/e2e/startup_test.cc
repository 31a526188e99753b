// Start-up and the orderly stops, seen on a real terminal and in plain mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {
namespace {

std::string InTerminal(const std::string& arguments) { return ZempInTerminal(arguments); }

// A missing index is a failure a script can tell from a clean run: status 1
// and the message on standard error too, which a terminal shows below the
// screen.
TEST(Startup, MissingLocationIndexIsReportedOverTheTitle) {
  Library library;
  library.WriteText("FIDX.DEF", "");
  TmuxSession tmux(library.root(), InTerminal(""));
  ASSERT_EQ(tmux.WaitForExit(), 1);
  EXPECT_EQ(tmux.Row(1), "Missing Location Index File LIDX.DEF");
  EXPECT_EQ(tmux.Row(2), "Aborting...");
  EXPECT_EQ(tmux.Row(3), "zemp: Missing Location Index File LIDX.DEF");
  EXPECT_EQ(tmux.Cursor(), std::make_pair(4, 1));
  EXPECT_FALSE(library.Exists("KILLED.FIL")) << "the kill log is not touched";
}

TEST(Startup, OnlyTheFirstMissingIndexIsReportedAndAnEmptyPathEndsTheLine) {
  Library library;
  PlainRun both = RunPlain(library.root(), "");
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "Missing Location Index File LIDX.DEF\nAborting...\n\n");
  EXPECT_EQ(both.err, "zemp: Missing Location Index File LIDX.DEF\n");

  library.WriteText("LIDX.DEF", "");
  PlainRun empty = RunPlain(library.root(), "/FIDX=");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "Missing File Index File\nAborting...\n\n");
  EXPECT_EQ(empty.err, "zemp: Missing File Index File\n");
  EXPECT_FALSE(library.Exists("KILLED.FIL"));
}

TEST(Startup, EmptyIndexesLeaveTheTitleAndCreateAnEmptyKillLog) {
  Library library;
  library.WriteText("LIDX.DEF", "");
  library.WriteText("FIDX.DEF", "");
  TmuxSession tmux(library.root(), InTerminal(""));
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(tmux.Row(1), "ZEMP v. 1.0");
  // The summary comes after the last screen, where zemp left the cursor.
  EXPECT_EQ(tmux.Row(21), "zemp: 0 lines read, 0 files found, 0 missing");
  EXPECT_EQ(tmux.Row(22), "zemp: pairs: 0 duplicates, 0 older versions");
  ASSERT_TRUE(library.Exists("KILLED.FIL"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

TEST(Startup, ConfigurationFileOverridesTheCommandLineThroughAMappedDrive) {
  Library library;
  library.WriteText("Lib/Idx/lidx.def", "");
  library.WriteText("Lib/Idx/Fidx.Def", "");
  library.WriteText("Lib/zemp/My.Cfg",
                    Library::Lines({"* the index lives on drive D:", "/lidx=d:\\IDX\\LIDX.DEF",
                                    "/FIDX=D:\\idx\\fidx.def /LOGDELTO=d:\\idx\\kill.log"}));
  PlainRun run = RunPlain(library.root(), "--drive d=" + library.Path("Lib") +
                                              " 'D:\\ZEMP\\MY.CFG' /LIDX=NOWHERE.DEF /LOGDELTO=X");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "ZEMP v. 1.0\n\n");
  EXPECT_TRUE(library.Exists("Lib/Idx/KILL.LOG")) << "a created file takes the name as written";
  EXPECT_FALSE(library.Exists("X"));
}

// Files written by a host editor end their lines with LF alone.
TEST(Startup, LineFeedOnlyFilesAreReadLineByLine) {
  Library library;
  library.AddFile("d/GAME12.ZIP", 1000);
  library.AddFile("e/GAME12.ZIP", 1000);
  library.WriteText("LIDX.DEF", "D:\\\nE:\\\n");
  library.WriteText("FIDX.DEF", "GAME12.ZIP  1\nGAME12.ZIP  2\n");
  library.WriteText("ZEMP.CFG", "* drive E: holds the only copies\n/NODELETEDRIVE=E\n");
  PlainRun run = RunPlain(library.root(),
                          library.DriveOption('D', "d") + " " + library.DriveOption('E', "e"),
                          "b\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Probable Duplicate Files of GAME12.ZIP"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("B. is protected"), std::string::npos) << run.out;
  EXPECT_TRUE(library.Exists("e/GAME12.ZIP"));
  EXPECT_TRUE(library.Exists("d/GAME12.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

TEST(Startup, HostFlags) {
  Library library;
  library.AddFolder("srv");
  PlainRun version = RunPlain(library.root(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zemp ", 0), 0u);
  for (const char* help : {"--help", "-h", "'/?'", "--drive D=/srv MY.CFG '/?'"}) {
    PlainRun run = RunPlain(library.root(), help);
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.out.rfind("Usage: zemp", 0), 0u) << help << ": " << run.out;
    EXPECT_EQ(run.err, "") << help;
  }
  // Refused with the message, then the usage; nothing is started.
  struct Refusal {
    const char* arguments;
    const char* message;
  } refusals[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"--drive", "--drive needs a mapping X=DIR"},
      {"--drive 7=/tmp", "malformed drive mapping '7=/tmp': expected X=DIR"},
      {"-x", "unknown option -x"},
      {"--drive D=/a --drive D=/b", "drive D: is mapped twice, to /a and to /b"},
      {"/FIDX=FIDX.DEF --drive D=/srv",
       "--drive stands after the DOS command line began; host flags come first, as in zemp "
       "--drive D=/srv /FIDX=FIDX.DEF"},
  };
  for (const Refusal& r : refusals) {
    PlainRun run = RunPlain(library.root(), r.arguments);
    EXPECT_EQ(run.status, 2) << r.arguments;
    EXPECT_EQ(run.out, "") << r.arguments;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("zemp: ") + r.message);
    EXPECT_NE(run.err.find("\nUsage: zemp ["), std::string::npos) << run.err;
    EXPECT_FALSE(library.Exists("KILLED.FIL")) << r.arguments;
  }
}

// A --drive folder that is not there is no reason to refuse (a share may be
// mounted later), but is worth a word.
TEST(Startup, WarnsOfADriveFolderThatDoesNotExist) {
  Library library;
  library.WriteText("LIDX.DEF", "");
  library.WriteText("FIDX.DEF", "");
  PlainRun run = RunPlain(library.root(), "--quiet " + library.DriveOption('D', "nowhere") +
                                              " " + library.DriveOption('E', "."));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "zemp: warning: the folder " + library.Path("nowhere") +
                         " of drive D: does not exist\n");
}

// Standard output full or closed: the run has failed, whatever it did.
TEST(Startup, AFailedWriteOfStandardOutputIsAFailure) {
  Library library;
  library.AddFile("d/ONE/GAME12.ZIP", 1000);
  library.AddFile("d/TWO/GAME12.ZIP", 1000);
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"}, {"GAME12.ZIP  1", "GAME12.ZIP  2"});
  library.WriteText("answers", "a\n");
  const std::string full = "zemp: Cannot write standard output: No space left on device\n";
  const std::string closed = "zemp: Cannot write standard output: Bad file descriptor\n";
  const std::string zemp = UnderTimeLimit(ZempCommand());
  struct Case {
    std::string command;  // run by sh in the library
    std::string err;
  };
  const Case cases[] = {
      {zemp + " --help >/dev/full", full},
      {zemp + " --version >&-", closed},
      {UnderTimeLimit(ShellQuoted(ZempIndexBinary())) + " --help >&-",
       "zemp-index" + closed.substr(4)},
      // The report of the plain mode: nothing is deleted once it fails.
      {zemp + " --quiet " + library.DriveOption('D', "d") + " <answers >/dev/full", full},
      {zemp + " --quiet " + library.DriveOption('D', "d") + " <answers >&-", closed},
  };
  for (const Case& c : cases) {
    int raw = std::system(("cd '" + library.root() + "' && " + c.command + " 2>err").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << c.command;
    EXPECT_EQ(library.ReadText("err"), c.err) << c.command;
  }
  EXPECT_TRUE(library.Exists("d/ONE/GAME12.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

// Runs the shell command `command` in `folder` with standard output on a
// pipe whose reader has gone already, standard input from the file
// "answers" there and standard error into the file "err"; SIGPIPE has its
// default action, as from a shell. Returns the wait status.
int RunIntoAPipeWithoutReader(const std::string& folder, const std::string& command) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(ends[1], STDOUT_FILENO);
    int input = open("answers", O_RDONLY);
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || err < 0) _exit(126);
    dup2(input, STDIN_FILENO);
    dup2(err, STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

// `zemp ... | head -1`: the reader that goes away is an output that fails,
// not a signal that ends zemp without a word, a summary or a report.
TEST(Startup, AnOutputWhoseReaderHasGoneIsAFailedWrite) {
  Library library;
  library.AddFile("d/ONE/GAME12.ZIP", 1000);
  library.AddFile("d/TWO/GAME12.ZIP", 1000);
  library.WriteIndexes({"D:\\ONE\\", "D:\\TWO\\"}, {"GAME12.ZIP  1", "GAME12.ZIP  2"});
  library.WriteText("answers", "a\n");
  const std::string message = "zemp: Cannot write standard output: Broken pipe\n";
  library.AddFolder("KILLED");  // so that --restore has a folder to report on
  const std::string zemp = "exec " + UnderTimeLimit(ZempCommand());
  // --restore takes no --threads.
  const std::string restore = "exec " + UnderTimeLimit(ShellQuoted(ZempBinary()));
  struct Case {
    std::string command;
    bool summary;  // the run reached the scan, and its summary follows the message
    std::string program = "zemp";  // the name the message begins with
  };
  const Case cases[] = {
      {zemp + " --help", false},
      {restore + " --restore", false},
      {zemp + " --report run.jsonl " + library.DriveOption('D', "d"), true},
      {"exec " + UnderTimeLimit(ShellQuoted(ZempIndexBinary())) + " --help", false, "zemp-index"},
  };
  for (const Case& c : cases) {
    int status = RunIntoAPipeWithoutReader(library.root(), c.command);
    ASSERT_TRUE(WIFEXITED(status)) << c.command << ": ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.command;
    std::string err = library.ReadText("err");
    EXPECT_EQ(err.rfind(c.program + message.substr(4), 0), 0u) << c.command << ": " << err;
    EXPECT_EQ(err.find("zemp: 2 lines read") != std::string::npos, c.summary) << err;
  }
  std::string report = library.ReadText("run.jsonl");
  EXPECT_NE(report.find("{\"summary\":{\"end\":\"failure\",\"exit_status\":1,"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"failure\":\"Cannot write standard output: Broken pipe\"}}\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(library.Exists("d/ONE/GAME12.ZIP")) << "deleted unseen";
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

TEST(Startup, RefusesATerminalSmallerThan80By24) {
  Library library;
  TmuxSession tmux(library.root(), InTerminal(""), /*rows=*/20);
  ASSERT_EQ(tmux.WaitForExit(), 2);
  EXPECT_TRUE(tmux.WaitForText("80"));
  EXPECT_EQ(tmux.Row(1).find("ZEMP v. 1.0"), std::string::npos) << "the screen is not touched";
}

}  // namespace
}  // namespace zemp::e2e

namespace zemp::e2e {
namespace {

// The demo passes on zemp's refusal of a small terminal as it is, and
// shows no kill log when there is none.
TEST(Demo, EndsWithZempsStatusWhenTheTerminalIsTooSmall) {
  Library library;
  TmuxSession tmux(library.root(),
                   "ZEMP=" + ShellQuoted(ZempBinary()) + " DEMO_DIR=" +
                       ShellQuoted(library.Path("demo")) + " " +
                       UnderTimeLimit(ShellQuoted(SourceFolder() + "/scripts/demo.sh")),
                   /*rows=*/20);
  ASSERT_TRUE(tmux.WaitForText("Press Enter"));
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 2);
  EXPECT_TRUE(tmux.WaitForText("zemp: the terminal must be at least 80 columns by 24 rows"));
  EXPECT_TRUE(tmux.WaitForText("zemp ended with status 2."));
  for (const std::string& row : tmux.Screen()) {
    EXPECT_EQ(row.find("Kill log"), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace zemp::e2e
