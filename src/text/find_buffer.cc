#include "text/find_buffer.h"

#include <ctime>

namespace zemp {
namespace {

// Writes `value` as `width` decimal digits with leading zeros.
void PutDigits(unsigned value, int width, char* at) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

int64_t FoundSize(const FindBuffer& buffer) { return buffer.size; }

std::string FoundDate(const FindBuffer& buffer) {
  unsigned day = buffer.dateWord & 0x1F;
  unsigned month = (buffer.dateWord >> 5) & 0x0F;
  unsigned year = 1980 + (buffer.dateWord >> 9);
  // Digit by digit rather than with a formatted print: every file the scan
  // finds asks for its date.
  std::string text = "MM-DD-YYYY";
  PutDigits(month, 2, &text[0]);
  PutDigits(day, 2, &text[3]);
  PutDigits(year, 4, &text[6]);
  return text;
}

uint16_t DosDateWord(int year, int month, int day) {
  if (year < 1980) return DosDateWord(1980, 1, 1);
  if (year > 2107) return DosDateWord(2107, 12, 31);
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t LocalDateWord(int64_t seconds) {
  time_t time = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&time, &local) == nullptr) {
    return time < 0 ? DosDateWord(1980, 1, 1) : DosDateWord(2107, 12, 31);
  }
  return DosDateWord(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace zemp
