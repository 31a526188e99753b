// Where a host folder really is: the device and inode of the folder and of
// every folder that holds it, whichever mount shows it.
#pragma once

#include <string>
#include <vector>

#include "folders/folder_place.h"
#include "platform/host.h"

namespace zemp {

// The mounts of this process, in the order they were made; empty when the
// system does not list them.
std::vector<HostMount> ReadHostMounts();

// The places of the host folder `hostFolder` (links followed) and of every
// folder that holds it, up to the host root, the nearest first. A folder
// that is the root of a bind mount is held both by the folders above its
// mount point and by those above its source, where another mount of the
// same device shows that. Empty when there is no such folder.
std::vector<FolderPlace> PlacesHolding(const std::string& hostFolder,
                                       const std::vector<HostMount>& mounts);

}  // namespace zemp
