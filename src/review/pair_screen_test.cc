/*
 * Runs ShowPair against an in-memory console and checks the rows drawn, the answer returned and
 * how often the question was asked. Answers and keys are queued before the call, because ShowPair
 * returns only once it has an acceptable answer or nothing to ask. DateKey and ComparisonText are
 * also checked directly, without a screen.
 */
#include "review/pair_screen.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_console.h"
#include "text/stop.h"

namespace zemp {
namespace {

// A file of area 1, in C:\FILES\GAMES\, or of area 2, in D:\NEW\.
FileRecord File(const std::string& name, int64_t size, const std::string& date, int16_t area) {
  FileRecord file;
  file.name = name;
  file.size = size;
  file.date = date;
  file.area = area;
  // Other areas get an empty location, which lets a test check that nothing is written for it.
  file.location = area == 1 ? "C:\\FILES\\GAMES\\" : area == 2 ? "D:\\NEW\\" : "";
  return file;
}

struct PairScreenTest : ::testing::Test {
  // Leaves sameFile at its default, so the test of one file shown twice calls ShowPair itself.
  std::string Show(const FileRecord& a, const FileRecord& b, bool aDeletable = true,
                   bool bDeletable = true) {
    return ShowPair(m.console, a, b, Deletability{aDeletable, bDeletable});
  }
  MemoryConsole m;
};

TEST_F(PairScreenTest, DrawsBothFilesAtTheirColumns) {
  m.keyboard.Answer("ab");
  EXPECT_EQ(Show(File("GAME12.ZIP", 12345, "03-05-1994", 1), File("GAME13.ZIP", 0, "12-31-1993", 2)),
            "AB");
  // A has both marks: 12345 is more than 0, and the key 199403-05 sorts after 199312-31. Sizes
  // begin at column 13, one further than dates, because NumberText puts a blank in front.
  const std::vector<std::string> expected = {
      /* 6*/ "A.       GAME12.ZIP",
      /* 7*/ "           C:\\FILES\\GAMES\\",
      /* 8*/ " larger ->  12345",
      /* 9*/ "  newer -> 03-05-1994",
      /*10*/ "",
      /*11*/ "B.       GAME13.ZIP",
      /*12*/ "           D:\\NEW\\",
      /*13*/ "            0",
      /*14*/ "           12-31-1993",
      /*15*/ "",
      /*16*/ "",
      /*17*/ "",
      /*18*/ std::string(kPairQuestion) + "ab",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m.Row(6 + i), expected[i]) << "row " << 6 + i;
  // Ending the typed line moves the cursor down from row 18.
  EXPECT_EQ(m.console.grid().cursorRow(), 19);
}

TEST_F(PairScreenTest, MarksTheLargerAndNewerSideOfB) {
  m.keyboard.Answer("");
  // The date of zeros gives the key 000000-00, which sorts before 198001-01, so B counts as newer.
  Show(File("X1.ZIP", 5, "00-00-0000", 9), File("X1.ZIP", 7, "01-01-1980", 1));
  EXPECT_EQ(m.Row(7), "") << "an empty location writes nothing";
  EXPECT_EQ(m.Row(8), "            5");
  EXPECT_EQ(m.Row(13), " larger ->  7");
  EXPECT_EQ(m.Row(14), "  newer -> 01-01-1980");
}

TEST_F(PairScreenTest, EqualSizesAndDatesMarkNeitherSide) {
  m.keyboard.Answer("");
  Show(File("A.ZIP", 5, "01-02-1990", 1), File("A.ZIP", 5, "01-02-1990", 2));
  // The marks would lie within the first 11 columns; the values start at column 12.
  for (int row : {8, 9, 13, 14}) EXPECT_EQ(m.Row(row).substr(0, 11), std::string(11, ' ')) << row;
}

TEST_F(PairScreenTest, DateKeysOrderByYearFirst) {
  EXPECT_EQ(DateKey("03-05-1994"), "199403-05");
  // Compared as plain text the dates would order the other way, since "12" sorts after "01"; the
  // keys 199501-01 and 199412-31 order rightly.
  EXPECT_GT(DateKey("01-01-1995"), DateKey("12-31-1994"));
}

TEST_F(PairScreenTest, SkipsTheQuestionWhenTheOnlyDeletableFileIsLargerAndNewer) {
  // B is larger (9 against 5) and newer, and A is protected, so no answer is queued and none may
  // be asked for.
  EXPECT_EQ(Show(File("A1.ZIP", 5, "01-01-1990", 1), File("A2.ZIP", 9, "01-01-1991", 2),
                 /*aDeletable=*/false),
            "");
  EXPECT_EQ(m.keyboard.linesAsked, 0);
  EXPECT_EQ(m.Row(7), " no kill-> C:\\FILES\\GAMES\\");
  EXPECT_EQ(m.Row(16), "   A. is protected");
  EXPECT_EQ(m.Row(18), "");
}

TEST_F(PairScreenTest, RefusesAnswersThatNameAProtectedFile) {
  // "qa" is refused too: a protected letter counts even after a Q.
  for (const char* refused : {"A", "AB", "BA", "qa"}) m.keyboard.Answer(refused);
  m.keyboard.Answer("b");
  // B is larger but older, so the question is asked although A is protected.
  EXPECT_EQ(Show(File("A1.ZIP", 5, "01-01-1991", 1), File("A2.ZIP", 9, "01-01-1990", 2),
                 /*aDeletable=*/false),
            "B");
  // Four refusals and the accepted "b".
  EXPECT_EQ(m.keyboard.linesAsked, 5);
  EXPECT_EQ(m.Row(18), std::string(kPairQuestion) + "b");
  // Each refusal blanked row 18 before asking again.
  ASSERT_GE(m.display.askedScreens.size(), 3u);
  // The question's last blank is cut off because the captured rows end without trailing blanks.
  std::string question(kPairQuestion.substr(0, kPairQuestion.size() - 1));
  // Index 2 is the third asking, after "A" and "AB" were refused. The line break right after the
  // question shows that no earlier echo is left on the row.
  EXPECT_NE(m.display.askedScreens[2].find("\n" + question + "\n"), std::string::npos);
}

TEST_F(PairScreenTest, OneFileTwiceIsShownWithNothingToAsk) {
  // Both files are undeletable here as well, so row 16 also shows that the same-file message goes
  // before "A. is protected".
  EXPECT_EQ(ShowPair(m.console, File("A1.ZIP", 5, "01-01-1991", 1), File("A1.ZIP", 5, "01-01-1991", 2),
                     Deletability{false, false, true}),
            "");
  EXPECT_EQ(m.keyboard.linesAsked, 0);
  EXPECT_EQ(m.Row(7), " no kill-> C:\\FILES\\GAMES\\");
  EXPECT_EQ(m.Row(12), " no kill-> D:\\NEW\\");
  EXPECT_EQ(m.Row(16), "   A. and B. are the same file");
  EXPECT_EQ(m.Row(18), "");
}

TEST_F(PairScreenTest, KeysTypedBeforeTheQuestionAppearsDoNotAnswerIt) {
  struct Case {
    const char* typedAhead;
    const char* typedAfter;
    const char* answer;
    bool stops;
  };
  // In the first case two whole answers typed early are dropped and "a" counts. In the second the
  // early "b" must not join the later Enter, so the answer is empty. In the third the answer field
  // is not used, since the call throws.
  const Case cases[] = {
      {"b\rb\r", "a\r", "A", false},
      {"b", "\r", "", false},
      {"b\x03", "a\r", "", true},  // Ctrl-C still ends the run
  };
  for (const Case& c : cases) {
    // Each case has its own console, so keys left unread by one cannot reach the next.
    MemoryConsole console;
    console.keyboard.TypeAhead(c.typedAhead);
    console.keyboard.Type(c.typedAfter);
    auto show = [&] {
      // Equal sizes and dates with both files deletable make sure that the question is asked.
      return ShowPair(console.console, File("A1.ZIP", 5, "01-01-1991", 1),
                      File("A1.ZIP", 5, "01-01-1991", 2), Deletability{true, true});
    };
    if (c.stops) {
      EXPECT_THROW(show(), ProgramStop) << c.typedAhead;
    } else {
      EXPECT_EQ(show(), c.answer) << c.typedAhead;
    }
  }
  // Once the question is on view, what is typed answers it, also after a
  // refusal.
  m.keyboard.Answer("a");
  // A is protected below, so "a" is refused and "b" must answer the second asking.
  m.keyboard.Answer("b");
  EXPECT_EQ(Show(File("A1.ZIP", 5, "01-01-1991", 1), File("A2.ZIP", 9, "01-01-1990", 2),
                 /*aDeletable=*/false),
            "B");
}

TEST_F(PairScreenTest, MarksAProtectedB) {
  m.keyboard.Answer("");
  // B is larger and A is newer, so the question is asked; an empty answer names no file and is
  // accepted at once.
  Show(File("A1.ZIP", 5, "01-01-1991", 1), File("A2.ZIP", 9, "01-01-1990", 2), true, false);
  EXPECT_EQ(m.Row(12), " no kill-> D:\\NEW\\");
  EXPECT_EQ(m.Row(16), "   B. is protected");
}

TEST(PairScreen, WordsEachComparison) {
  // Each comparison gives its outcome, first difference and reason; the number shows only for
  // kDiffer, the reason only for kCannotCompare.
  const std::pair<ContentComparison, const char*> cases[] = {
      {{ContentComparison::kSame, 0, ""}, "same content"},
      {{ContentComparison::kDiffer, 1, ""}, "CONTENTS DIFFER at byte 1"},
      {{ContentComparison::kDiffer, 786449, ""}, "CONTENTS DIFFER at byte 786449"},
      {{ContentComparison::kCannotCompare, 0, "Is a directory"}, "cannot compare: Is a directory"},
      {{ContentComparison::kCannotCompare, 0, "stopped"}, "cannot compare: stopped"},
  };
  for (const auto& [comparison, text] : cases) EXPECT_EQ(ComparisonText(comparison), text);
}

}  // namespace
}  // namespace zemp
