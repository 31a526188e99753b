// The record of one file index entry, as the reader fills it.
#pragma once

#include <cstdint>
#include <string>

#include "text/find_buffer.h"

namespace zemp {

// One file index entry with its disk facts. A plain value.
struct FileRecord {
  std::string name;      // columns 1 to 12 of the index line, trailing blanks removed
  int64_t size = 0;      // bytes; 0 when the file was not found
  std::string date;      // MM-DD-YYYY; "00-00-0000" when the file was not found
  std::string location;  // the area's location; empty for an area without one
  std::string fullPath;  // location followed directly by name
  std::string drives;    // the drives fullPath lies on (see FileSystem::DrivesOf)
  FileIdentity identity;  // the file as it was found; all zero when it was not
  // Found, with the size and date the read-ahead learnt and no identity yet
  // (see FileIndexReader::Confirm).
  bool readAhead = false;
  int16_t area = 0;
  std::string extension;
  std::string baseName;
};

}  // namespace zemp
