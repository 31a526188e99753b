/*
 * Runs byte strings through TextFile and compares the lines that come out with lists written by
 * hand. A table of small texts goes through the Lines helper three times, each with a different
 * cut into reads, since the cuts must not change the result. Two further tests cover lines over
 * the length limit: one from memory, one from a source that makes its bytes on demand, so that the
 * string's capacity shows what the reader held.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zemp {
namespace {

// The small default buffer makes even short texts need refills: the 17 letters up to Q arrive over
// five reads.
std::vector<std::string> Lines(const std::string& bytes, size_t chunk = SIZE_MAX,
                               size_t bufferSize = 4) {
  TextFile file(std::make_unique<StringSource>(bytes, chunk), bufferSize);
  std::vector<std::string> lines;
  std::string line;
  // AtEnd must come first, because ReadLine at the end of the data also gives an empty line.
  while (!file.AtEnd()) {
    file.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};
// GoogleTest finds this by its name and prints the label when a case fails.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

// Texts with zero bytes carry an explicit length, as a plain literal would stop at the first zero.
// "\x1A" stands apart from a following A or D, which would otherwise be read as another hex digit.
const LineCase kFiles[] = {
    {"empty file", "", {}},
    {"CR LF ends a line, no extra line after the last", "AB\r\nCD\r\n", {"AB", "CD"}},
    {"last line needs no line end", "AB\r\nCD", {"AB", "CD"}},
    {"CR alone ends a line", "AB\rCD\r", {"AB", "CD"}},
    {"LF alone ends a line", "AB\nCD\r\n", {"AB", "CD"}},
    {"LF CR is two line ends", "AB\n\rCD\rEF", {"AB", "", "CD", "EF"}},
    {"LF-only file, no extra line after the last", "A\nB\nC\n", {"A", "B", "C"}},
    {"CR CR and LF LF end empty lines", "A\r\rB\n\nC", {"A", "", "B", "", "C"}},
    {"zero bytes are dropped", std::string("A\0B\r\n\0\r\n", 8), {"AB", ""}},
    {"a zero byte parts CR and LF", std::string("A\r\0\nB", 5), {"A", "", "B"}},
    {"empty lines count", "\r\n\r\nX", {"", "", "X"}},
    {"Ctrl-Z ends the file mid-line", "AB\r\nC\x1A" "D\r\nEF", {"AB", "C"}},
    {"Ctrl-Z after the last line end", "AB\r\n\x1A", {"AB"}},
    {"Ctrl-Z first", "\x1A" "AB", {}},
    {"CR LF split across reads", "ABCD\r\nEFG\r\nH", {"ABCD", "EFG", "H"}},
    {"a tab and other control bytes stay in the line", "GAME12.ZIP\t\x01\x1F 1\r\nNEXT",
     {"GAME12.ZIP\t\x01\x1F 1", "NEXT"}},
    {"line ends past a word of ordinary bytes", "ABCDEFGHIJKLMNOPQ\rABCDEFGH\nABCDEFGHI",
     {"ABCDEFGHIJKLMNOPQ", "ABCDEFGH", "ABCDEFGHI"}},
    {"a zero byte past a word of ordinary bytes", std::string("ABCDEFGHIJ\0KL\r\n", 15),
     {"ABCDEFGHIJKL"}},
};

class TextLinesTest : public testing::TestWithParam<LineCase> {};

TEST_P(TextLinesTest, CutsLinesByTheTextRules) {
  EXPECT_EQ(Lines(GetParam().bytes), GetParam().lines);
  // Here every CR is the last byte of its read, so ReadLine must refill before it can see an LF
  // behind it.
  EXPECT_EQ(Lines(GetParam().bytes, 1), GetParam().lines) << "one byte per read";
  EXPECT_EQ(Lines(GetParam().bytes, SIZE_MAX, 64 * 1024), GetParam().lines) << "in one read";
}

INSTANTIATE_TEST_SUITE_P(TextFile, TextLinesTest, testing::ValuesIn(kFiles));

// With four-byte reads the line holds 32,764 characters after 8,191 reads; the next read adds
// three, and later ones only move the position on.
TEST(TextFile, CutsOverlongLinesAndDropsTheirRest) {
  std::string longLine(TextFile::kMaxLineLength + 5000, 'x');
  std::vector<std::string> lines = Lines(longLine + "\r\nNEXT");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), TextFile::kMaxLineLength);
  EXPECT_EQ(lines[1], "NEXT");
}

// `size` copies of one byte made as they are read, then `tail`: a huge file
// that takes no memory.
class FloodSource : public ByteSource {
 public:
  FloodSource(char byte, uint64_t size, std::string tail)
      : byte_(byte), left_(size), tail_(std::move(tail)) {}
  size_t Read(char* buffer, size_t capacity) override {
    // A read never mixes flood and tail, so the tail starts a fresh read.
    if (left_ == 0) return tail_.Read(buffer, capacity);
    size_t count = static_cast<size_t>(std::min<uint64_t>(capacity, left_));
    std::memset(buffer, byte_, count);
    left_ -= count;
    return count;
  }

 private:
  char byte_;
  uint64_t left_;
  StringSource tail_;
};

// (The end-to-end tests feed zemp a billion bytes; this keeps to what the
// sanitizer build reads in a moment.)
TEST(TextFile, AFloodWithoutALineEndIsReadInBoundedMemory) {
  // 64 MiB is 1,024 fills of the default buffer. 'A' takes the path that appends runs, zero the
  // sweep that drops them.
  for (char byte : {'A', '\0'}) {
    TextFile file(std::make_unique<FloodSource>(byte, 64 << 20, "\r\nNEXT"));
    std::string line;
    file.ReadLine(line);
    EXPECT_EQ(line, std::string(byte == 0 ? 0 : TextFile::kMaxLineLength, byte));
    EXPECT_LT(line.capacity(), 2 * TextFile::kMaxLineLength) << "the dropped rest was never held";
    ASSERT_FALSE(file.AtEnd());
    file.ReadLine(line);
    EXPECT_EQ(line, "NEXT") << "the file goes on after the long line";
    EXPECT_TRUE(file.AtEnd());
  }
}

}  // namespace
}  // namespace zemp
