#include "dos/content_comparison.h"

#include <gtest/gtest.h>

#include "platform/posix/posix_host.h"
#include "platform/posix/temp_folder.h"

namespace zemp {
namespace {

constexpr size_t kBig = 256 * 1024 * 3 + 17;  // many blocks and a part of one

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

std::string Changed(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
  return bytes;
}

struct ContentCase {
  const char* what;
  std::string a;
  std::string b;
  ContentComparison expected;
};

constexpr auto kSame = ContentComparison::kSame;
constexpr auto kDiffer = ContentComparison::kDiffer;
constexpr auto kCannot = ContentComparison::kCannotCompare;

class CompareContentsTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(CompareContentsTest, FindsTheFirstDifference) {
  auto host = NewPosixHost();
  const ContentCase& c = GetParam();
  TempFolder scratch;
  ContentComparison result = CompareContents(*host, scratch.Write("A", c.a), scratch.Write("B", c.b));
  EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareContentsTest,
    ::testing::Values(
        ContentCase{"empty", "", "", {kSame, 0, ""}},
        ContentCase{"whole blocks", Pattern(256 * 1024), Pattern(256 * 1024), {kSame, 0, ""}},
        ContentCase{"several blocks", Pattern(kBig), Pattern(kBig), {kSame, 0, ""}},
        ContentCase{"first byte", "xbc", "abc", {kDiffer, 1, ""}},
        ContentCase{"last byte", Pattern(kBig), Changed(Pattern(kBig), kBig - 1),
                    {kDiffer, 786449, ""}},
        ContentCase{"in a later block", Pattern(kBig), Changed(Pattern(kBig), 256 * 1024 + 4),
                    {kDiffer, 262149, ""}},
        ContentCase{"A ends first", "abc", "abcd", {kDiffer, 4, ""}},
        ContentCase{"B ends first", Pattern(kBig), Pattern(kBig - 1),
                    {kDiffer, 786449, ""}}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(CompareContents, TellsWhyAFileCannotBeCompared) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string file = scratch.Write("A", "abc");
  std::string folder = scratch.MakeFolder("F");
  EXPECT_EQ(CompareContents(*host, file, scratch.HostPath("GONE")),
            (ContentComparison{kCannot, 0, "No such file or directory"}));
  EXPECT_EQ(CompareContents(*host, folder, file), (ContentComparison{kCannot, 0, "Is a directory"}));
  EXPECT_EQ(CompareContents(*host, file, "/dev/null"), (ContentComparison{kCannot, 0, "No such device"}));
}

TEST(CompareContents, StopsWhenAskedToBetweenBlocks) {
  auto host = NewPosixHost();
  TempFolder scratch;
  std::string a = scratch.Write("A", Pattern(kBig));
  std::string b = scratch.Write("B", Pattern(kBig));
  int asked = 0;
  ComparisonWatch watch;
  watch.stopped = [&] { return ++asked == 2; };
  ContentComparison result = CompareContents(*host, a, b, watch);
  EXPECT_EQ(result.outcome, ContentComparison::kCannotCompare);
  EXPECT_EQ(result.reason, "stopped");
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace zemp
