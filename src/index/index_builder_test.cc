/*
 * Checks the index builder from its path helpers up to the finished index texts. The parameterised
 * tests run tables of cases through NormalisedHostPath, DosLocation and DosNameFault, which need
 * no files. IndexBuilderTest then makes real folders in a temporary library mapped to D: and
 * compares the output of BuildIndexFiles byte for byte. The tests use a POSIX host and need a file
 * system that tells upper from lower case, since some names differ in nothing else.
 */
#include "index/index_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/posix_host.h"
#include "platform/testing/temp_folder.h"
#include "text/short_name.h"

namespace zemp {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The first of each pair is the path given, the second the result expected; the derived fixture
// below reuses the type with other working folders.
class NormalisedHostPathTest
    : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(NormalisedHostPathTest, MakesThePathAbsoluteAndResolvesDotsByName) {
  EXPECT_EQ(NormalisedHostPath("/srv/lib", GetParam().first), GetParam().second);
}

// Four ".." against the two components of /srv/lib show that the surplus is dropped and "/"
// remains. The empty path adds no components and gives the working folder itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalisedHostPathTest,
    testing::Values(std::pair{"files", "/srv/lib/files"}, std::pair{".", "/srv/lib"},
                    std::pair{"../other//a/", "/srv/other/a"},
                    std::pair{"/abs/./x/../y", "/abs/y"}, std::pair{"/../../x", "/x"},
                    std::pair{"../../../..", "/"}, std::pair{"", "/srv/lib"}));

// The same on a host of drive letters, the working folder C:/srv/lib: a
// drive's root is never climbed above, and a path from "/" alone is on the
// working folder's drive.
class NormalisedDrivePathTest : public NormalisedHostPathTest {};

TEST_P(NormalisedDrivePathTest, KeepsEachPathOnItsDrive) {
  EXPECT_EQ(NormalisedHostPath("C:/srv/lib", GetParam().first), GetParam().second);
}

// "d:/" keeps its lower-case letter, as normalising does not change case. For a network path the
// server and share belong to the root, so the ".." removes "x" and nothing above it.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalisedDrivePathTest,
    testing::Values(std::pair{"files", "C:/srv/lib/files"}, std::pair{"../../../..", "C:/"},
                    std::pair{"D:/abs/./x/../y", "D:/abs/y"}, std::pair{"D:/../x", "D:/x"},
                    std::pair{"d:/", "d:/"}, std::pair{"/abs/x/", "C:/abs/x"},
                    std::pair{"//server/share/x/..", "//server/share/"}));

struct LocationCase {
  std::vector<const char*> mappings;  // as given to --drive
  std::string folder;
  std::string location;  // empty when refused
  std::string message;   // a part of the refusal
};
// GoogleTest finds this by overload and uses it to show a parameter in its output, in place of the
// raw bytes of the struct.
void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.folder; }

// Builds a fresh drive map per case and maps in the order given, with /srv as the working folder.
// An empty result stands for a refusal. Each mapping must be one that ParseMapping accepts, as its
// result is dereferenced at once.
std::string Location(const LocationCase& c, std::string& error) {
  DriveMap drives;
  for (const char* mapping : c.mappings) {
    auto parsed = DriveMap::ParseMapping(mapping);
    drives.Map(parsed->first, parsed->second);
  }
  std::string location;
  error.clear();
  if (!DosLocation(drives, "/srv", c.folder, location, error)) return "";
  return location;
}

// These sit on both sides of the limit: "C:\", 59 letters and "\" make 63 characters, which is
// allowed, and one letter more makes 64. They must be defined before kLocations, which reads them
// while it is being initialised.
const std::string x59(59, 'x');
const std::string x60(60, 'x');

