// What the file index reader asks of the folder cache besides the file
// services: a number for each area's folder, lookups by that number, and the
// folders that the coming lines name read ahead. A run without one (the
// memory face) looks every file up by its whole path; a run that reads
// nothing ahead (no threads) is told so by readsAhead().
#pragma once

#include <cstdint>
#include <string_view>

#include "text/find_buffer.h"

namespace zemp {

class LookAhead {
 public:
  virtual ~LookAhead() = default;

  // A number for the folder part of DOS paths (what SplitDosPath cuts off),
  // the same for the whole run, so that lookups in that folder need not
  // find it again; 0 when no more numbers are given (the paths then go the
  // long way, through FileSystem::FindFirst).
  virtual uint32_t FolderNumber(std::string_view folderText) = 0;

  // What FindFirstIn must tell of the file it finds.
  enum class FindDetail {
    kSizeAndDate,  // its size and date
    kWhetherFound, // only whether there is one: the size and date may be 0
  };

  // FileSystem::FindFirst of the path that is the folder text numbered
  // `folder` followed by `last`, which holds no separator; but the size and
  // date may be what was learnt of the file when its folder was read ahead,
  // or (with kWhetherFound) both zero when the folder's listing told only
  // that it is a regular file, and then the buffer's identity is left empty
  // (all zero): FindFirst tells the file as it is now.
  virtual uint16_t FindFirstIn(FindBuffer& buffer, uint32_t folder, std::string_view last,
                               uint16_t attribute,
                               FindDetail detail = FindDetail::kSizeAndDate) = 0;

  // Asks for the folders numbered `folders[0]` to `folders[count - 1]`, in
  // that order, to be read ahead, because files in them will soon be looked
  // up; all in one go, so that the workers are held up once. Returns how many
  // were taken, from the first: the rest cannot be taken now (ask again
  // later). A lookup gives the same outcome whatever was foreseen.
  virtual size_t Foresee(const uint32_t* folders, size_t count) = 0;

  // False when nothing is ever read ahead, so that Foresee need not be
  // called.
  virtual bool readsAhead() const = 0;

  // A count that grows each time a folder read, or read ahead, is dropped
  // for room: while it stays the same, a folder foreseen need not be
  // foreseen again.
  virtual uint64_t invalidations() const = 0;
};

}  // namespace zemp
