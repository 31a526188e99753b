/*
 * Checks the zemp-index command line through two tables, one of argument lists that parse and one
 * of lists refused with an exact message. A last test covers the largest area count and the two
 * flags that need no area folder.
 */
#include "run/index_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zemp {
namespace {

using ::testing::ElementsAreArray;

struct UsageCase {
  std::vector<std::string> arguments;
  std::vector<std::string> areas;
  std::string out;
  std::string driveD;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << testing::PrintToString(c.arguments); }

class IndexUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(IndexUsageTest, TakesDrivesOutputFolderAndAreasInOrder) {
  const UsageCase& c = GetParam();
  IndexOptions options;
  std::string error;
  ASSERT_TRUE(ParseIndexOptions(c.arguments, options, error)) << error;
  EXPECT_THAT(options.areaFolders, ElementsAreArray(c.areas));
  EXPECT_EQ(options.outFolder, c.out);
  const std::string* d = options.drives.Folder('D');
  // Folder gives null for a drive without a folder, so an empty driveD in the table means that D:
  // was left unmapped.
  EXPECT_EQ(d ? *d : "", c.driveD);
  EXPECT_EQ(*options.drives.Folder('C'), "/");
}

// The second case also shows that a lower-case drive letter maps D:. In the last, "--" is dropped
// and `--out` after it is an area folder like "-".
INSTANTIATE_TEST_SUITE_P(
    IndexOptions, IndexUsageTest,
    testing::Values(UsageCase{{"a", "b"}, {"a", "b"}, "", ""},
                    UsageCase{{"--drive", "d=/srv", "--out", "/o", "a"}, {"a"}, "/o", "/srv"},
                    UsageCase{{"--drive=D=/srv", "--out=/o", "a"}, {"a"}, "/o", "/srv"},
                    UsageCase{{"a", "--out", "/o", "b"}, {"a", "b"}, "/o", ""},
                    UsageCase{{"--", "--out", "-"}, {"--out", "-"}, "", ""}));

struct MisuseCase {
  std::vector<std::string> arguments;
  std::string error;
};
// Prints the message alone, which keeps the case of 1000 arguments short in the test output.
void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.error; }

// `--out=` with nothing after it is refused like a missing value, and the last case stands one
// above the limit of 999.
const MisuseCase kMisuses[] = {
    {{}, "no area folder given"},
    {{"--out", "/o"}, "no area folder given"},
    {{"--verbose", "a"}, "unknown option --verbose"},
    {{"-h"}, "unknown option -h"},
    {{"a", "--drive"}, "--drive needs a mapping X=DIR"},
    {{"--drive", "D/srv", "a"}, "malformed drive mapping 'D/srv': expected X=DIR"},
    {{"a", "--out"}, "--out needs a folder"},
    {{"--out=", "a"}, "--out needs a folder"},
    {{"--drive", "D=/a", "--drive", "D=/b", "a"}, "drive D: is mapped twice, to /a and to /b"},
    {std::vector<std::string>(1000, "a"),
     "1000 area folders given; the location index holds at most 999"},
};

class IndexMisuseTest : public testing::TestWithParam<MisuseCase> {};

TEST_P(IndexMisuseTest, IsRefusedWithItsMessage) {
  IndexOptions options;
  std::string error;
  EXPECT_FALSE(ParseIndexOptions(GetParam().arguments, options, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(IndexOptions, IndexMisuseTest, testing::ValuesIn(kMisuses));

TEST(IndexOptions, TakesAsManyAreasAsTheIndexHoldsAndTheHelpFlags) {
  IndexOptions options;
  std::string error;
  EXPECT_TRUE(ParseIndexOptions(std::vector<std::string>(999, "a"), options, error));
  // A fresh IndexOptions for each parse: the parser appends to areaFolders, and the 999 left from
  // above would hide whether --help works without an area folder.
  IndexOptions help;
  EXPECT_TRUE(ParseIndexOptions({"--help"}, help, error));
  EXPECT_TRUE(help.help);
  IndexOptions version;
  EXPECT_TRUE(ParseIndexOptions({"--version"}, version, error));
  EXPECT_TRUE(version.version);
}

}  // namespace
}  // namespace zemp
