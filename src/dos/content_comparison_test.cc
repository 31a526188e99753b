/*
 * Checks CompareContents on files written through ScratchHost. A table of content pairs fixes the
 * outcome and the position of the first difference; the other tests cover files that cannot be
 * opened, a stop between blocks and a read that goes wrong midway. Most results are compared
 * whole, so a stray reason or position fails too. The broken reads need MemoryHost, which logs its
 * calls and can break a chosen one.
 */
#include "dos/content_comparison.h"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/testing/scratch_host.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

// 786449 bytes make 24 of the comparison's 32 KiB blocks and 17 bytes over, so the last data fills
// only part of a block.
constexpr size_t kBig = 256 * 1024 * 3 + 17;  // many blocks and a part of one

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Without i / 251 the bytes would repeat every 256 and all full blocks would be alike. With it,
  // byte 0 is 0 but byte 32768, the first of the next block, is 130.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

std::string Changed(std::string bytes, size_t at) {
  // Flipping one bit makes the byte differ whatever it held; `at` must be below the size.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
  return bytes;
}

std::string TestName(std::string name) {
  for (char& c : name) {
    // gtest allows only letters, digits and underscores here; the cast keeps isalnum defined for
    // negative chars.
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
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

class CompareContentsTest : public ::testing::TestWithParam<std::tuple<Face, ContentCase>> {};

TEST_P(CompareContentsTest, FindsTheFirstDifference) {
  const auto& [face, c] = GetParam();
  ScratchHost scratch(face);
  ContentComparison result =
      CompareContents(scratch.host(), scratch.Write("A", c.a), scratch.Write("B", c.b));
  EXPECT_EQ(result, c.expected);
}

// Positions count from 1. In "B ends first" 24 blocks agree, then 17 bytes meet 16 that agree as
// well, which gives 786432 + 16 + 1 = 786449.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareContentsTest,
    ::testing::Combine(
        ::testing::ValuesIn(kBothFaces),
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
                        {kDiffer, 786449, ""}})),
    [](const auto& info) {
      return std::string(NameOf(std::get<0>(info.param))) + "_" +
             TestName(std::get<1>(info.param).what);
    });

class CompareContentsOnFaceTest : public ::testing::TestWithParam<Face> {};

TEST_P(CompareContentsOnFaceTest, TellsWhyAFileCannotBeCompared) {
  ScratchHost scratch(GetParam());
  std::string file = scratch.Write("A", "abc");
  std::string folder = scratch.MakeFolder("F");
  // The missing file comes second and the folder first, so a failure to open is seen on either
  // side.
  EXPECT_EQ(CompareContents(scratch.host(), file, scratch.HostPath("GONE")),
            (ContentComparison{kCannot, 0, "No such file or directory"}));
  EXPECT_EQ(CompareContents(scratch.host(), folder, file),
            (ContentComparison{kCannot, 0, "Is a directory"}));
#ifndef _WIN32
  if (GetParam() == Face::kHost) {  // the memory face has no devices, Windows no /dev
    EXPECT_EQ(CompareContents(scratch.host(), file, "/dev/null"),
              (ContentComparison{kCannot, 0, "No such device"}));
  }
#endif
}

TEST_P(CompareContentsOnFaceTest, StopsWhenAskedToBetweenBlocks) {
  ScratchHost scratch(GetParam());
  std::string a = scratch.Write("A", Pattern(kBig));
  std::string b = scratch.Write("B", Pattern(kBig));
  int asked = 0;
  ComparisonWatch watch;
  // Asked before each block is read: the first answer lets one block through, the second ends the
  // comparison.
  watch.stopped = [&] { return ++asked == 2; };
  ContentComparison result = CompareContents(scratch.host(), a, b, watch);
  EXPECT_EQ(result.outcome, ContentComparison::kCannotCompare);
  EXPECT_EQ(result.reason, "stopped");
  EXPECT_EQ(asked, 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, CompareContentsOnFaceTest, ::testing::ValuesIn(kBothFaces),
                         FaceName);

// A read of B's second block goes wrong: a failure ends the comparison with
// its reason; a short read, or one that a stop interrupts, is read on, so
// that neither passes for the end of the file.
struct BrokenReadCase {
  const char* what;
  MemoryHost::Breakage how;
  ContentComparison expected;
};

class CompareContentsBrokenReadTest : public ::testing::TestWithParam<BrokenReadCase> {};

TEST_P(CompareContentsBrokenReadTest, AReadThatGoesWrongMidwayIsNeverTheEnd) {
  const BrokenReadCase& c = GetParam();
  ScratchHost scratch(Face::kMemory);
  MemoryHost& memory = *scratch.memory();
  std::string a = scratch.Write("A", Pattern(kBig));
  std::string b = scratch.Write("B", Pattern(kBig));
  // A first comparison shows which call the second one's read will be.
  ASSERT_EQ(CompareContents(memory, a, b).outcome, kSame);
  std::vector<MemoryHost::CountedCall> calls = memory.countedCalls();
  size_t readsOfB = 0;
  size_t at = 0;
  // readsOfB rises only on a read of b, so `at` stops at the second one.
  while (at < calls.size() &&
         !(calls[at].call == MemoryHost::Call::kRead && calls[at].path == b && ++readsOfB == 2)) {
    ++at;
  }
  ASSERT_LT(at, calls.size());
  // `at` counts from 0, the call number from 1: with 60 calls logged and `at` 5, call 66 breaks.
  // This hits the same read only while the second comparison repeats the logged calls in order.
  memory.BreakCall(calls.size() + at + 1, c.how);
  // The stop signal is not tied to one host, so it is cleared before the comparison and again for
  // the tests that follow.
  ClearStopSignal();
  EXPECT_EQ(CompareContents(memory, a, b), c.expected);
  ClearStopSignal();
}

INSTANTIATE_TEST_SUITE_P(
    Memory, CompareContentsBrokenReadTest,
    ::testing::Values(
        BrokenReadCase{"fails", MemoryHost::Breakage::kFails,
                       {kCannot, 0, "Input/output error"}},
        BrokenReadCase{"short", MemoryHost::Breakage::kShort, {kSame, 0, ""}},
        BrokenReadCase{"interrupted", MemoryHost::Breakage::kInterrupted, {kSame, 0, ""}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zemp
