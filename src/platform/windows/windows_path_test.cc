/*
 * Checks the text conversions between host paths and Win32 paths, without touching a file. A table
 * of cases runs through one parameterised test of Win32PathOf, which builds the expected text from
 * the current working folder where a case is not a full path. Separate tests cover the paths that
 * are refused, the way back through HostPathOf, and names taken from UTF-16 to UTF-8 and back.
 */
#include "platform/windows/windows_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

namespace zemp {
namespace {

// Where a path that is not full starts from.
enum class From { kRoot, kWorkingFolder, kWorkingDrive };

struct PathCase {
  const char* what;
  std::string host;
  std::wstring win32;  // after the \\?\ form of where it starts from, if not from the root
  From from = From::kRoot;
};
// GoogleTest finds this by the argument's type and names a case by its `what` instead of dumping
// its bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.what; }

const PathCase kPaths[] = {
    {"a drive path", "C:/LIB/GAMES/X.ZIP", L"\\\\?\\C:\\LIB\\GAMES\\X.ZIP"},
    {"the root of a drive", "D:/", L"\\\\?\\D:\\"},
    {". and .. as Windows resolves them", "C:/LIB/./GAMES/../UTIL/A.TXT", L"\\\\?\\C:\\LIB\\UTIL\\A.TXT"},
    {"the host's \\ stays a separator", "C:\\LIB/X.ZIP", L"\\\\?\\C:\\LIB\\X.ZIP"},
    {"a share", "//server/share/LIB/X.ZIP", L"\\\\?\\UNC\\server\\share\\LIB\\X.ZIP"},
    {"a prefixed path stands", "//?/C:/A/../B", L"\\\\?\\C:\\A\\..\\B"},
    {"UTF-8 names", "C:/\xc3\x89T\xc3\x89/\xf0\x9f\x98\x80", L"\\\\?\\C:\\\u00c9T\u00c9\\\U0001F600"},
    {"no name is a device", "C:/LIB/AUX.ZIP", L"\\\\?\\C:\\LIB\\AUX.ZIP"},
    {"no trailing dot or space is dropped", "C:/LIB/GAME.ZIP. ", L"\\\\?\\C:\\LIB\\GAME.ZIP. "},
    {".. never passes the root", "C:/../../LIB", L"\\\\?\\C:\\LIB"},
    {"a relative path from the working folder", "GAMES/../X.ZIP", L"\\X.ZIP", From::kWorkingFolder},
    {"a rooted path from the working drive", "/GAMES/X.ZIP", L"GAMES\\X.ZIP", From::kWorkingDrive},
};

class Win32Path : public testing::TestWithParam<PathCase> {};

TEST_P(Win32Path, IsTheFullPrefixedPath) {
  const PathCase& c = GetParam();
  std::wstring want = c.win32;
  // The working folder depends on where the test is run, so this part of the expected path is made
  // here.
  if (c.from != From::kRoot) {
    wchar_t working[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, working), 0u);
    std::wstring folder = working;
    ASSERT_EQ(folder.substr(1, 2), L":\\") << "a working folder on a drive";
    if (c.from == From::kWorkingDrive) {
      // From "C:\LIB\SUB" only "C:\" stays, and the case's "GAMES\X.ZIP" follows it directly.
      folder.resize(3);  // "C:\\"
    } else if (folder.ends_with(L'\\')) {
      // Only a drive's root ends in a separator, and the case's own text begins with one; keeping
      // both would expect "C:\\X.ZIP" with a doubled separator.
      folder.pop_back();
    }
    want = L"\\\\?\\" + folder + want;
  }
  std::wstring got;
  ASSERT_EQ(Win32PathOf(c.host, got), 0);
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Paths, Win32Path, testing::ValuesIn(kPaths));

TEST(Win32PathTest, NoPathForNothingOrForBytesThatAreNoText) {
  std::wstring got;
  EXPECT_EQ(Win32PathOf("", got), ENOENT);
  EXPECT_EQ(Win32PathOf("C:/GAMES/\x90XX.ZIP", got), ENOENT);  // a CP437 byte
  EXPECT_EQ(Win32PathOf("C:/\xc0\xaf", got), ENOENT);           // "/" in a long form
  EXPECT_EQ(Win32PathOf("C:/\xf4\x90\x80\x80", got), ENOENT);   // past U+10FFFF
  EXPECT_EQ(Win32PathOf("C:/LIB/GAME.ZIP:STREAM", got), ENOENT);  // a file's stream
}

TEST(HostPathTest, DropsThePrefixAndTurnsTheSeparators) {
  EXPECT_EQ(HostPathOf(L"\\\\?\\C:\\LIB\\GAMES"), "C:/LIB/GAMES");
  EXPECT_EQ(HostPathOf(L"\\\\?\\UNC\\server\\share\\LIB"), "//server/share/LIB");
  // A path without the prefix only has its separators turned.
  EXPECT_EQ(HostPathOf(L"C:\\LIB"), "C:/LIB");
}

TEST(NameTextTest, EveryWindowsNameComesBackAsItWas) {
  const std::wstring names[] = {
      L"GAME12.ZIP",
      L"\u00e9t\u00e9 caf\u00e9",
      L"\U0001F600.TXT",                  // a surrogate pair: four bytes
      std::wstring(1, wchar_t(0xD800)) + L"X",  // a lone surrogate
      std::wstring(1, wchar_t(0xDC00)),
  };
  // A lone surrogate has no place in strict UTF-8, yet Windows names may hold one. 0xD800 becomes
  // the bytes ED A0 80 and must come back as the same single unit.
  for (const std::wstring& name : names) {
    std::string text = WideToUtf8(name);
    std::wstring back;
    ASSERT_TRUE(Utf8ToWide(text, back));
    EXPECT_EQ(back, name);
  }
  // The round trip would also pass if both directions erred alike, so one result is pinned to its
  // bytes: the pair D83D DE00 is U+1F600.
  EXPECT_EQ(WideToUtf8(L"\U0001F600"), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace zemp
