/*
 * Checks the option parser at three levels: the command tail through a table of cases, single
 * option lines through Parse, and whole configuration files through Configure, which feeds them
 * from memory. Both helpers take the starting settings by value and return the changed copy, so
 * the result of one can be handed to the other to test which setting wins.
 */
#include "run/settings.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

struct CommandLineCase {
  std::string tail;
  std::string optionLine;
  std::string configurationFile;
};
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << '"' << c.tail << '"'; }

// The strings with a CR or NUL need an explicit length, since a plain literal would stop at the
// NUL. Trailing blanks of the tail stay: "  my.cfg  " loses its two leading ones, keeps two and
// gains one, which makes three.
const CommandLineCase kCommandTails[] = {
    {"", " ", "ZEMP.CFG"},
    {"   ", " ", "ZEMP.CFG"},
    {"my.cfg /sharing", "MY.CFG /SHARING ", "MY.CFG"},
    {"  my.cfg  ", "MY.CFG   ", "MY.CFG"},
    {"/SHARING /LIDX=A.DEF", "/SHARING /LIDX=A.DEF ", "ZEMP.CFG"},
    {"MY.CFG/SHARING", "MY.CFG/SHARING ", "MY.CFG/SHARING"},
    {"A\tB.CFG /X", "A\tB.CFG /X ", "A\tB.CFG"},  // a tab does not end the word
    {std::string("X.CFG\r/LIDX=Y", 12), "X.CFG ", "X.CFG"},
    {std::string("X.CFG\0/LIDX=Y", 13), "X.CFG ", "X.CFG"},
    {"\xe4.cfg", "\xe4.CFG ", "\xe4.CFG"},  // only a to z change case
};

class CommandTailTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandTailTest, TakeCommandLineFindsTheConfigurationFile) {
  CommandLine line = TakeCommandLine(GetParam().tail);
  EXPECT_EQ(line.optionLine, GetParam().optionLine);
  EXPECT_EQ(line.configurationFile, GetParam().configurationFile);
}

INSTANTIATE_TEST_SUITE_P(Settings, CommandTailTest, testing::ValuesIn(kCommandTails));

// The line is taken by value because ParseOptions changes it in place. A key that the line lacks
// leaves the default, or the value in the settings passed in.
Settings Parse(std::string line, Settings settings = {}) {
  ParseOptions(line, settings);
  return settings;
}

TEST(Settings, ParseOptionsReadsKeysAnywhereInTheLine) {
  // The blank after "/FIDX=" is dropped, and "/LOGDELTO" ends that value although no blank stands
  // before it.
  Settings s = Parse("MY.CFG /SHARING /LIDX=L.DEF /FIDX= F.DEF/LOGDELTO=K.LOG /NODELETEDRIVE=CD ");
  EXPECT_TRUE(s.shareMode);
  EXPECT_EQ(s.locationIndexPath, "L.DEF");
  EXPECT_EQ(s.fileIndexPath, "F.DEF");
  EXPECT_EQ(s.killLogPath, "K.LOG");
  EXPECT_EQ(s.noDeleteDrives, "CD");

  EXPECT_EQ(Parse("/LIDX=A.DEF ").locationIndexPath, "A.DEF") << "the first word counts as options";
  EXPECT_EQ(Parse("/LIDX=C:\\MY DIR\\L.DEF ").locationIndexPath, "C:\\MYDIR\\L.DEF");
  // A value ends at the next "/", so a path written with forward slashes keeps only "C:".
  EXPECT_EQ(Parse("/LIDX=C:/DATA/L.DEF ").locationIndexPath, "C:");
  EXPECT_EQ(Parse("/LIDX=A /LIDX=B ").locationIndexPath, "A") << "the first occurrence counts";
  EXPECT_EQ(Parse("/LIDX= ").locationIndexPath, "");
  EXPECT_EQ(Parse("/LIDX ").locationIndexPath, "LIDX.DEF") << "a key without = is ignored";
  EXPECT_EQ(Parse("/LIDX=A\tB ").locationIndexPath, "A\tB");
  EXPECT_EQ(Parse("/NODELETEDRIVE=C:D: ").noDeleteDrives, "C:D:");
  // The key is matched with its "/" but without regard to what follows it, so "/SHARINGX" counts
  // and a bare "SHARING" does not.
  EXPECT_TRUE(Parse("/SHARINGX ").shareMode);
  EXPECT_TRUE(Parse("/SHARING=NO ").shareMode);
  EXPECT_FALSE(Parse("SHARING ").shareMode);
  Settings shared;
  shared.shareMode = true;
  EXPECT_TRUE(Parse("/LIDX=X ", shared).shareMode) << "nothing switches sharing off";
}

TEST(Settings, RemoveBlanksAndTrimBoth) {
  std::string text = "MY.CFG /SHARING /LIDX=L.DEF ";
  RemoveBlanks(text);
  EXPECT_EQ(text, "MY.CFG/SHARING/LIDX=L.DEF/");
  text = "   ";
  RemoveBlanks(text);
  EXPECT_EQ(text, "/");
  text = "NOBLANKS";
  RemoveBlanks(text);
  EXPECT_EQ(text, "NOBLANKS");
  text = "  \tA B  ";
  TrimBoth(text);
  EXPECT_EQ(text, "\tA B");
}

Settings Configure(const std::string& bytes, Settings settings = {}) {
  TextFile file(std::make_unique<StringSource>(bytes));
  ReadConfiguration(file, settings);
  return settings;
}

TEST(Settings, ConfigurationLinesApplyInOrder) {
  // Both values start from the command line, so the test also shows that the file overrides it.
  // The location index goes from CMD.DEF to FIRST.DEF to SECOND.DEF. A "*" in column 2 starts no
  // comment, so that line sets the file index.
  Settings fromCommandLine = Parse("/LIDX=CMD.DEF /FIDX=CMD.DEF ");
  Settings s = Configure(
      "* /LIDX=COMMENT.DEF\r\n"
      "\r\n"
      "   \r\n"
      "/lidx=first.def\r\n"
      " * /FIDX=NOTACOMMENT.DEF\r\n"
      "/LIDX=SECOND.DEF\r\n",
      fromCommandLine);
  EXPECT_EQ(s.locationIndexPath, "SECOND.DEF") << "the later line counts";
  EXPECT_EQ(s.fileIndexPath, "NOTACOMMENT.DEF");
}

// A file written by a host editor ends its lines with LF alone; a comment on
// its first line must not swallow the lines below it.
TEST(Settings, LineFeedOnlyConfigurationHasOneOptionLinePerLine) {
  // Were the three lines taken as one, the leading "*" would make all of it a comment and both
  // values would keep their defaults.
  Settings settings = Configure("* keep drive E safe\n/NODELETEDRIVE=E\n/LIDX=x.def\n");
  EXPECT_EQ(settings.noDeleteDrives, "E");
  EXPECT_EQ(settings.locationIndexPath, "X.DEF");
  settings = Configure("/LIDX=X.DEF\n/FIDX=Y.DEF\n");
  EXPECT_EQ(settings.locationIndexPath, "X.DEF") << "no line feed inside a value";
  EXPECT_EQ(settings.fileIndexPath, "Y.DEF");
}

}  // namespace
}  // namespace zemp
