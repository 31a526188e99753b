#include "text/text.h"

#include <bit>
#include <cstring>

namespace zemp {
namespace {
// For tests of eight bytes at a time: a one, and the high bit, in each byte.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;
}  // namespace

void UpperCase(std::string& text) {
  for (char& c : text) c = Upper(c);
}

std::string UpperCased(std::string_view text) {
  std::string result(text);
  UpperCase(result);
  return result;
}

uint32_t CaseBlindHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(Upper(c))) * 16777619u;
  return hash;
}

size_t FindControl(std::string_view text, size_t from) {
  const char* data = text.data();
  size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= text.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      // A byte below 32 borrows when 32 is taken from it, and no byte with
      // its high bit set is one; a borrow may mark the bytes above a byte
      // found as well, never one below it.
      uint64_t below = (word - 32 * kOnes) & ~word & kHighBits;
      if (below != 0) return at + static_cast<size_t>(std::countr_zero(below)) / 8;
    }
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(data[at]) < 32) return at;
  }
  return text.size();
}

bool HoldsEither(std::string_view text, char a, char b) {
  const char* data = text.data();
  if (text.size() >= 8) {
    // Eight bytes at a time, the last eight overlapping the word before: a
    // byte equal to `a` or `b` leaves a zero byte in the word xor-ed with it.
    auto holds = [&](size_t at) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      uint64_t x = word ^ (static_cast<unsigned char>(a) * kOnes);
      uint64_t y = word ^ (static_cast<unsigned char>(b) * kOnes);
      return (((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighBits;
    };
    for (size_t at = 0; at + 8 <= text.size(); at += 8) {
      if (holds(at)) return true;
    }
    return holds(text.size() - 8) != 0;
  }
  for (char c : text) {
    if (c == a || c == b) return true;
  }
  return false;
}

void TrimTrailingBlanks(std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == kBlank) --end;
  text.resize(end);
}

int FindText(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return 0;
  size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string NumberText(int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

}  // namespace zemp
