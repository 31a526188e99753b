#include "index/area_number.h"

#include <algorithm>
#include <string>

#include "text/text.h"

namespace zemp {
namespace {

constexpr int64_t kLimit = 1 << 20;  // far beyond the 16-bit range

bool IsInnerSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool InRange(int64_t value, int16_t& area) {
  if (value < -32768 || value > 32767) return false;
  area = static_cast<int16_t>(value);
  return true;
}

// "&H1F", "&O17", "&17": `text` starts just after the "&".
bool ReadBased(std::string_view text, int16_t& area) {
  int base = 8;
  size_t i = 0;
  if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
    base = 16;
    i = 1;
  } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
    i = 1;
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    if (digit >= base) break;
    value = std::min(value * base + digit, kLimit);
  }
  return InRange(value, area);
}

}  // namespace

bool ReadAreaNumber(std::string_view text, int16_t& area) {
  // The usual area text, up to four digits after blanks and nothing else,
  // is read at once: the scan reads one for every index line.
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  if (size_t digits = text.size() - first; digits > 0 && digits <= 4) {
    int value = 0;
    size_t i = first;
    for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    if (i == text.size()) {
      area = static_cast<int16_t>(value);
      return true;
    }
  }

  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return ReadBased(text.substr(i + 1), area);

  if (i == text.size() || !(IsDigit(text[i]) || text[i] == '.' || text[i] == '+' || text[i] == '-')) {
    return InRange(0, area);
  }
  auto skipInner = [&] {
    while (i < text.size() && IsInnerSpace(text[i])) ++i;
  };
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The significant digits, without leading zeros, and how many of them
  // stand before the decimal point. Past 40 digits only whether one of them
  // is not zero counts, for rounding a half.
  std::string digits;
  int64_t pointAt = 0;
  bool sawPoint = false;
  bool droppedNonZero = false;
  for (;; ++i) {
    skipInner();
    if (i == text.size()) break;
    char c = text[i];
    if (IsDigit(c)) {
      if (digits.empty() && c == '0') {
        if (sawPoint) --pointAt;
        continue;
      }
      if (digits.size() < 40) {
        digits.push_back(c);
        if (!sawPoint) ++pointAt;
      } else {
        if (!sawPoint) ++pointAt;
        droppedNonZero = droppedNonZero || c != '0';
      }
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    skipInner();
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    int64_t exponent = 0;
    for (;; ++i) {
      skipInner();
      if (i == text.size() || !IsDigit(text[i])) break;
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), kLimit);
    }
    pointAt += negativeExponent ? -exponent : exponent;
  }

  if (digits.empty()) return InRange(0, area);
  if (pointAt > 6) return false;  // at least a million
  int64_t whole = 0;
  for (int64_t d = 0; d < pointAt; ++d) {
    whole = whole * 10 + (d < static_cast<int64_t>(digits.size()) ? digits[d] - '0' : 0);
  }
  // Round the fraction, digits[pointAt...], half to even.
  std::string_view fraction;
  if (pointAt >= 0) {
    if (pointAt < static_cast<int64_t>(digits.size())) fraction = std::string_view(digits).substr(pointAt);
  }
  bool roundUp = false;
  if (pointAt >= 0 && !fraction.empty()) {
    if (fraction[0] > '5') {
      roundUp = true;
    } else if (fraction[0] == '5') {
      bool more = droppedNonZero || fraction.find_first_not_of('0', 1) != std::string_view::npos;
      roundUp = more || (whole % 2 == 1);
    }
  }
  // With pointAt < 0 the value is below 0.1 and rounds to 0.
  if (roundUp) ++whole;
  return InRange(negative ? -whole : whole, area);
}

}  // namespace zemp
