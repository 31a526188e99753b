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
#include "platform/posix/owned_descriptor.h"

namespace zemp {

// A host folder opened to be read: its descriptor, its identity, then the
// names read from it, or the folder made of them.
struct OpenedFolder {
  OwnedDescriptor descriptor;  // open while the listing holds it
  uint64_t device = 0;
  uint64_t inode = 0;
  ListedNames entries;
  // The folder made from the entries, when the reader made it (then
  // `entries` is spent).
  std::unique_ptr<Folder> folder;
};

// Opens the folder at `hostPath` and learns its identity. 0, or the
// system's error number with nothing left open.
int OpenFolder(const std::string& hostPath, OpenedFolder& listing);

// Hands `take` the name of each entry of the folder open as `descriptor`
// ("." and ".." left out) and its type as the folder tells it (a DT_ value
// of <dirent.h>; DT_UNKNOWN when it does not say). 0, or the system's error
// number; the descriptor stays open either way.
int ListEntries(int descriptor,
                const std::function<void(std::string_view name, unsigned char type)>& take);

// Reads the names of the opened folder's entries ("." and ".." left out).
// 0, or the system's error number; the descriptor stays open either way.
int ReadEntries(OpenedFolder& listing);

// Learns what each visible entry of `folder` is from the position `at`
// (see Folder::LearnFacts), through one stat relative to `descriptor`, an
// open descriptor of the folder (a symbolic link, or an entry that cannot
// be looked up, stays unknown). Pauses once `pause` returns true; returns true
// when every entry is learnt.
bool LearnFacts(Folder& folder, size_t& at, int descriptor, const std::function<bool()>& pause);

}  // namespace zemp
