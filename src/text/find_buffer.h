// The work area of the directory lookup and the two facts read from it.
#pragma once

#include <cstdint>
#include <string>

namespace zemp {

// What tells one file on disk from another, and a file from itself after a
// change: its device and inode (links followed), its size, its
// modification time and its change time (which a rewrite whose
// modification time was put back, or a new mode, still moves). All zero
// for a file that was not found.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds since 1970
  int64_t changed = 0;   // the status change time, nanoseconds since 1970
  bool operator==(const FileIdentity&) const = default;
};

// True when both are one file on disk; never for a file that was not found.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

// What FindFirst reports about the entry it found. Sizes are 64-bit so that
// files of 2 GiB and more keep their real size.
struct FindBuffer {
  uint16_t dateWord = 0;  // DOS date: day bits 0-4, month 5-8, year-1980 9-15
  int64_t size = 0;
  FileIdentity identity;
};

// The size of the entry found by the last successful FindFirst.
int64_t FoundSize(const FindBuffer& buffer);

// The date of that entry as MM-DD-YYYY, the fields written as stored, without
// a range check (a month field of 0 gives "00").
std::string FoundDate(const FindBuffer& buffer);

// The DOS date word of a calendar day; years before 1980 give 1 January
// 1980, years after 2107 give 31 December 2107.
uint16_t DosDateWord(int year, int month, int day);

// The DOS date word of a host time (seconds since 1970), taken in local
// time; times the system cannot convert give the nearest end of the range.
uint16_t LocalDateWord(int64_t seconds);

}  // namespace zemp
