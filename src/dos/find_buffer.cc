/*
 * Reads the size and date of a find buffer, and packs calendar dates into the same 16-bit date
 * word.
 */
#include "dos/find_buffer.h"

#include <cstdio>

namespace zemp {

int64_t FoundSize(const FindBuffer& buffer) { return buffer.size; }

std::string FoundDate(const FindBuffer& buffer) {
  unsigned day = buffer.dateWord & 0x1F;
  unsigned month = (buffer.dateWord >> 5) & 0x0F;
  unsigned year = 1980 + (buffer.dateWord >> 9);
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u", month, day, year);
  return text;
}

uint16_t DosDateWord(int year, int month, int day) {
  if (year < 1980) return DosDateWord(1980, 1, 1);
  if (year > 2107) return DosDateWord(2107, 12, 31);
  // 1994, 3, 5 gives 14 << 9 | 3 << 5 | 5 = 0x1C65; month and day must already fit their fields.
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

}  // namespace zemp
