// The host flags that go beyond the pair review: --compare, --move-to and
// --restore, --report and --protect, on a terminal and in the plain mode.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <string>
#include <vector>

#include "library.h"
#include "tmux_session.h"
#include "zemp_pane.h"

namespace zemp::e2e {
namespace {

// Row 18 equals this text exactly while no answer is typed; typed letters follow after one blank,
// so `kQuestion + " b"` is the row after typing b. The comparisons are exact, so a change of the
// prompt's wording has to be made here too.
const std::string kQuestion = "Erase A,B,AB, Q quits, J jumps, anything else continues";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Drive D: is the folder d; areas 1 to 3 are D:\GAMES\, D:\UPLOADS\ and
// D:\MASTER\.
struct Areas {
  Areas() {
    // The area number in a FIDX.DEF line is the position of the folder in this list, counted from
    // 1, so reordering the list changes what the index lines of the tests mean.
    library.WriteText("LIDX.DEF", Library::Lines({"D:\\GAMES\\", "D:\\UPLOADS\\", "D:\\MASTER\\"}));
  }
  void Index(const std::vector<std::string>& lines) {
    library.WriteText("FIDX.DEF", Library::Lines(lines));
  }
  // A file with these bytes, written on `date`.
  void Add(const std::string& relative, const std::string& bytes,
           const std::string& date = "1994-03-05") {
    // The bytes go in first, because writing them sets the file's time to now; touch then puts the
    // wanted date in place.
    library.WriteText(relative, bytes);
    Shell("touch -d '" + date + " 12:00' " + ShellQuoted(library.Path(relative)));
  }
  std::string drives() const { return library.DriveOption('D', "d"); }
  // Starts from ZempBinary() and not ZempCommand(), so ZEMP_E2E_THREADS adds no --threads to these
  // terminal runs. `flags` goes into the shell line as it is, so callers quote the paths in it.
  std::string Zemp(const std::string& flags) const {
    return ShellQuoted(ZempBinary()) + " " + drives() + " " + flags;
  }
  Library library;
};

// The report as Python's json module reads it: for each line, every value
// with its path of keys, printed by repr. So a test reads the report exactly
// as another program would.
std::string ReadBackWithPython(const Library& library, const std::string& report) {
  // walk() goes down into objects only, so a list prints whole, as in `b.markers ['newer', 'no
  // kill']`. Keys come out in the order of the file, which makes key order part of what the tests
  // compare. "line N" is printed before the line is parsed, so even a broken line shows up by its
  // number.
  static const char kScript[] = R"(import json, sys
def walk(path, value):
    if isinstance(value, dict):
        for key, item in value.items():
            walk(path + "." + key if path else key, item)
    else:
        print(path + " " + repr(value))
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    print("line", number)
    walk("", json.loads(line))
)";
  std::string script = library.Path("readback.py");
  // The unnamed stream closes at the end of the statement, so the script is complete on disk
  // before Python opens it. Standard error is joined to the result below, so a line that is not
  // JSON shows up as a traceback in the compared text.
  std::ofstream(script) << kScript;
  return Shell("/usr/bin/python3 " + ShellQuoted(script) + " " + ShellQuoted(library.Path(report)) +
               " 2>&1");
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The byte must be unsigned: 0x82 gives 130 >> 4 = 8 and 130 & 15 = 2, so "82", where a signed
  // char would index the digits with a negative number.
  for (unsigned char byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
  return hex;
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty, since an empty one is found at every place and the loop would
  // not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// --- --compare --------------------------------------------------------------

struct CompareCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and must differ from case to case.
  const char* what;
  std::string a, b;          // the bytes of D:\GAMES\ and D:\UPLOADS\ files
  std::string nameA, nameB;  // their names
  // The first file keeps Add()'s default date of 1994-03-05, so a date in 1995 makes the second
  // file the newer one.
  std::string dateB;
  // Written without the three blanks that start the row on the screen; the test adds them.
  std::string row4;  // with --compare; without it row 4 stays as it was
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, Row4TellsTheContentAndNothingElseMoves) {
  const CompareCase& c = GetParam();
  Areas areas;
  areas.Add("d/games/" + c.nameA, c.a);
  areas.Add("d/uploads/" + c.nameB, c.b, c.dateB);
  areas.Index({Library::IndexLine(c.nameA, 1), Library::IndexLine(c.nameB, 2)});
  // The run without --compare is the baseline: the second run has to match it row by row, with row
  // 4 as the one exception. Both runs see the same files, so they must not change anything in
  // between.
  PlainRun plain = RunPlain(areas.library.root(), areas.drives());
  PlainRun compared = RunPlain(areas.library.root(), areas.drives() + " --compare");
  ASSERT_EQ(compared.status, 0) << compared.err;
  std::vector<std::vector<std::string>> before = PlainScreens(plain.out);
  std::vector<std::vector<std::string>> after = PlainScreens(compared.out);
  // The counts are asserted and not just expected, because the loops below index `before` with
  // positions taken from `after`.
  ASSERT_EQ(after.size(), before.size());
  ASSERT_FALSE(after.empty()) << compared.out;
  for (size_t screen = 0; screen < after.size(); ++screen) {
    ASSERT_EQ(after[screen].size(), before[screen].size()) << compared.out;
    for (size_t row = 0; row < after[screen].size(); ++row) {
      if (row == 3) {
        // Index 3 is row 4, as the vectors count from 0. For "abcdef" and "abcXef" the first
        // difference is at index 3, which the row tells as byte 4, counted from 1.
        EXPECT_EQ(after[screen][row], c.row4.empty() ? before[screen][row] : "   " + c.row4);
      } else {
        EXPECT_EQ(after[screen][row], before[screen][row]) << "row " << row + 1;
      }
    }
  }

  // The same on a terminal, before the question.
  TmuxSession tmux(areas.library.root(), areas.Zemp("--compare"));
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion)) << tmux.Tmux("capture-pane -p");
  // Row() counts from 1 and the plain screens from 0, so Row(4) belongs to after[0][3]. Reading
  // the rows only after the question has appeared makes sure the comparison is over and its result
  // is on row 4.
  EXPECT_EQ(tmux.Row(4), after[0][3]);
  EXPECT_EQ(tmux.Row(3), after[0][2]);
  // An empty answer is one of the "anything else" that continue; with a single pair in the index,
  // the run then ends by itself with status 0.
  tmux.Key("Enter");
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CompareTest,
    ::testing::Values(CompareCase{"SameContent", "abcdef", "abcdef", "DOOM19S.ZIP", "DOOM19S.ZIP",
                                  "1995-01-01", "same content"},
                      CompareCase{"ContentsDiffer", "abcdef", "abcXef", "DOOM19S.ZIP",
                                  "DOOM19S.ZIP", "1995-01-01", "CONTENTS DIFFER at byte 4"},
                      CompareCase{"OlderVersionOfOneSize", "abcdef", "Abcdef", "GAME12.ZIP",
                                  "GAME13.ZIP", "1995-01-01", "CONTENTS DIFFER at byte 1"},
                      CompareCase{"OlderVersionOfOtherSizesIsNotCompared", "abc", "abcdef",
                                  "GAME12.ZIP", "GAME13.ZIP", "1995-01-01", ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Compare, OneFileUnderTwoLinesIsNotCompared) {
  Areas areas;
  areas.Add("d/games/DOOM19S.ZIP", "doom");
  // Both lines name area 1, so the two sides of the pair are one file on disk, and comparing it
  // with itself would tell nothing.
  areas.Index({"DOOM19S.ZIP 1", "DOOM19S.ZIP 1"});
  PlainRun run = RunPlain(areas.library.root(), areas.drives() + " --compare --report run.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "DOOM19S.ZIP\n   same name & size\n")) << run.out;
  std::string lines = ReadBackWithPython(areas.library, "run.jsonl");
  // The two lines must be neighbours, which leaves no room for content results between them. The
  // leading newline pins same_file to the top level of the object, as the keys inside a and b
  // print with a prefix.
  EXPECT_TRUE(Contains(lines, "\nsame_file True\nanswer None\n")) << lines;
}

TEST(Compare, ShowsItsProgressAndCtrlCStopsItAtOnce) {
  // Two files of 8 GiB without data blocks: reading them takes seconds.
  Areas areas;
  areas.library.AddFolder("d/games");
  areas.library.AddFolder("d/uploads");
  // Both files read as zeros throughout, so no early difference can end the comparison before
  // Ctrl-C arrives. truncate sets only the length, so the 16 GiB take up next to no disk space. It
  // does not make folders, hence the two AddFolder() calls first.
  Shell("truncate -s 8G " + ShellQuoted(areas.library.Path("d/games/BIG.ZIP")) + " " +
        ShellQuoted(areas.library.Path("d/uploads/BIG.ZIP")));
  areas.Index({"BIG.ZIP     1", "BIG.ZIP     2"});
  ZempPane zemp(areas.library.root(), areas.drives() + " --compare --quiet");
  TmuxSession& tmux = zemp.tmux();
  ASSERT_TRUE(tmux.WaitForRow(4, "   comparing ")) << tmux.Tmux("capture-pane -p");
  EXPECT_EQ(tmux.Row(3), "Probable Duplicate Files of BIG.ZIP");
  tmux.Key("C-c");
  // 130 is 128 plus 2, the number of SIGINT, as shells report a program that Ctrl-C ended.
  ASSERT_EQ(tmux.WaitForExit(3), 130);
  EXPECT_EQ(tmux.Row(21), "*Break*");
  EXPECT_EQ(tmux.Row(18), "") << "the question was never asked";
}

// --- --move-to and --restore -----------------------------------------------

// Three files in three folders, each a probable duplicate of one in
// D:\MASTER\, which the --protect test also uses.
struct ThreeDuplicates : Areas {
  // In each pair the copy in MASTER is one day newer and comes second in the index. So A stands
  // for the copy outside MASTER and B for the one inside, and answering A to all three pairs
  // empties no place in MASTER. The sizes are 4, 7 and 5 bytes, which the totals in the report
  // tests rest on.
  ThreeDuplicates() {
    Add("d/games/DOOM19S.ZIP", "doom", "1994-11-02");
    Add("d/master/DOOM19S.ZIP", "doom", "1994-11-03");
    Add("d/uploads/GAME12.ZIP", "game 12", "1993-06-14");
    Add("d/master/GAME12.ZIP", "game 12", "1993-06-15");
    Add("d/games/PKZ204G.EXE", "pkzip", "1992-01-01");
    Add("d/master/PKZ204G.EXE", "pkzip", "1992-01-02");
    Index({"DOOM19S.ZIP 1", "DOOM19S.ZIP 3", "GAME12.ZIP  2", "GAME12.ZIP  3", "PKZ204G.EXE 1",
           "PKZ204G.EXE 3"});
  }
  // Every file of the tree with its bytes, size, time and mode.
  std::string Tree() const {
    // Both lists are sorted because find gives names in the order of the directory, which changes
    // when files leave and come back. Only files are listed, so a folder that stays behind empty
    // makes no difference. xargs splits at blanks, so file names must have none.
    return Shell("cd " + ShellQuoted(library.Path("d")) +
                 " && find . -type f -printf '%p %s %T@ %m\\n' | sort && find . -type f | sort |"
                 " xargs md5sum");
  }
};

TEST(MoveTo, MovesWhatIsAnsweredAndRestoreBringsTheTreeBack) {
  ThreeDuplicates library;
  const std::string original = library.Tree();
  const std::string trash = library.library.Path("trash");
  {
    TmuxSession tmux(library.library.root(), library.Zemp("--move-to " + ShellQuoted(trash)));
    for (const char* name : {"DOOM19S.ZIP", "GAME12.ZIP", "PKZ204G.EXE"}) {
      // All three rows are needed. The question looks the same for every pair, so the headline
      // tells which pair is up, and an empty row 19 tells that the result of the answer before has
      // gone. A key sent earlier could land in the wrong pair.
      ASSERT_TRUE(Poll([&] {
        return tmux.Row(3) == std::string("Probable Duplicate Files of ") + name &&
               tmux.Row(18) == kQuestion && tmux.Row(19).empty();
      })) << tmux.Tmux("capture-pane -p");
      tmux.Type("a");
      tmux.Key("Enter");
    }
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(tmux.Row(19), "A. killed") << "the same text as for a deletion";
  }
  // The log holds DOS names in the order of the answers, whatever host folder the files went to.
  const std::string log = Library::Lines(
      {"D:\\GAMES\\DOOM19S.ZIP", "D:\\UPLOADS\\GAME12.ZIP", "D:\\GAMES\\PKZ204G.EXE"});
  EXPECT_EQ(library.library.ReadText("KILLED.FIL"), log);
  for (const char* gone : {"d/games/DOOM19S.ZIP", "d/uploads/GAME12.ZIP", "d/games/PKZ204G.EXE"}) {
    EXPECT_FALSE(library.library.Exists(gone)) << gone;
  }
  // Below the folder the drive letter becomes a folder of its own: D:\UPLOADS\GAME12.ZIP lands in
  // D/UPLOADS/GAME12.ZIP.
  EXPECT_EQ(library.library.ReadText("trash/D/UPLOADS/GAME12.ZIP"), "game 12");

  // --restore has to come first in the arguments, because RunPlain() looks at their start to leave
  // out --threads. The files come back in reverse, the last line of the log first, as the expected
  // output shows.
  PlainRun restore = RunPlain(library.library.root(),
                              "--restore " + library.drives() + " --move-to " + ShellQuoted(trash));
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out,
            "restored D:\\GAMES\\PKZ204G.EXE\nrestored D:\\UPLOADS\\GAME12.ZIP\n"
            "restored D:\\GAMES\\DOOM19S.ZIP\n3 files restored, 0 not restored\n");
  EXPECT_EQ(library.Tree(), original);
  EXPECT_EQ(library.library.ReadText("KILLED.FIL"), log) << "nothing appended";
}

TEST(MoveTo, ANameTakenGetsANumberedSiblingAndRestoreSkipsATakenPlace) {
  ThreeDuplicates library;
  library.library.WriteText("trash/D/GAMES/DOOM19S.ZIP", "an older one");
  // A moves the first file and Q ends the run at the second pair, so the log holds one line and
  // the restores below have one file to report.
  PlainRun run = RunPlain(library.library.root(), library.drives() + " --move-to trash", "a\nq\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(library.library.ReadText("trash/D/GAMES/DOOM19S.ZIP"), "an older one");
  EXPECT_EQ(library.library.ReadText("trash/D/GAMES/DOOM19S.ZIP.~1~"), "doom");

  // On the host this name differs from DOOM19S.ZIP and both could exist side by side. As DOS names
  // they are one, so the place counts as taken.
  library.library.WriteText("d/games/doom19s.zip", "a new one");
  {
    TmuxSession tmux(library.library.root(), ShellQuoted(ZempBinary()) + " --restore " +
                                                 library.drives() + " --move-to trash");
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(tmux.Row(1), "place taken, not restored: D:\\GAMES\\DOOM19S.ZIP");
    EXPECT_EQ(tmux.Row(2), "0 files restored, 1 not restored");
  }
  // The same restore with the log named outright has to give the same result. The run before it
  // restored nothing, so the situation has not changed.
  PlainRun restore = RunPlain(library.library.root(),
                              "--restore " + library.drives() + " --move-to trash KILLED.FIL");
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(
      restore.out,
      "place taken, not restored: D:\\GAMES\\DOOM19S.ZIP\n0 files restored, 1 not restored\n");
  EXPECT_EQ(library.library.ReadText("d/games/doom19s.zip"), "a new one");
}

// A file of another user, set-user-id, with a lower-case host name, moved to
// another file system and put back: the tree comes back exactly, owners and
// names included; a partial copy that a killed run left goes at start-up.
TEST(MoveTo, AcrossFileSystemsTheTreeComesBackWithItsOwnersAndNames) {
  Areas library;
  library.Add("d/games/notes.txt", "notes", "1994-11-02");
  library.Add("d/master/NOTES.TXT", "notes", "1994-11-03");
  library.Add("d/games/COMPAT.gz", "compat", "1994-11-02");
  library.Add("d/master/COMPAT.GZ", "compat", "1994-11-03");
  library.Index({"COMPAT.GZ   1", "COMPAT.GZ   3", "NOTES.TXT   1", "NOTES.TXT   3"});
  const bool root = geteuid() == 0;
  if (root) {
    // The order matters: Linux clears the set-user-id bit when the owner of a file changes, so a
    // chmod before the chown would be lost. Giving a file to another user needs root, so without
    // it this part is left out.
    Shell("chown 12345:23456 " + ShellQuoted(library.library.Path("d/games/notes.txt")) +
          " && chmod 4755 " + ShellQuoted(library.library.Path("d/games/notes.txt")));
  }
  const std::string shm = Shell("mktemp -d /dev/shm/zemp-moveaside.XXXXXX");
  const std::string trash = shm.substr(0, shm.find('\n'));
  ASSERT_FALSE(trash.empty());
  // The first command prints the device numbers of /dev/shm and of the library, the second that of
  // /dev/shm twice. With devices 25 and 40 that is "25 40" against "25 25"; equal texts mean one
  // file system, where a move would not have to copy. The folder is removed here because
  // GTEST_SKIP returns at once.
  if (Shell("stat -c %d /dev/shm " + ShellQuoted(library.library.root())) ==
      Shell("stat -c %d /dev/shm /dev/shm")) {
    Shell("rm -rf " + ShellQuoted(trash));
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The single quotes leave $$ to the inner shell, which prints its own process number. Shell()
  // returns after that process has ended, so the partial copy below bears the number of a process
  // that is no longer running.
  std::string gone = Shell("sh -c 'echo $$'");  // a process that has ended
  gone.resize(gone.find('\n'));
  const std::string stale = trash + "/D/GAMES/.OLD.ZIP.zemp-" + gone + ".part";
  Shell("mkdir -p " + ShellQuoted(trash + "/D/GAMES") + " && echo partial > " + ShellQuoted(stale));
  // Owner, group and mode are listed beside the time. The names come as the host spells them, so a
  // file restored as NOTES.TXT in place of notes.txt would show.
  const std::string tree = "cd " + ShellQuoted(library.library.Path("d")) +
                           " && find . -type f -printf '%p %s %T@ %u %g %m\\n' | sort";
  const std::string original = Shell(tree);

  PlainRun run = RunPlain(library.library.root(),
                          library.drives() + " --move-to " + ShellQuoted(trash), "a\na\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "zemp: removed the partial copy " + stale)) << run.err;
  // The partial copy's name starts with a dot, so ls needs -a to list it at all.
  EXPECT_FALSE(Contains(Shell("ls -a " + ShellQuoted(trash + "/D/GAMES")), ".part"));
  EXPECT_EQ(Shell("cd " + ShellQuoted(trash) + " && find . -type f | sort"),
            "./D/GAMES/COMPAT.gz\n./D/GAMES/notes.txt\n");
  if (root) {
    EXPECT_EQ(Shell("stat -c '%u %g %a' " + ShellQuoted(trash + "/D/GAMES/notes.txt")),
              "12345 23456 4755\n");
  }

  PlainRun restore = RunPlain(library.library.root(),
                              "--restore " + library.drives() + " --move-to " + ShellQuoted(trash));
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(Shell(tree), original);
  Shell("rm -rf " + ShellQuoted(trash));
}

TEST(MoveTo, AFolderInsideAnAreaIsRefusedBeforeTheScan) {
  ThreeDuplicates library;
  const std::string original = library.Tree();
  // The folder has to be refused with either thread setting, before any pair is shown. The three
  // answers A are there so that a run that went on would change the tree and fail the last check.
  for (const char* threads : {"0", "8"}) {
    PlainRun run = RunPlain(library.library.root(), library.drives() + " --threads " + threads +
                                                        " --move-to d/uploads/trash",
                            "a\na\na\n");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "lies inside area 2 D:\\UPLOADS\\")) << run.err;
    EXPECT_FALSE(Contains(run.out, "Probable Duplicate")) << "no pair was shown";
  }
  // rmdir takes only an empty folder, so a file moved into it would stay and make Tree() differ.
  Shell("rmdir " + ShellQuoted(library.library.Path("d/uploads/trash")));
  EXPECT_EQ(library.Tree(), original);
}

TEST(Restore, NamesTheFolderItLookedInWhenItIsMissing) {
  ThreeDuplicates library;
  library.library.WriteText("KILLED.FIL", "D:\\GAMES\\DOOM19S.ZIP\r\n");
  // Without --move-to the folder looked in is KILLED, below the folder of the run. A missing
  // folder gives status 1, while flags that do not go together give 2.
  PlainRun restore = RunPlain(library.library.root(), "--restore " + library.drives());
  EXPECT_EQ(restore.status, 1);
  EXPECT_EQ(restore.out, "No folder KILLED to restore from: No such file or directory\n");
  PlainRun refused = RunPlain(library.library.root(), "--restore --report run.jsonl");
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(Contains(refused.err, "--restore takes no --report")) << refused.err;
}

// --- --report ---------------------------------------------------------------

TEST(Report, EveryPairShownIsALineThatPythonReadsAsTheScreenShowedIt) {
  ThreeDuplicates library;
  library.Add("d/games/CAF\x82.ZIP", "x", "1994-01-01");  // not UTF-8
  library.Add("d/master/CAF\x82.ZIP", "y", "1994-01-02");
  library.Index({"CAF\x82.ZIP    1", "CAF\x82.ZIP    3", "DOOM19S.ZIP 1", "DOOM19S.ZIP 3",
                 "GAME12.ZIP  2", "GAME12.ZIP  3", "PKZ204G.EXE 1", "PKZ204G.EXE 3"});
  // The five input lines serve three pairs. B is protected, so b is refused and x answers pair 1;
  // a kills the first file of pair 2; j at pair 3 takes zzz as its target, which lies behind every
  // name, so the index ends there. The report keeps only the answer that counted, 'X' for pair 1.
  PlainRun run = RunPlain(library.library.root(),
                          library.drives() + " --compare --report run.jsonl '--protect=D:\\MASTER'",
                          "b\nx\na\nj\nzzz\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Probable Duplicate Files of GAME12.ZIP\n   same content\n"))
      << run.out;
  // The first pair's name is not UTF-8: its texts come as their bytes.
  std::string expected = R"(line 1
pair 1
kind 'probable duplicate'
name.hex '434146822e5a4950'
a.dos.hex '443a5c47414d45535c434146822e5a4950'
a.host.hex '$HOSTA'
a.size 1
a.date '01-01-1994'
a.deletable True
a.markers []
b.dos.hex '443a5c4d41535445525c434146822e5a4950'
b.host.hex '$HOSTB'
b.size 1
b.date '01-02-1994'
b.deletable False
b.markers ['newer', 'no kill']
content.result 'differ'
content.first_difference 1
content.text 'CONTENTS DIFFER at byte 1'
answer 'X'
outcome.a 'kept'
outcome.b 'kept'
line 2
pair 2
kind 'probable duplicate'
name 'DOOM19S.ZIP'
a.dos 'D:\\GAMES\\DOOM19S.ZIP'
a.host '$D/games/DOOM19S.ZIP'
a.size 4
a.date '11-02-1994'
a.deletable True
a.markers []
b.dos 'D:\\MASTER\\DOOM19S.ZIP'
b.host '$D/master/DOOM19S.ZIP'
b.size 4
b.date '11-03-1994'
b.deletable False
b.markers ['newer', 'no kill']
content.result 'same'
content.text 'same content'
answer 'A'
outcome.a 'killed'
outcome.b 'kept'
line 3
pair 3
kind 'probable duplicate'
name 'GAME12.ZIP'
a.dos 'D:\\UPLOADS\\GAME12.ZIP'
a.host '$D/uploads/GAME12.ZIP'
a.size 7
a.date '06-14-1993'
a.deletable True
a.markers []
b.dos 'D:\\MASTER\\GAME12.ZIP'
b.host '$D/master/GAME12.ZIP'
b.size 7
b.date '06-15-1993'
b.deletable False
b.markers ['newer', 'no kill']
content.result 'same'
content.text 'same content'
answer 'J'
jump 'ZZZ'
outcome.a 'kept'
outcome.b 'kept'
line 4
summary.end 'end of index'
summary.exit_status 0
summary.lines_read 8
summary.lines_jumped 1
summary.files_found 7
summary.files_missing 0
summary.duplicates_shown 3
summary.older_versions_shown 0
summary.pairs_held_back 0
summary.files_deleted 1
summary.bytes_freed 4
summary.deletions_not_done 0
summary.changed_after_shown 0
summary.other_file_missing 0
summary.kill_log 'KILLED.FIL ($ROOT/KILLED.FIL)'
)";
  const std::string d = library.library.Path("d");
  // The library's folder has a new name in each run, so the host paths are filled in here. For the
  // CAF pair the whole path has to be turned to hex, as one byte that is not UTF-8 makes the
  // entire text come as bytes.
  expected = Replaced(expected, "$HOSTA", Hex(d + "/games/CAF\x82.ZIP"));
  expected = Replaced(expected, "$HOSTB", Hex(d + "/master/CAF\x82.ZIP"));
  expected = Replaced(expected, "$ROOT", library.library.root());
  // The literal is raw and repr doubles each backslash, so the two backslashes in the expected DOS
  // paths stand for one in the report.
  EXPECT_EQ(ReadBackWithPython(library.library, "run.jsonl"), Replaced(expected, "$D", d));
}

TEST(Report, AStoppedRunLeavesEveryLineWhole) {
  ThreeDuplicates library;
  {
    ZempPane zemp(library.library.root(), library.drives() + " --move-to trash --report run.jsonl");
    TmuxSession& tmux = zemp.tmux();
    ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
    tmux.Type("a");
    tmux.Key("Enter");
    // The second pair on the screen means that the first is finished, so its line must be in the
    // file by now.
    ASSERT_TRUE(tmux.WaitForText("Probable Duplicate Files of GAME12.ZIP"));
    ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
    // SIGKILL cannot be caught, so the program gets no chance to write anything on its way out:
    // what the report holds was written before. The second pair is shown but not answered, and so
    // has no line.
    ASSERT_TRUE(zemp.Signal(SIGKILL));
    ASSERT_EQ(tmux.WaitForExit(), 128 + SIGKILL);
  }
  std::string lines = ReadBackWithPython(library.library, "run.jsonl");
  EXPECT_TRUE(Contains(lines, "line 1\npair 1\nkind 'probable duplicate'\nname 'DOOM19S.ZIP'\n"))
      << lines;
  EXPECT_TRUE(Contains(lines, "answer 'A'\noutcome.a 'moved'\noutcome.b 'kept'\n")) << lines;
  EXPECT_FALSE(Contains(lines, "line 2")) << lines;

  // Q ends the run; the summary still comes last.
  {
    TmuxSession tmux(library.library.root(), library.Zemp("--move-to trash --report run.jsonl"));
    ASSERT_TRUE(tmux.WaitForRow(18, kQuestion));
    tmux.Type("aq");
    tmux.Key("Enter");
    ASSERT_EQ(tmux.WaitForExit(), 0);
  }
  lines = ReadBackWithPython(library.library, "run.jsonl");
  EXPECT_TRUE(Contains(lines, "name 'GAME12.ZIP'\n")) << lines;
  EXPECT_TRUE(Contains(lines,
                       "answer 'AQ'\noutcome.a 'moved'\noutcome.b 'kept'\nline 2\n"
                       "summary.end 'quit'\nsummary.exit_status 0\nsummary.lines_read 4\n"
                       "summary.lines_jumped 0\nsummary.files_found 3\nsummary.files_missing 1\n"
                       "summary.duplicates_shown 1\nsummary.older_versions_shown 0\n"
                       "summary.pairs_held_back 0\n"
                       "summary.files_moved 1\nsummary.bytes_moved 7\n"
                       "summary.deletions_not_done 0\n"))
      << lines;
}

// --- --protect --------------------------------------------------------------

TEST(Protect, AFolderIsProtectedWhicheverDriveSpellsIt) {
  // The index spells the folder D:\MASTER\; the flag names it as drive E:.
  ThreeDuplicates library;
  const std::string flags =
      library.library.DriveOption('E', "d/master") + " --protect " + ShellQuoted("e:\\");
  TmuxSession tmux(library.library.root(), library.Zemp(flags));
  ASSERT_TRUE(tmux.WaitForRow(18, kQuestion)) << tmux.Tmux("capture-pane -p");
  EXPECT_EQ(tmux.Row(12), RowOf({{2, "no kill->"}, {12, "D:\\MASTER\\"}}));
  EXPECT_EQ(tmux.Row(16), "   B. is protected");
  // AB is refused as a whole because it includes B; the log, empty at the end, shows that A was
  // not deleted on its own.
  for (const char* refused : {"b", "ab"}) {
    tmux.Type(refused);
    ASSERT_TRUE(tmux.WaitForRow(18, kQuestion + " " + refused));
    tmux.Key("Enter");
    // The question has 55 characters and a blank follows, so the cursor stands at column 57 when
    // nothing is typed. Waiting for that too keeps the next answer from being typed before the
    // prompt is ready.
    ASSERT_TRUE(Poll([&] { return tmux.Row(18) == kQuestion && tmux.Cursor().second == 57; }))
        << refused << " was not refused and asked again";
  }
  tmux.Type("q");
  tmux.Key("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(library.library.ReadText("KILLED.FIL"), "");
  EXPECT_TRUE(library.library.Exists("d/master/DOOM19S.ZIP"));
}

TEST(Protect, APairWhollyInsideIsNotShownAndAMistypedFolderIsRefused) {
  ThreeDuplicates library;
  library.Add("d/master/old/DOOM19S.ZIP", "doom");
  // Area 4 lies below area 3 and is spelled in another case, so DOOM19S.ZIP in areas 3 and 4 is a
  // pair with both files under the protected folder.
  library.library.WriteText("LIDX.DEF", Library::Lines({"D:\\GAMES\\", "D:\\UPLOADS\\",
                                                        "D:\\MASTER\\", "d:\\master\\OLD\\"}));
  library.Index({"DOOM19S.ZIP 3", "DOOM19S.ZIP 4", "GAME12.ZIP  2", "GAME12.ZIP  3"});
  // The flag is written with a forward slash, in mixed case and without a slash at the end, and
  // still has to match D:\MASTER\. The one answer goes to GAME12.ZIP, the only pair shown.
  PlainRun run = RunPlain(library.library.root(), library.drives() + " --protect D:/Master", "a\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "DOOM19S.ZIP")) << run.out;
  EXPECT_TRUE(Contains(run.out, "B. is protected")) << run.out;
  EXPECT_TRUE(Contains(run.err, "zemp: pairs: 1 duplicate, 0 older versions; 1 held back (both "
                                "files protected)\n"))
      << run.err;
  EXPECT_FALSE(library.library.Exists("d/uploads/GAME12.ZIP"));

  // The first run left a log, which has to go so that the last check can tell whether the refused
  // run made one.
  library.library.Remove("KILLED.FIL");
  PlainRun mistyped = RunPlain(library.library.root(),
                               library.drives() + " --protect " + ShellQuoted("D:\\MASTRE\\"));
  EXPECT_EQ(mistyped.status, 2);
  EXPECT_EQ(mistyped.err, "zemp: --protect D:\\MASTRE\\: no such folder\n");
  EXPECT_EQ(mistyped.out, "");
  EXPECT_FALSE(library.library.Exists("KILLED.FIL")) << "refused before the run";
}

TEST(Protect, AFolderAndADriveAreProtectedThroughABindMount) {
  // E: is a bind mount of D:\MASTER\: one folder with two host paths, which
  // the index spells as D:\MASTER\ or as E:\ and the flags name either way.
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  // The bind mounts below stay in a mount namespace of this process. Making / private, with
  // everything below it, is needed because a shared mount would pass them on to the rest of the
  // system. The process does not return to the old namespace, so tests that run after this one are
  // in the new one too.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  }
  struct Case {
    const char* masterArea;  // how the location index spells area 3, D:\MASTER\ or E:
    const char* flags;
  };
  // In each case the index uses one drive letter and the flag the other, once each way for a
  // protected drive and for a protected folder. Matching the spelling alone would protect nothing
  // here.
  for (const Case& c : {Case{"D:\\MASTER\\", "/NODELETEDRIVE=E"},
                        Case{"E:\\", "/NODELETEDRIVE=D"},
                        Case{"E:\\", "--protect 'D:\\MASTER\\'"},
                        Case{"D:\\MASTER\\", "--protect 'E:\\'"}}) {
    ThreeDuplicates library;
    library.library.WriteText("LIDX.DEF",
                              Library::Lines({"D:\\GAMES\\", "D:\\UPLOADS\\", c.masterArea}));
    // Makes the folder e, since a mount needs an existing folder to go on.
    library.library.WriteText("e/.keep", "");
    const std::string point = library.library.Path("e");
    ASSERT_EQ(mount(library.library.Path("d/master").c_str(), point.c_str(), nullptr, MS_BIND,
                    nullptr),
              0)
        << std::strerror(errno);
    PlainRun run = RunPlain(
        library.library.root(),
        library.drives() + " " + library.library.DriveOption('E', "e") + " " + c.flags,
        "b\nb\nb\n");  // B, the copy in MASTER, each time
    // The mount has to go before the library is destroyed, as its rm -rf would otherwise reach the
    // files of d/master through e and then fail on the busy folder. MNT_DETACH takes it away even
    // while something still uses it. The checks come after, so a failure cannot leave it mounted.
    umount2(point.c_str(), MNT_DETACH);
    EXPECT_EQ(run.status, 0) << c.masterArea << " " << c.flags << ": " << run.err;
    for (const char* name : {"DOOM19S.ZIP", "GAME12.ZIP", "PKZ204G.EXE"}) {
      EXPECT_TRUE(library.library.Exists(std::string("d/master/") + name))
          << c.masterArea << " " << c.flags << ": " << name << " deleted\n"
          << library.library.ReadText("KILLED.FIL");
    }
  }
}

TEST(Help, NamesEveryHostFlag) {
  // The run starts in / and not in a Library, so the help has to come without index files prepared
  // for it.
  PlainRun run = RunPlain("/", "--help");
  EXPECT_EQ(run.status, 0);
  for (const char* flag : {"--drive X=DIR", "--compare", "--move-to DIR", "--report FILE",
                           "--protect PATH", "--restore", "KILLLOG"}) {
    EXPECT_TRUE(Contains(run.out, flag)) << flag;
  }
}

}  // namespace
}  // namespace zemp::e2e
