// Fuzzes the text-line reader: whatever the bytes, and however the reads and
// the buffer cut them, the reader gives the lines that a plain reading of the
// text rules gives, no line is over the length limit or holds a zero byte or
// a Ctrl-Z, reading ends, and the end stays the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_file.h"

namespace zemp {
namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
constexpr size_t kMaxText = 34 * 1024;  // room for a line over the limit
constexpr size_t kShortText = 4 * 1024;

// The fuzzer's own code carries no coverage, so that it steers by the
// reader's code alone.
#if defined(__clang__)
#define ZEMP_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define ZEMP_NO_COVERAGE
#endif

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "text_file_fuzz: %s\n", what);
  std::abort();
}

// The text that the input stands for. The byte FF followed by a count n > 0
// and a byte c stands for n * 256 copies of c, so that a short input reaches
// the line length limit; FF 00 stands for FF itself.
ZEMP_NO_COVERAGE std::string Expand(std::string_view input) {
  std::string text;
  for (size_t i = 0; i < input.size() && text.size() < kMaxText; ++i) {
    if (input[i] != '\xFF') {
      text.push_back(input[i]);
    } else if (i + 1 < input.size() && input[i + 1] == 0) {
      text.push_back('\xFF');
      ++i;
    } else if (i + 2 < input.size()) {
      size_t copies = static_cast<uint8_t>(input[i + 1]) * size_t{256};
      text.append(std::min(copies, kMaxText - text.size()), input[i + 2]);
      i += 2;
    }
  }
  return text;
}

// The text rules read straight off, one byte at a time.
ZEMP_NO_COVERAGE std::vector<std::string> ReferenceLines(std::string_view text) {
  text = text.substr(0, text.find(kCtrlZ));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    std::string line;
    while (i < text.size()) {
      char c = text[i++];
      if (c == kCR) {
        if (i < text.size() && text[i] == kLF) ++i;
        break;
      }
      if (c == kLF) break;
      if (c != 0) line.push_back(c);
    }
    lines.push_back(line.substr(0, TextFile::kMaxLineLength));
  }
  return lines;
}

ZEMP_NO_COVERAGE std::vector<std::string> ReadLines(const std::string& text, size_t chunk,
                                                   size_t bufferSize) {
  TextFile file(std::make_unique<StringSource>(text, chunk), bufferSize);
  std::vector<std::string> lines;
  std::string line = "left over";  // ReadLine replaces, never appends
  while (!file.AtEnd()) {
    Require(!file.AtEnd(), "asking AtEnd again changes the answer");
    // Every line takes at least one byte.
    Require(lines.size() < text.size(), "more lines than bytes: reading does not end");
    file.ReadLine(line);
    Require(line.size() <= TextFile::kMaxLineLength, "a line is over the length limit");
    Require(line.find('\0') == std::string::npos, "a line holds a zero byte");
    Require(line.find(kCtrlZ) == std::string::npos, "a line holds a Ctrl-Z");
    Require(line.find_first_of("\r\n") == std::string::npos, "a line holds a line end");
    lines.push_back(line);
  }
  Require(file.AtEnd(), "the end does not stay the end");
  return lines;
}

}  // namespace
}  // namespace zemp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemp;
  std::string text = Expand(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> expected = ReferenceLines(text);
  Require(ReadLines(text, SIZE_MAX, 64 * 1024) == expected, "lines differ from the rules");
  // Reads and a buffer much shorter than the text, so that their ends fall
  // anywhere in it.
  if (text.size() <= kShortText) {
    Require(ReadLines(text, 1, 1) == expected, "lines differ when read a byte at a time");
    Require(ReadLines(text, 1 + size % 7, 2 + size % 13) == expected,
            "lines differ with small reads and a small buffer");
  } else {
    Require(ReadLines(text, 509 + size % 7, 1021 + size % 13) == expected,
            "lines differ with short reads and a short buffer");
  }
  return 0;
}
