#include "index/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "folders/folder_reading.h"

namespace zemp {

bool IsHostFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListFolderFiles(const std::string& path, ListedFiles& listing, std::string& reason) {
  OpenedFolder folder;
  if (int error = OpenFolder(path, folder)) {
    reason = std::strerror(error);
    return false;
  }
  listing.place = {folder.device, folder.inode};
  listing.files.clear();
  listing.passedOver.clear();
  int fd = folder.descriptor.get();
  int error = ListEntries(fd, [&](std::string_view name, unsigned char entryType) {
    if (name[0] == '.') {
      listing.passedOver.push_back({std::string(name), PassedOverEntry::kHidden});
      return;
    }
    mode_t type = DTTOIF(entryType);
    if (entryType == DT_UNKNOWN || entryType == DT_LNK) {
      struct stat target;
      if (fstatat(fd, std::string(name).c_str(), &target, 0) != 0) {
        listing.passedOver.push_back({std::string(name), PassedOverEntry::kDanglingLink});
        return;
      }
      type = target.st_mode & S_IFMT;
    }
    if (S_ISREG(type)) {
      listing.files.emplace_back(name);
      return;
    }
    PassedOverEntry::Kind kind = S_ISDIR(type)    ? PassedOverEntry::kFolder
                                 : S_ISFIFO(type) ? PassedOverEntry::kFifo
                                 : S_ISSOCK(type) ? PassedOverEntry::kSocket
                                                  : PassedOverEntry::kDevice;
    listing.passedOver.push_back({std::string(name), kind});
  });
  if (error != 0) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace zemp
