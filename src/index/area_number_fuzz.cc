// Fuzzes the area number rule: no text crashes it, and a plain decimal text
// (after its leading blanks, tabs and line feeds: a sign, digits, a point and
// an exponent, with blanks, tabs, line feeds and CRs anywhere inside) gives
// what exact decimal arithmetic on its digits gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "index/area_number.h"
#include "text/text.h"

namespace zemp {
namespace {

// What the rule must answer for a text: in range with this area, or not.
struct Expected {
  bool inRange;
  int area;
};

std::string_view Digits(std::string_view text, size_t& i) {
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return text.substr(start, i - start);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// `digits` (no leading zeros) as a number; false when it is a million or more.
bool SmallNumber(std::string_view digits, int& value) {
  if (digits.size() > 6) return false;
  value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return true;
}

Expected FromValue(bool small, int value) {
  if (!small || value < -32768 || value > 32767) return {false, 0};
  return {true, value};
}

// The answer for a plain decimal text, or nothing when the text is not one
// or its exponent has seven digits or more.
std::optional<Expected> ExpectedArea(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\n");
  if (i == std::string_view::npos) return Expected{true, 0};
  if (text[i] == '&') return std::nullopt;
  if (!(IsDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
    return Expected{true, 0};
  }
  std::string packed;
  for (char c : text.substr(i)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') packed.push_back(c);
  }

  size_t at = 0;
  bool negative = false;
  if (at < packed.size() && (packed[at] == '+' || packed[at] == '-')) negative = packed[at++] == '-';
  std::string mantissa(Digits(packed, at));
  size_t fractionDigits = 0;
  if (at < packed.size() && packed[at] == '.') {
    ++at;
    std::string_view fraction = Digits(packed, at);
    mantissa += fraction;
    fractionDigits = fraction.size();
  }
  int exponent = 0;
  if (at < packed.size() && std::string_view("EeDd").find(packed[at]) != std::string_view::npos) {
    ++at;
    bool negativeExponent = false;
    if (at < packed.size() && (packed[at] == '+' || packed[at] == '-')) {
      negativeExponent = packed[at++] == '-';
    }
    if (!SmallNumber(WithoutLeadingZeros(Digits(packed, at)), exponent)) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  }
  if (at != packed.size()) return std::nullopt;

  // The value is mantissa * 10^scale.
  std::string_view digits = WithoutLeadingZeros(mantissa);
  if (digits.empty()) return Expected{true, 0};
  int64_t scale = int64_t{exponent} - static_cast<int64_t>(fractionDigits);
  int whole = 0;
  if (scale >= 0) {
    if (scale > 6) return Expected{false, 0};
    std::string integer = std::string(digits) + std::string(scale, '0');
    bool small = SmallNumber(integer, whole);
    return FromValue(small, negative ? -whole : whole);
  }
  // Split at the point: the whole part, then at least one fraction digit.
  size_t cut = static_cast<size_t>(-scale);
  std::string padded = std::string(cut > digits.size() ? cut - digits.size() : 0, '0') +
                       std::string(digits);
  std::string_view wholeDigits = std::string_view(padded).substr(0, padded.size() - cut);
  std::string_view fraction = std::string_view(padded).substr(padded.size() - cut);
  if (!SmallNumber(WithoutLeadingZeros(wholeDigits), whole)) return Expected{false, 0};
  bool overHalf = fraction[0] > '5' ||
                  (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string_view::npos);
  bool half = fraction[0] == '5' && !overHalf;
  if (overHalf || (half && whole % 2 == 1)) ++whole;
  return FromValue(true, negative ? -whole : whole);
}

}  // namespace
}  // namespace zemp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemp;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int16_t area = 12345;
  bool inRange = ReadAreaNumber(text, area);
  std::optional<Expected> expected = ExpectedArea(text);
  if (!expected) return 0;
  if (inRange != expected->inRange || (inRange && area != expected->area)) {
    std::fprintf(stderr, "area_number_fuzz: \"%.*s\" gives %s %d, expected %s %d\n",
                 static_cast<int>(size), text.data(), inRange ? "area" : "out of range",
                 area, expected->inRange ? "area" : "out of range", expected->area);
    std::abort();
  }
  return 0;
}