// The two cases with D: at /srv and E: at /srv/files differ only in the order of mapping, to show
// that depth decides and not order. /we?rd is fine as a drive's folder although "?" is refused in
// a component below it. Mapping C: to /home takes it away from "/", so /srv/lib is then on no
// drive.
const LocationCase kLocations[] = {
    {{}, "/srv/files/Games", "C:\\SRV\\FILES\\GAMES\\", ""},
    {{}, "/", "C:\\", ""},
    {{"d=/srv/files"}, "/srv/files/games", "D:\\GAMES\\", ""},
    {{"D=/srv/files"}, "/srv/files", "D:\\", ""},
    {{"D=/srv/files/"}, "/srv/files/games", "D:\\GAMES\\", ""},
    {{"D=files"}, "/srv/files/games", "D:\\GAMES\\", ""},
    {{"D=/srv/file"}, "/srv/files/games", "C:\\SRV\\FILES\\GAMES\\", ""},
    {{"D=/srv", "E=/srv/files"}, "/srv/files/games", "E:\\GAMES\\", ""},
    {{"E=/srv/files", "D=/srv"}, "/srv/files/games", "E:\\GAMES\\", ""},
    {{"D=/we?rd"}, "/we?rd/games", "D:\\GAMES\\", ""},
    {{"C=/home"}, "/home/lib", "C:\\LIB\\", ""},
    {{"C=/home"}, "/srv/lib", "", "Area folder /srv/lib is on no drive"},
    {{}, "/" + x59, "C:\\" + std::string(59, 'X') + "\\", ""},
    {{}, "/" + x60, "", "Area folder /" + x60 + ": its location C:\\"},
    {{}, "/" + x60, "", "64 characters long, more than 63"},
    {{}, "/srv/a?b", "", "cannot hold the character \"?\""},
    {{}, "/srv/a*b", "", "cannot hold the character \"*\""},
    {{}, "/srv/a\\b", "", "cannot hold the character \"\\\""},
    {{}, "/srv/a\rb", "", "cannot hold the control character 0x0D"},
};

class DosLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(DosLocationTest, TakesTheDriveWithTheLongestLeadingFolder) {
  std::string error;
  EXPECT_EQ(Location(GetParam(), error), GetParam().location) << error;
  // The cases that succeed have no message to look for.
  if (!GetParam().message.empty()) {
    EXPECT_THAT(error, HasSubstr(GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, DosLocationTest, testing::ValuesIn(kLocations));

// From C: at "/" this gives 3 + 8 + 51 + 21 = 83 characters. A drive at /library still leaves 75,
// so only one at the folder of 50 letters, with 24, makes it fit.
const std::string kDeep = "/library/" + std::string(50, 'a') + "/" + std::string(20, 'b');

// The second case has D: in use and must be offered E:. In the third a single component is too
// long by itself, so the drive has to stand at the area folder. The last is refused for having no
// drive, not for length, and the highest folder, "/", will do.
const LocationCase kTooLong[] = {
    {{}, kDeep, "", "--drive D=/library/" + std::string(50, 'a')},
    {{"D=/library"}, kDeep, "", "--drive E=/library/" + std::string(50, 'a')},
    {{}, "/" + std::string(70, 'c'), "", "--drive D=/" + std::string(70, 'c')},
    {{"C=/home"}, "/srv/lib", "", "--drive D=/"},
};

class SuggestedMappingTest : public testing::TestWithParam<LocationCase> {};

// The mapping that a refusal suggests must be one that makes the location
// fit, and on a drive not yet in use.
TEST_P(SuggestedMappingTest, MakesATooLongLocationFit) {
  // A copy, because the suggested mapping is added to it below.
  LocationCase c = GetParam();
  std::string error;
  ASSERT_EQ(Location(c, error), "");
  size_t at = error.find("--drive ");
  ASSERT_NE(at, std::string::npos) << error;
  EXPECT_EQ(error.substr(at), c.message);
  // Skips the eight characters of "--drive " and leaves the "X=DIR" form that ParseMapping reads.
  std::string mapping = error.substr(at + 8);
  // Stores a pointer into `mapping`, which therefore has to live, unchanged, until the second call
  // of Location is done.
  c.mappings.push_back(mapping.c_str());
  EXPECT_NE(Location(c, error), "") << mapping << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(DosLocation, SuggestedMappingTest, testing::ValuesIn(kTooLong));

struct NameCase {
  std::string name;
  std::string fault;  // empty for a DOS name
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// "12345678.123" is the longest name allowed and fills all 12 columns, while TWELVE_CHARS is as
// long but has no dot and fails. The bytes \xE9 show that characters above 127 are accepted. The
// name with a zero byte is built with its length, since a plain literal would end at "A".
const NameCase kNames[] = {
    {"A", ""},
    {"FOO.ZIP", ""},
    {"readme.txt", ""},
    {"12345678.123", ""},
    {"A.B", ""},
    {"!#$%&'().~-@", ""},
    {"^_`{}", ""},
    {"\xE9T\xE9.TXT", ""},
    {"", "it is empty"},
    {"123456789", "more than 8 characters"},
    {"TWELVE_CHARS", "more than 8 characters"},
    {"TOOLONGNAME.ZIP", "more than 8 characters before the dot"},
    {"FOO.ZIPX", "more than 3 characters after the dot"},
    {"FOO.", "nothing stands after its dot"},
    {".ZIP", "nothing stands before its dot"},
    {"A.B.C", "it holds more than one dot"},
    {"A..B", "it holds more than one dot"},
    {"A B.TXT", "it holds a blank"},
    {"A.B C", "it holds a blank"},
    {"A\tB", "it holds the control character 0x09"},
    {"A\x7F", "it holds the control character 0x7F"},
    {std::string("A\0B", 3), "it holds the control character 0x00"},
    {"A+B", "it holds the character \"+\""},
};

class DosNameFaultTest : public testing::TestWithParam<NameCase> {};

TEST_P(DosNameFaultTest, TakesEightDotThreeNamesOnlyAndNamesTheRuleBroken) {
  EXPECT_EQ(DosNameFault(GetParam().name), GetParam().fault);
  // Ties the two functions together: a name has an empty fault exactly when IsShortName accepts
  // it.
  EXPECT_EQ(IsShortName(GetParam().name), GetParam().fault.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DosNameFaultTest, testing::ValuesIn(kNames));

class ForbiddenCharacterTest : public testing::TestWithParam<char> {};

// The character stands between two valid ones, so only the character itself can be the cause of
// the refusal.
TEST_P(ForbiddenCharacterTest, MakesNoDosName) {
  EXPECT_FALSE(IsShortName(std::string("A") + GetParam() + "B"));
}

// Makes one test for each character of the string.
INSTANTIATE_TEST_SUITE_P(DosNameFault, ForbiddenCharacterTest,
                         testing::ValuesIn(std::string("\"*+,/:;<=>?[\\]|")));

// A library whose drive D: is the scratch folder, so that its locations are
// short and known.
class IndexBuilderTest : public ::testing::Test {
 protected:
  IndexBuilderTest() { drives_.Map('D', library_.path()); }

  // Passes no progress function, which BuildIndexFiles must accept. files_ and error_ are members,
  // so a test can build several times and look at the latest outcome.
  bool Build(const std::vector<std::string>& areaFolders) {
    error_.clear();
    return BuildIndexFiles(*host_, drives_, library_.path(), areaFolders, nullptr, files_, error_);
  }

  // Takes the library's own path off the front, as it is a temporary folder and the expected lines
  // cannot contain it.
  std::vector<std::string> PassedOver() const {
    std::vector<std::string> lines;
    for (const PassedOverFile& file : files_.passedOver) {
      lines.push_back(file.path.substr(library_.path().size()) + ": " + file.why);
    }
    return lines;
  }

  std::unique_ptr<Host> host_ = NewPosixHost();
  TempFolder library_;
  DriveMap drives_;
  IndexFiles files_;
  std::string error_;
};

TEST_F(IndexBuilderTest, WritesNamesFilledTo12ThenTheAreaSortedByNameThenArea) {
  std::vector<std::string> areas;
  // Twelve areas are needed to tell numeric from text order: as text, "12" would come before "2".
  for (int n = 1; n <= 12; ++n) areas.push_back(library_.MakeFolder("a" + std::to_string(n)));
  library_.Write("a12/FOO.ZIP");
  library_.Write("a12/foo2.zip");
  library_.Write("a2/foo.zip");
  library_.Write("a2/A.TXT");
  library_.Write("a1/bar.txt");
  library_.Write("a1/FOO.ZIP");
  library_.Write("a1/12345678.123");

  ASSERT_TRUE(Build(areas)) << error_;
  // "12345678.123" leaves no blank, so its area 1 follows directly. FOO.ZIP stands before FOO2.ZIP
  // because "." is a lower byte than "2", and area 12 comes after area 2 for the same name.
  EXPECT_EQ(files_.fileIndex,
            "12345678.1231\r\n"
            "A.TXT       2\r\n"
            "BAR.TXT     1\r\n"
            "FOO.ZIP     1\r\n"
            "FOO.ZIP     2\r\n"
            "FOO.ZIP     12\r\n"
            "FOO2.ZIP    12\r\n");
  std::string locations;
  for (int n = 1; n <= 12; ++n) locations += "D:\\A" + std::to_string(n) + "\\\r\n";
  EXPECT_EQ(files_.locationIndex, locations);
  EXPECT_EQ(files_.areas, 12u);
  EXPECT_EQ(files_.filesWritten, 7u);
  EXPECT_TRUE(files_.passedOver.empty());
}

TEST_F(IndexBuilderTest, NamesEveryEntryItPassesOverAndWhy) {
  std::string area = library_.MakeFolder("Area");
  library_.Write("Area/KEEP.ZIP");
  library_.Write("Area/.hidden.zip");
  // Gives a folder that is also hidden; the reason expected for it is the dot, and CACHED.ZIP must
  // not be mentioned.
  library_.Write("Area/.cache/CACHED.ZIP");
  library_.Write("Area/SUB/INNER.ZIP");
  library_.Write("Area/long name.txt");
  library_.Write("Area/archive.tar.gz");
  library_.Write("Area/TOOLONGNAME.ZIP");
  std::filesystem::create_symlink(area + "/missing", area + "/GONE.LNK");
  ASSERT_EQ(mkfifo((area + "/PIPE").c_str(), 0600), 0);

  ASSERT_TRUE(Build({area})) << error_;
  EXPECT_EQ(files_.fileIndex, "KEEP.ZIP    1\r\n");
  EXPECT_EQ(files_.locationIndex, "D:\\AREA\\\r\n");
  // The order is fixed, not just the content: paths sort by byte, so "." comes before the capitals
  // and the capitals before small letters, which puts TOOLONGNAME.ZIP ahead of archive.tar.gz.
  EXPECT_THAT(
      PassedOver(),
      ::testing::ElementsAre(
          "/Area/.cache: hidden (the name begins with \".\")",
          "/Area/.hidden.zip: hidden (the name begins with \".\")",
          "/Area/GONE.LNK: a symbolic link that leads nowhere",
          "/Area/PIPE: a FIFO, not a regular file",
          "/Area/SUB: a folder (only the files directly in an area are indexed)",
          "/Area/TOOLONGNAME.ZIP: not a DOS 8.3 name: more than 8 characters before the dot",
          "/Area/archive.tar.gz: not a DOS 8.3 name: it holds more than one dot",
          "/Area/long name.txt: not a DOS 8.3 name: it holds a blank"));
  // The folder "Area" becomes AREA in the location, a valid DOS name, and so earns no note.
  EXPECT_TRUE(files_.notes.empty());
}

TEST_F(IndexBuilderTest, IndexesAFolderWhoseNameIsNoDosNameAndSaysWhichRuleItBreaks) {
  std::string area = library_.MakeFolder("My Games");
  library_.Write("My Games/KEEP.ZIP");
  ASSERT_TRUE(Build({area})) << error_;
  EXPECT_EQ(files_.fileIndex, "KEEP.ZIP    1\r\n");
  // The note quotes the name as it stands in the location, in upper case, but gives the area
  // folder by its host path.
  EXPECT_THAT(files_.notes,
              ::testing::ElementsAre("Area folder " + area +
                                     ": the folder name MY GAMES in its location D:\\MY GAMES\\ "
                                     "is not a DOS name (it holds a blank); zemp finds it all "
                                     "the same"));
}

// Only one of the names that are equal in upper case is found by a lookup
// of that name: the one in upper case, else the first in byte order.
TEST_F(IndexBuilderTest, WritesNamesEqualInUpperCaseOnce) {
  std::string one = library_.MakeFolder("one");
  std::string two = library_.MakeFolder("two");
  // Area one has a spelling wholly in upper case and area two has none, which covers both rules
  // for choosing the name that is kept.
  library_.Write("one/foo.zip");
  library_.Write("one/Foo.zip");
  library_.Write("one/FOO.ZIP");
  library_.Write("two/foo.zip");
  library_.Write("two/Foo.zip");

  ASSERT_TRUE(Build({one, two})) << error_;
  EXPECT_EQ(files_.fileIndex, "FOO.ZIP     1\r\nFOO.ZIP     2\r\n");
  // In area two Foo.zip wins because "F" is a lower byte than "f". The same name in two different
  // areas is no clash, so each area keeps its own line.
  EXPECT_THAT(PassedOver(),
              ::testing::ElementsAre("/one/Foo.zip: the same name in upper case as FOO.ZIP",
                                     "/one/foo.zip: the same name in upper case as FOO.ZIP",
                                     "/two/foo.zip: the same name in upper case as Foo.zip"));
}

TEST_F(IndexBuilderTest, GivesAnEmptyAreaFolderItsLocationAndNoFiles) {
  std::string empty = library_.MakeFolder("empty");
  std::string full = library_.MakeFolder("full");
  library_.Write("full/X.ZIP");
  ASSERT_TRUE(Build({empty, full})) << error_;
  // The empty area must still have its line, or X.ZIP's area number 2 would point to the wrong
  // location.
  EXPECT_EQ(files_.locationIndex, "D:\\EMPTY\\\r\nD:\\FULL\\\r\n");
  EXPECT_EQ(files_.fileIndex, "X.ZIP       2\r\n");

  // Builds again into the same files_, so this also shows that the earlier contents are replaced
  // and not added to.
  ASSERT_TRUE(Build({empty})) << error_;
  EXPECT_EQ(files_.fileIndex, "");
}

TEST_F(IndexBuilderTest, RefusesAreasItCannotIndexFaithfully) {
  std::string games = library_.MakeFolder("games");
  library_.MakeFolder("Games");
  std::string file = library_.Write("FILE.ZIP");
  // The link has a location of its own, D:\ALIAS\, so only the comparison of device and inode can
  // find that it is the same folder.
  fs::create_directory_symlink(games, library_.HostPath("alias"));
  struct Case {
    std::vector<std::string> areas;
    // A part of the message expected. The thousand equal folders must be refused for their number,
    // before the repetition is noticed. "games/../games" is relative to the library and normalises
    // to the first area, so the equal location is reported before the folder is read a second
    // time. "games" and "Games" are two real folders whose locations meet in upper case. The name
    // of 70 letters would need 74 characters.
    std::string message;
  } cases[] = {
      {std::vector<std::string>(1000, games), "1000 area folders given"},
      {{games, library_.HostPath("missing")},
       "Cannot read area folder " + library_.path() + "/missing: No such file or directory"},
      {{file}, "Cannot read area folder " + file + ": Not a directory"},
      {{games, library_.HostPath("alias")}, "Areas 1 and 2 are the same folder: " + games},
      {{games, "games/../games"}, "Areas 1 and 2 have the same location D:\\GAMES\\"},
      {{games, library_.HostPath("Games")}, "Areas 1 and 2 have the same location D:\\GAMES\\"},
      {{library_.MakeFolder(std::string(70, 'x'))}, "more than 63"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Build(c.areas)) << c.message;
    EXPECT_THAT(error_, HasSubstr(c.message));
  }
  // The same folder given once is accepted, which shows that the refusals above came from the
  // combinations and not from the folder.
  ASSERT_TRUE(Build(std::vector<std::string>(1, games))) << error_;
}

}  // namespace
}  // namespace zemp
