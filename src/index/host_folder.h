// Reading a host folder's file names, for the tools that index a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folders/folder_place.h"
#include "platform/host.h"

namespace zemp {

// True when `path` names a folder of `host` (through a link or not) that
// exists now.
bool IsHostFolder(Host& host, const std::string& path);

// An entry of a folder that is not a regular file, and what it is instead.
struct PassedOverEntry {
  enum Kind { kHidden, kFolder, kFifo, kSocket, kDevice, kDanglingLink };
  std::string name;
  Kind kind;
};

// The regular files of a folder, and what it holds besides.
struct ListedFiles {
  // Which folder the files came from: two paths that name the same folder
  // (through a link, say) give equal places.
  FolderPlace place;
  std::vector<std::string> files;  // names only, in the order the system gives
  std::vector<PassedOverEntry> passedOver;  // in the order the system gives
};

// Lists the regular files directly in the folder `path` of `host`, following
// symbolic links. Names that begin with "." (hidden), folders, devices,
// FIFOs, sockets and links that lead nowhere (or nowhere that may be
// looked at) go to `passedOver` instead
// ("." and ".." to neither). Reads each folder once; looks an entry up only
// when the folder does not say what it is, it is a link, or it is a FIFO,
// socket or device (a listing says which of the three only on some hosts). Returns false
// with the system's reason when the folder cannot be opened or read;
// `listing` is then unspecified.
bool ListFolderFiles(Host& host, const std::string& path, ListedFiles& listing,
                     std::string& reason);

}  // namespace zemp
