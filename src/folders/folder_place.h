// Where a folder is on the host.
#pragma once

#include <cstdint>

namespace zemp {

// Where a folder is on the host, whatever path reaches it: its device and
// inode.
struct FolderPlace {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderPlace&) const = default;
};

}  // namespace zemp
