// Reading a host folder: its identity, its entries' names, and what each
// entry is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "folders/folder.h"
#include "platform/host.h"

namespace zemp {

// A host folder opened to be read: the folder open on the host, its
// identity, then the names read from it, or the folder made of them.
struct OpenedFolder {
  std::unique_ptr<HostFolder> hostFolder;  // open while the listing holds it
  uint64_t device = 0;
  uint64_t inode = 0;
  ListedNames entries;
  // The folder made from the entries, when the reader made it (then
  // `entries` is spent).
  std::unique_ptr<Folder> folder;
};

// Opens the folder at `hostPath` and learns its identity. 0, or the
// host's error number with nothing left open.
int OpenFolder(Host& host, const std::string& hostPath, OpenedFolder& listing);

// Hands `take` the name of each entry of `folder` ("." and ".." left out)
// and its type as the listing tells it (kUnknown when it does not say). 0,
// or the host's error number; the folder stays open either way.
int ListEntries(HostFolder& folder,
                const std::function<void(std::string_view name, ListedType type)>& take);

// Reads the names of the opened folder's entries ("." and ".." left out).
// 0, or the host's error number; the folder stays open either way.
int ReadEntries(OpenedFolder& listing);

// Learns what each visible entry of `folder` is from the position `at`
// (see Folder::LearnFacts), through one look-up in `opened`, the folder
// open on the host (a symbolic link, or an entry that cannot be looked up,
// stays unknown). Pauses once `pause` returns true; returns true when every
// entry is learnt.
bool LearnFacts(Folder& folder, size_t& at, HostFolder& opened, const std::function<bool()>& pause);

// The whole seconds since 1970 of a time in nanoseconds since 1970, as the
// host's clock counts them (rounded down, also before 1970).
inline int64_t SecondsOf(int64_t nanoseconds) {
  int64_t seconds = nanoseconds / 1000000000;
  return nanoseconds % 1000000000 < 0 ? seconds - 1 : seconds;
}

}  // namespace zemp
