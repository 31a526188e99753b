// The review as the operator meets it: the pair screens, the answers, the
// deletions with their kill log, the jump and the quit.
#include <gtest/gtest.h>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {
namespace {

// Row 1 is this title alone when the last line read formed a pair, or when Q ended the run first.
// Otherwise the tests expect a file name at column 25 and a line number at column 40 behind it.
const std::string kTitle = "ZEMP v. 1.0";
// The closing blank counts: the text is 56 characters long, so the cursor waiting for an answer
// stands at column 57. Comparisons with a screen row go through Trimmed, because rows come without
// their trailing blanks.
const std::string kQuestion = "Erase A,B,AB, Q quits, J jumps, anything else continues ";
// 23 characters with the closing blank, which puts the waiting cursor at column 24.
const std::string kJumpQuestion = "Jump to what substring ";

// Cuts blanks and no other white space. The empty check comes before back(), so a row of nothing
// but blanks ends as "" instead of reading past its start.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Row `row` (from 1) of a screen, trailing blanks cut.
std::string RowIn(const std::vector<std::string>& screen, int row) {
  // A row below the end of the screen reads as "", so a short plain screen compares like one
  // padded with blank rows. Callers must count from 1, since row 0 would pass the check and index
  // before the first element.
  return row <= static_cast<int>(screen.size()) ? Trimmed(screen[row - 1]) : "";
}

// The result is a command line for sh, so an argument that holds a backslash needs its own quotes.
// Both drives are mapped even when the library has no e folder.
std::string Zemp(const Library& library, const std::string& arguments = "") {
  return ZempInTerminal("--quiet " + library.DriveOption('D', "d") + " " +
                        library.DriveOption('E', "e") + " " + arguments);
}

// Polls until the pair under `headline` asks its question afresh: nothing
// typed yet and no outcome shown.
bool AwaitQuestion(TmuxSession& tmux, const std::string& headline) {
  // All conditions must hold in the same round of polling. A refused answer still on row 18, or
  // "neither killed" left on row 19 by the pair before, keeps the wait going, so that a test
  // doesn't type into an old question.
  return Poll([&] {
    std::vector<std::string> screen = tmux.Screen();
    // The row is compared without its closing blank; the cursor at column 57, one past the 56
    // characters, shows that nothing has been typed, not even a blank.
    return RowIn(screen, 3) == headline && RowIn(screen, 18) == Trimmed(kQuestion) &&
           RowIn(screen, 19).empty() && tmux.Cursor() == std::make_pair(18, 57);
  });
}

bool AwaitJumpQuestion(TmuxSession& tmux) {
  // The jump question takes the place of the pair question on row 18. The cursor at column 24,
  // after its 23 characters, shows that the text is still to be typed.
  return Poll([&] {
    return tmux.Row(18) == Trimmed(kJumpQuestion) && tmux.Cursor() == std::make_pair(18, 24);
  });
}

// Types `text` after the question on row 18, waits until it shows, then
// presses Enter.
void Answer(TmuxSession& tmux, const std::string& question, const std::string& text) {
  // With an empty text there is no echo to wait for and Enter goes out at once, so the caller must
  // have seen the question first.
  if (!text.empty()) {
    tmux.Type(text);
    // Waiting for the echo ties Enter to a fully received answer. A miss is recorded as a failure,
    // but Enter is still pressed.
    EXPECT_TRUE(tmux.WaitForRow(18, Trimmed(question + text))) << "typing " << text;
  }
  tmux.Key("Enter");
}

// The log has the same form as the index files: one path a line, each ending with CR LF, in the
// order of the deletions.
std::string Logged(const std::vector<std::string>& paths) { return Library::Lines(paths); }

// --- The pair screens -------------------------------------------------------

struct DiskFile {
  std::string path;  // under the library's root; d/ is drive D:, e/ drive E:
  // In bytes. Two files of one name need equal sizes here to be shown as "same name & size".
  long size;
  // Written YYYY-MM-DD, while the screen shows month first: 1994-11-02 is expected as 11-02-1994.
  std::string date;
};

struct PairScreenCase {
  // Also becomes part of the test's name, for which GoogleTest accepts letters, digits and
  // underscores, and it must differ from case to case.
  const char* what;
  std::vector<DiskFile> files;
  // Entry n is the location of area n: the line "DOOM19S.ZIP 2" in fileIndex means the file in the
  // second entry here.
  std::vector<std::string> locations;
  std::vector<std::string> fileIndex;
  // Shell words put after the drive options, such as /NODELETEDRIVE=E; empty for none.
  std::string options;
  const char* picture;  // from row 1, a line each; the rows after it to row 17 are blank
};

class PairScreenTest : public ::testing::TestWithParam<PairScreenCase> {};

// Compares the whole screen around the question and leaves the question unanswered, so nothing
// here depends on what an answer does.
TEST_P(PairScreenTest, ShowsBothFilesAndAsks) {
  const PairScreenCase& c = GetParam();
  Library library;
  for (const DiskFile& file : c.files) library.AddFile(file.path, file.size, file.date);
  library.WriteIndexes(c.locations, c.fileIndex);
  // Declared after the library and so destroyed before it: the session is gone by the time the
  // library's destructor runs. The other terminal tests keep the same order.
  TmuxSession tmux(library.root(), Zemp(library, c.options));
  std::vector<std::string> expected = RowsOf(c.picture);
  // Fills the picture up to row 17 with empty rows. A picture that ends with B's date on row 14
  // thus also demands that rows 15 to 17 are blank, and the loop below can index every row.
  expected.resize(17);
  // Element 2 is row 3, the headline. Waiting for it and for the cursor makes sure that the screen
  // is fully drawn before it is compared.
  ASSERT_TRUE(AwaitQuestion(tmux, expected[2])) << tmux.Tmux("capture-pane -p");

  std::vector<std::string> screen = tmux.Screen();
  for (int row = 1; row <= 17; ++row) {
    EXPECT_EQ(RowIn(screen, row), expected[row - 1]) << "row " << row;
  }
  // Row 18 was already matched by AwaitQuestion, so the check goes on below it, where no outcome
  // may show yet.
  for (int row = 19; row <= 25; ++row) EXPECT_EQ(RowIn(screen, row), "") << "row " << row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, PairScreenTest, ::testing::Values(
    PairScreenCase{"ProbableDuplicate",
        {{"d/games/doom19s.zip", 40960, "1994-11-02"},
         {"d/uploads/DOOM19S.ZIP", 40960, "1995-03-17"}},
        {"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"}, "",
R"(ZEMP v. 1.0

Probable Duplicate Files of DOOM19S.ZIP
   same name & size

A.       DOOM19S.ZIP
           D:\GAMES\
            40960
           11-02-1994

B.       DOOM19S.ZIP
           D:\UPLOADS\
            40960
  newer -> 03-17-1995
)"},
    // Equal dates mark neither side; GIF files of size 0 are duplicates too.
    PairScreenCase{"ProbableDuplicateOfEmptyFilesOfOneDay",
        {{"d/games/PIC.GIF", 0, "1994-03-05"}, {"d/uploads/PIC.GIF", 0, "1994-03-05"}},
        {"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"PIC.GIF     1", "PIC.GIF     2"}, "",
R"(ZEMP v. 1.0

Probable Duplicate Files of PIC.GIF
   same name & size

A.       PIC.GIF
           D:\GAMES\
            0
           03-05-1994

B.       PIC.GIF
           D:\UPLOADS\
            0
           03-05-1994
)"},
    PairScreenCase{"OlderVersionWithALargerAndNewer",
        {{"d/games/GAME12.ZIP", 30000, "1995-01-02"},
         {"d/uploads/GAME13.ZIP", 20000, "1993-12-31"}},
        {"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"GAME12.ZIP  1", "GAME13.ZIP  2"}, "",
R"(ZEMP v. 1.0

Possible older version GAME


A.       GAME12.ZIP
           D:\GAMES\
 larger ->  30000
  newer -> 01-02-1995

B.       GAME13.ZIP
           D:\UPLOADS\
            20000
           12-31-1993
)"},
    PairScreenCase{"OlderVersionWithBLargerAndNewer",
        {{"d/games/ARJ241A.EXE", 30208, "1992-04-06"},
         {"d/uploads/ARJ250.EXE", 30720, "1993-05-11"}},
        {"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"ARJ241A.EXE 1", "ARJ250.EXE  2"}, "",
R"(ZEMP v. 1.0

Possible older version ARJ


A.       ARJ241A.EXE
           D:\GAMES\
            30208
           04-06-1992

B.       ARJ250.EXE
           D:\UPLOADS\
 larger ->  30720
  newer -> 05-11-1993
)"},
    PairScreenCase{"ProbableDuplicateWithBProtected",
        {{"d/games/PKZ204G.EXE", 28672, "1993-02-01"},
         {"e/archive/PKZ204G.EXE", 28672, "1993-02-01"}},
        {"D:\\GAMES\\", "E:\\ARCHIVE\\"}, {"PKZ204G.EXE 1", "PKZ204G.EXE 2"}, "/NODELETEDRIVE=E",
R"(ZEMP v. 1.0

Probable Duplicate Files of PKZ204G.EXE
   same name & size

A.       PKZ204G.EXE
           D:\GAMES\
            28672
           02-01-1993

B.       PKZ204G.EXE
 no kill-> E:\ARCHIVE\
            28672
           02-01-1993

   B. is protected
)"}),
    [](const auto& info) { return std::string(info.param.what); });
// clang-format on

// --- The answers ------------------------------------------------------------

const std::string kPathA = "D:\\GAMES\\DOOM19S.ZIP";
// Logged paths join the location and the name as the index files spell them, not as the disk does:
// A lies at d/games/doom19s.zip but is logged in upper case.
const std::string kPathB = "D:\\UPLOADS\\DOOM19S.ZIP";

// The answers as the operator types them into the real program: the echo on
// row 18, the jump question, Q ending the run, the scan going on to the
// next line, a read-only file on disk, the kill log's bytes. The letter
// rules on their own (the kill flags, the tally) are the unit answer
// table's.
struct AnswerCase {
  // The cases name their fields in designated initializers, which C++ wants in the order of
  // declaration; moving a field here means moving it in the cases too.
  const char* what;
  std::string answer;
  bool aReadOnly = false;
  bool jumps = false;  // the jump question follows, answered with Enter
  bool stops = false;  // the run ends at once (Q)
  // Whether each file is still on the disk after the run, checked apart from what the screen and
  // the log claim.
  bool aLeft = true, bLeft = true;
  // The exact bytes expected. The order follows the letters typed: "BA" logs B's path before A's.
  std::string killLog = "";
  // Rows belong to sides and not to the order of the letters: after "BA" A's outcome is still on
  // row 19 and B's on row 20. "neither killed" also goes on row 19.
  std::string row19 = "", row20 = "";
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// A probable duplicate, then one more line that the scan reads unless the
// answer ends the run.
TEST_P(AnswerTest, CarriesOutTheLettersInTheOrderTyped) {
  const AnswerCase& c = GetParam();
  Library library;
  library.AddFile("d/games/doom19s.zip", 40960, "1994-11-02");
  library.AddFile("d/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  // The third index line, which has no partner. Its name on row 1 tells whether the scan went on
  // after the answer.
  library.AddFile("d/uploads/ZZTOP.TXT", 10);
  // Done before zemp starts, so that the deletion itself meets the read-only file.
  if (c.aReadOnly) library.MakeReadOnly("d/games/doom19s.zip");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"},
                       {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2", "ZZTOP.TXT   2"});
  TmuxSession tmux(library.root(), Zemp(library));
  ASSERT_TRUE(AwaitQuestion(tmux, "Probable Duplicate Files of DOOM19S.ZIP"));

  Answer(tmux, kQuestion, c.answer);
  if (c.jumps) {
    ASSERT_TRUE(AwaitJumpQuestion(tmux)) << tmux.Tmux("capture-pane -p");
    // Enter alone gives an empty jump text, which passes no line over, so the scan still reaches
    // ZZTOP.TXT.
    tmux.Key("Enter");
  }
  ASSERT_EQ(tmux.WaitForExit(), 0);

  std::vector<std::string> screen = tmux.Screen();
  // After Q the third line is not read and the title stands alone; otherwise its name and number 3
  // are on the row.
  EXPECT_EQ(RowIn(screen, 1),
            c.stops ? kTitle : RowOf({{1, kTitle}, {25, "ZZTOP.TXT"}, {40, " 3"}}));
  EXPECT_EQ(RowIn(screen, 3), "Probable Duplicate Files of DOOM19S.ZIP");
  // After a jump, row 18 holds the jump question in place of the pair question and its answer; the
  // empty jump text adds nothing to it.
  EXPECT_EQ(RowIn(screen, 18), Trimmed(c.jumps ? kJumpQuestion : kQuestion + c.answer));
  EXPECT_EQ(RowIn(screen, 19), c.row19);
  EXPECT_EQ(RowIn(screen, 20), c.row20);
  // The run leaves the cursor at the start of the row under the two outcome rows, where the
  // shell's output can follow without covering them.
  EXPECT_EQ(tmux.Cursor(), std::make_pair(21, 1));
  EXPECT_EQ(library.Exists("d/games/doom19s.zip"), c.aLeft);
  EXPECT_EQ(library.Exists("d/uploads/DOOM19S.ZIP"), c.bLeft);
  EXPECT_EQ(library.ReadText("KILLED.FIL"), c.killLog);
}

// Both messages start at column 1 of row 19. "neither killed" has 14 characters and "Unable to
// kill A." has 17, so the shorter one can't cover the longer, and the expected row is built from
// both.
const std::string kNeitherOverUnable = RowOf({{1, "Unable to kill A."}, {1, "neither killed"}});

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::Values(
    AnswerCase{.what = "A", .answer = "A", .aLeft = false, .killLog = Logged({kPathA}),
               .row19 = "A. killed"},
    AnswerCase{.what = "B", .answer = "B", .bLeft = false, .killLog = Logged({kPathB}),
               .row20 = "B. killed"},
    AnswerCase{.what = "AB", .answer = "AB", .aLeft = false, .bLeft = false,
               .killLog = Logged({kPathA, kPathB}), .row19 = "A. killed", .row20 = "B. killed"},
    AnswerCase{.what = "BA", .answer = "BA", .aLeft = false, .bLeft = false,
               .killLog = Logged({kPathB, kPathA}), .row19 = "A. killed", .row20 = "B. killed"},
    AnswerCase{.what = "LowerCase", .answer = "ba", .aLeft = false, .bLeft = false,
               .killLog = Logged({kPathB, kPathA}), .row19 = "A. killed", .row20 = "B. killed"},
    // The second A finds the file gone, so nothing counts as killed.
    AnswerCase{.what = "AA", .answer = "AA", .aLeft = false, .killLog = Logged({kPathA}),
               .row19 = "A. killed"},
    AnswerCase{.what = "AJ", .answer = "AJ", .jumps = true, .aLeft = false,
               .killLog = Logged({kPathA}), .row19 = "A. killed"},
    AnswerCase{.what = "JA", .answer = "JA", .jumps = true, .row19 = "neither killed"},
    AnswerCase{.what = "Q", .answer = "Q", .stops = true},
    AnswerCase{.what = "AQ", .answer = "AQ", .stops = true, .aLeft = false,
               .killLog = Logged({kPathA}), .row19 = "A. killed"},
    AnswerCase{.what = "QA", .answer = "QA", .stops = true},
    AnswerCase{.what = "Empty", .answer = "", .row19 = "neither killed"},
    AnswerCase{.what = "OtherLetters", .answer = "X C", .row19 = "neither killed"},
    AnswerCase{.what = "ReadOnlyA", .answer = "A", .aReadOnly = true,
               .row19 = kNeitherOverUnable},
    AnswerCase{.what = "ReadOnlyAThenB", .answer = "AB", .aReadOnly = true, .bLeft = false,
               .killLog = Logged({kPathB}), .row19 = "Unable to kill A.", .row20 = "B. killed"}),
    [](const auto& info) { return std::string(info.param.what); });
// clang-format on

// --- Protected files --------------------------------------------------------

class ProtectedATest : public ::testing::TestWithParam<const char*> {};

// A lies on the protected drive E:, written with its letter in either case;
// B is larger but older, so the question is asked.
TEST_P(ProtectedATest, RefusesEveryAnswerThatNamesAAndAsksAgain) {
  std::string location = GetParam();
  Library library;
  library.AddFile("e/archive/QMODEM45.ZIP", 49152, "1995-01-20");
  library.AddFile("d/games/qmodem46.zip", 51200, "1994-02-28");
  // A name of 12 characters fills its whole field, so the area number follows with no blank
  // between. QMODEM45.ZIP comes first and is A; its area 2 is the protected location.
  library.WriteIndexes({"D:\\GAMES\\", location}, {"QMODEM45.ZIP2", "QMODEM46.ZIP1"});
  TmuxSession tmux(library.root(), Zemp(library, "/NODELETEDRIVE=E"));
  ASSERT_TRUE(AwaitQuestion(tmux, "Possible older version QMODEM"));
  // Row 7 is A's location, expected in the letter case of LIDX.DEF, so the drive must be
  // recognised as protected in lower case too.
  EXPECT_EQ(tmux.Row(7), " no kill-> " + location);
  EXPECT_EQ(tmux.Row(16), "   A. is protected");

  // One A anywhere refuses the whole answer: "ab" and "BA" must not delete B, and the Q in "qa"
  // must not end the run. AwaitQuestion then proves that the typed letters were wiped and the same
  // pair is asked again.
  for (const char* refused : {"A", "ab", "BA", "qa"}) {
    Answer(tmux, kQuestion, refused);
    ASSERT_TRUE(AwaitQuestion(tmux, "Possible older version QMODEM"))
        << refused << "\n"
        << tmux.Tmux("capture-pane -p");
  }
  Answer(tmux, kQuestion, "b");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(tmux.Row(18), kQuestion + "b");
  // A was not acted on, so its outcome row stays blank while B's is filled.
  EXPECT_EQ(tmux.Row(19), "");
  EXPECT_EQ(tmux.Row(20), "B. killed");
  EXPECT_TRUE(library.Exists("e/archive/QMODEM45.ZIP"));
  EXPECT_FALSE(library.Exists("d/games/qmodem46.zip"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), Logged({"D:\\GAMES\\QMODEM46.ZIP"}));
}

INSTANTIATE_TEST_SUITE_P(DriveLetters, ProtectedATest,
                         ::testing::Values("E:\\ARCHIVE\\", "e:\\archive\\"), [](const auto& info) {
                           // Names the two cases UpperCase and LowerCase by the drive letter, as a
                           // path's colon and backslashes can't stand in a test name.
                           return std::string(info.param[0] == 'E' ? "Upper" : "Lower") + "Case";
                         });

struct SkipCase {
  const char* what;
  // The order of the lines decides which file is A: the first of the pair is A, whichever is the
  // newer version.
  std::vector<std::string> fileIndex;
  std::string protectedRow;
};

class SkipRuleTest : public ::testing::TestWithParam<SkipCase> {};

// The one deletable file is both the larger and the newer: the pair is shown
// without a question and the scan goes on by itself.
TEST_P(SkipRuleTest, ShowsThePairWithoutAskingAndGoesOn) {
  const SkipCase& c = GetParam();
  Library library;
  // The sizes are those of ProtectedATest with the dates swapped. The deletable QMODEM46.ZIP is
  // now larger (51200 against 49152) and also newer (1995 against 1994), and that takes the
  // question away.
  library.AddFile("e/archive/QMODEM45.ZIP", 49152, "1994-02-28");
  library.AddFile("d/games/QMODEM46.ZIP", 51200, "1995-01-20");
  library.AddFile("d/games/ZZTOP.TXT", 10);
  library.WriteIndexes({"D:\\GAMES\\", "E:\\ARCHIVE\\"}, c.fileIndex);
  TmuxSession tmux(library.root(), Zemp(library, "/NODELETEDRIVE=E"));
  // The test sends no key at all, so the run can end only if no question waits for an answer.
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Tmux("capture-pane -p");

  EXPECT_EQ(tmux.Row(1), RowOf({{1, kTitle}, {25, "ZZTOP.TXT"}, {40, " 3"}}));
  EXPECT_EQ(tmux.Row(3), "Possible older version QMODEM");
  EXPECT_EQ(tmux.Row(16), c.protectedRow);
  // Without a question row 18 stays blank, yet the outcome "neither killed" is still written on
  // row 19.
  EXPECT_EQ(tmux.Row(18), "");
  EXPECT_EQ(tmux.Row(19), "neither killed");
  EXPECT_EQ(tmux.Cursor(), std::make_pair(21, 1));
  EXPECT_TRUE(library.Exists("e/archive/QMODEM45.ZIP"));
  EXPECT_TRUE(library.Exists("d/games/QMODEM46.ZIP"));
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SkipRuleTest,
    ::testing::Values(SkipCase{"AProtected",
                               {"QMODEM45.ZIP2", "QMODEM46.ZIP1", "ZZTOP.TXT   1"},
                               "   A. is protected"},
                      // The names are out of order, so that A is the newer one.
                      SkipCase{"BProtected",
                               {"QMODEM46.ZIP1", "QMODEM45.ZIP2", "ZZTOP.TXT   1"},
                               "   B. is protected"}),
    [](const auto& info) { return std::string(info.param.what); });

// --- The jump ---------------------------------------------------------------

struct JumpCase {
  const char* what;
  std::string jumpText;                // typed after J
  // Each of these is answered with Enter alone. An empty list means that the run must end with no
  // further question.
  std::vector<std::string> nextPairs;  // the headlines asked after the jump
  // The bare title when the last line completed a pair, otherwise the name and number of the last
  // line.
  std::string rowOne;                  // once the run is over
};

class JumpTest : public ::testing::TestWithParam<JumpCase> {};

// Six lines: the pair GAME (lines 1 and 2), where the operator jumps; the
// pair DOOM19S.ZIP (3 and 4); the pair QMODEM (5 and 6).
TEST_P(JumpTest, PassesOverLinesWithoutTheText) {
  const JumpCase& c = GetParam();
  Library library;
  library.AddFile("d/games/GAME12.ZIP", 20480, "1993-06-14");
  library.AddFile("d/uploads/GAME13.ZIP", 22528, "1994-01-09");
  library.AddFile("d/games/DOOM19S.ZIP", 40960, "1994-11-02");
  library.AddFile("d/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  library.AddFile("d/games/QMODEM45.ZIP", 49152, "1994-02-28");
  library.AddFile("d/uploads/QMODEM46.ZIP", 51200, "1995-01-20");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"},
                       {"GAME12.ZIP  1", "GAME13.ZIP  2", "DOOM19S.ZIP 1", "DOOM19S.ZIP 2",
                        "QMODEM45.ZIP1", "QMODEM46.ZIP2"});
  TmuxSession tmux(library.root(), Zemp(library));
  ASSERT_TRUE(AwaitQuestion(tmux, "Possible older version GAME"));
  // A lower-case j counts like J. The question is awaited first, and then the jump question, as
  // both use row 18.
  Answer(tmux, kQuestion, "j");
  ASSERT_TRUE(AwaitJumpQuestion(tmux));
  Answer(tmux, kJumpQuestion, c.jumpText);

  for (const std::string& headline : c.nextPairs) {
    ASSERT_TRUE(AwaitQuestion(tmux, headline)) << headline << "\n" << tmux.Tmux("capture-pane -p");
    Answer(tmux, kQuestion, "");
  }
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Tmux("capture-pane -p");
  EXPECT_EQ(tmux.Row(1), c.rowOne);
  // No answer in this test holds an A or a B, so the log must stay empty.
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JumpTest,
    ::testing::Values(
        // Typed in lower case, looked for in upper case: stops at line 5,
        // which forms no pair with GAME13.ZIP, and line 6 is read as usual.
        JumpCase{"StopsAtTheFirstLineWithIt", "qmodem", {"Possible older version QMODEM"}, kTitle},
        JumpCase{"StopsAtTheLastLineWithIt",
                 "QMODEM46",
                 {},
                 RowOf({{1, kTitle}, {25, "QMODEM46.ZIP"}, {40, " 6"}})},
        JumpCase{"RunsToTheLastLine",
                 "NOWHERE",
                 {},
                 RowOf({{1, kTitle}, {25, "QMODEM46.ZIP"}, {40, " 6"}})},
        JumpCase{"EmptyTextPassesNothingOver",
                 "",
                 {"Probable Duplicate Files of DOOM19S.ZIP", "Possible older version QMODEM"},
                 kTitle}),
    [](const auto& info) { return std::string(info.param.what); });

// --- The kill log -----------------------------------------------------------

TEST(KillLog, HoldsEachDeletionBeforeTheNextQuestion) {
  Library library;
  library.AddFile("d/games/GAME12.ZIP", 20480, "1993-06-14");
  library.AddFile("d/uploads/GAME13.ZIP", 22528, "1994-01-09");
  library.AddFile("d/games/DOOM19S.ZIP", 40960, "1994-11-02");
  library.AddFile("d/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"},
                       {"GAME12.ZIP  1", "GAME13.ZIP  2", "DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  // The single quotes keep sh from eating the backslash. D:\GONE.LOG is then GONE.LOG in the
  // folder d, where the test reads it.
  TmuxSession tmux(library.root(), Zemp(library, "'/LOGDELTO=D:\\GONE.LOG'"));
  ASSERT_TRUE(AwaitQuestion(tmux, "Possible older version GAME"));
  Answer(tmux, kQuestion, "A");
  ASSERT_TRUE(AwaitQuestion(tmux, "Probable Duplicate Files of DOOM19S.ZIP"));
  // Read while zemp waits at the second question, so the entry must have reached the file by then
  // and not just at the end of the run.
  EXPECT_EQ(library.ReadText("d/GONE.LOG"), Logged({"D:\\GAMES\\GAME12.ZIP"}));
  Answer(tmux, kQuestion, "Q");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  // Q adds no entry and takes none away.
  EXPECT_EQ(library.ReadText("d/GONE.LOG"), Logged({"D:\\GAMES\\GAME12.ZIP"}));
  EXPECT_FALSE(library.Exists("d/games/GAME12.ZIP"));
  EXPECT_TRUE(library.Exists("d/games/DOOM19S.ZIP"));
}

TEST(KillLog, NewLinesCoverAnEndOfFileMark) {
  Library library;
  library.AddFile("d/games/doom19s.zip", 40960, "1994-11-02");
  library.AddFile("d/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  // The old log ends with two bytes 1A, the end-of-file mark of DOS text files. The new line must
  // start where the first of them stood, directly after the old CR LF.
  library.WriteText("KILLED.FIL", "C:\\OLD\\X.ZIP\r\n\x1a\x1a");
  PlainRun run = RunPlain(library.root(), library.DriveOption('D', "d"), "b\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Neither mark is left, before the new line or after it, and the old entry is kept.
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "C:\\OLD\\X.ZIP\r\n" + kPathB + "\r\n");
}

// --- The plain mode ---------------------------------------------------------

// With no one to answer, every pair is printed, with its question where one
// is asked, and nothing is deleted.
TEST(PlainMode, ReviewsEveryPairAndDeletesNothing) {
  Library library;
  // In index order, two to a pair. The list also serves the last check, that all of these files
  // are still there.
  const std::vector<std::string> files = {"d/games/ARJ241A.EXE", "d/uploads/ARJ250.EXE",
                                          "d/games/DOOM19S.ZIP", "d/uploads/DOOM19S.ZIP",
                                          "e/archive/GAME12.ZIP", "d/games/GAME13.ZIP",
                                          "d/games/PKZ204G.EXE", "e/archive/PKZ204G.EXE"};
  library.AddFile(files[0], 30208, "1992-04-06");
  library.AddFile(files[1], 30720, "1993-05-11");
  library.AddFile(files[2], 40960, "1994-11-02");
  library.AddFile(files[3], 40960, "1995-03-17");
  library.AddFile(files[4], 20000, "1993-01-01");  // protected, smaller and older:
  library.AddFile(files[5], 22000, "1994-01-01");  // no question for this pair
  // Same name, size and date, with B protected: the deletable A is neither larger nor newer, so
  // this pair is asked about, unlike GAME above.
  library.AddFile(files[6], 28672, "1993-02-01");
  library.AddFile(files[7], 28672, "1993-02-01");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\", "E:\\ARCHIVE\\"},
                       {"ARJ241A.EXE 1", "ARJ250.EXE  2", "DOOM19S.ZIP 1", "DOOM19S.ZIP 2",
                        "GAME12.ZIP  3", "GAME13.ZIP  1", "PKZ204G.EXE 1", "PKZ204G.EXE 3"});
  // No input is passed, so the first question already meets the end of input, which counts as an
  // empty answer.
  PlainRun run = RunPlain(library.root(), library.DriveOption('D', "d") + " " +
                                              library.DriveOption('E', "e") + " /NODELETEDRIVE=E");
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::vector<std::string>> screens = PlainScreens(run.out);
  struct Shown {
    std::string headline;
    bool asked;
  };
  const std::vector<Shown> shown = {{"Possible older version ARJ", true},
                                    {"Probable Duplicate Files of DOOM19S.ZIP", true},
                                    {"Possible older version GAME", false},
                                    {"Probable Duplicate Files of PKZ204G.EXE", true}};
  // An assertion that stops the test, because the loops below index the screens by the number of
  // expected pairs.
  ASSERT_EQ(screens.size(), shown.size()) << "each pair once, the last too: " << run.out;
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(RowIn(screens[i], 3), shown[i].headline);
    EXPECT_EQ(RowIn(screens[i], 18), shown[i].asked ? Trimmed(kQuestion) : "") << i;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    // Holds for GAME too, which gets its outcome line without having been asked.
    EXPECT_EQ(RowIn(screens[i], 19), "neither killed") << "printed after the answer: " << i;
  }
  // The last pair is looked at once more, as no later pair follows it to make it print.
  const std::vector<std::string>& last = screens.back();
  EXPECT_EQ(RowIn(last, 3), shown.back().headline);
  EXPECT_EQ(RowIn(last, 16), "   B. is protected");
  EXPECT_EQ(RowIn(last, 19), "neither killed");
  for (const std::string& file : files) EXPECT_TRUE(library.Exists(file)) << file;
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "");
}

// The report shows what each answer did, a deletion that failed among them;
// an answer refused for a protected file is not a screen of its own.
TEST(PlainMode, EachPairIsPrintedWithTheOutcomeOfItsAnswer) {
  Library library;
  library.AddFile("d/games/DOOM19S.ZIP", 40960, "1994-11-02");
  library.AddFile("d/uploads/DOOM19S.ZIP", 40960, "1995-03-17");
  // On drive D:, so it is not protected and the answer b is accepted; the deletion then fails.
  library.MakeReadOnly("d/uploads/DOOM19S.ZIP");
  library.AddFile("d/games/GAME12.ZIP", 20480, "1993-06-14");
  library.AddFile("e/archive/GAME13.ZIP", 22528, "1994-01-09");
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\", "E:\\ARCHIVE\\"},
                       {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2", "GAME12.ZIP  1", "GAME13.ZIP  3"});
  // Three answers for two pairs: the first b meets the read-only file, the second b is refused
  // because GAME13.ZIP is on the protected drive, and a answers the repeated question.
  PlainRun run = RunPlain(library.root(), library.DriveOption('D', "d") + " " +
                                              library.DriveOption('E', "e") + " /NODELETEDRIVE=E",
                          "b\nb\na\n");
  // A deletion that failed doesn't change the exit status, which stays 0.
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> screens = PlainScreens(run.out);
  ASSERT_EQ(screens.size(), 2u) << "each pair once, the last too: " << run.out;
  EXPECT_EQ(RowIn(screens[0], 18), kQuestion + "b");
  // B's failure has row 20 to itself, so both messages can be read in full, unlike a failure of A.
  EXPECT_EQ(RowIn(screens[0], 19), "neither killed");
  EXPECT_EQ(RowIn(screens[0], 20), "Unable to kill B.");
  EXPECT_EQ(RowIn(screens[1], 3), "Possible older version GAME");
  EXPECT_EQ(RowIn(screens[1], 18), kQuestion + "a") << "the refused b is not shown";
  EXPECT_EQ(RowIn(screens[1], 19), "A. killed");
  EXPECT_EQ(library.ReadText("KILLED.FIL"), "D:\\GAMES\\GAME12.ZIP\r\n");
  // The 20480 bytes are the size of GAME12.ZIP. Though b was typed twice without deleting
  // anything, the total expected is 1.
  EXPECT_NE(run.err.find("zemp: 1 file deleted (20480 bytes freed), 1 deletion refused or failed\n"),
            std::string::npos)
      << run.err;
}

// A closed standard input reads as the end of input: every question gets the
// empty answer and the run ends.
TEST(PlainMode, AClosedStandardInputIsTheEndOfInput) {
  Library library;
  library.AddFile("d/games/DOOM19S.ZIP", 100);
  library.AddFile("d/uploads/DOOM19S.ZIP", 100);
  library.WriteIndexes({"D:\\GAMES\\", "D:\\UPLOADS\\"}, {"DOOM19S.ZIP 1", "DOOM19S.ZIP 2"});
  // Runs through the shell because "<&-" has to close standard input, where RunPlain would feed it
  // from a file. If zemp waited for an answer, timeout would end it after 10 seconds with status
  // 124, and the check for status 0 would fail.
  std::string out = Shell("cd " + ShellQuoted(library.root()) + " && timeout 10 " +
                          ZempCommand() + " " + library.DriveOption('D', "d") +
                          " <&- 2>&1; echo status $?");
  EXPECT_NE(out.find("Probable Duplicate Files of DOOM19S.ZIP"), std::string::npos) << out;
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
  EXPECT_TRUE(library.Exists("d/games/DOOM19S.ZIP"));
  EXPECT_TRUE(library.Exists("d/uploads/DOOM19S.ZIP"));
}

}  // namespace
}  // namespace zemp::e2e
