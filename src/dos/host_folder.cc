/*
 * Sorts the entries of one host folder into regular files and entries passed over, the latter with
 * the kind that ruled them out. The folder's identity, its listing and the look behind links go
 * through one descriptor, so a folder renamed meanwhile cannot mix two folders in one listing.
 */
#include "dos/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace zemp {

bool IsHostFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListFolderFiles(const std::string& path, FolderListing& listing, std::string& reason) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  listing.id = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  listing.files.clear();
  listing.passedOver.clear();

  // On success the stream owns `fd`, and closedir closes it; only a failed fdopendir leaves it to
  // be closed here.
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.') {
      listing.passedOver.push_back({std::string(name), PassedOverEntry::kHidden});
      continue;
    }
    mode_t type = DTTOIF(entry->d_type);
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat target;
      if (fstatat(fd, entry->d_name, &target, 0) == 0) {
        type = target.st_mode & S_IFMT;
      } else {
        listing.passedOver.push_back({std::string(name), PassedOverEntry::kDanglingLink});
        continue;
      }
    }
    if (S_ISREG(type)) {
      listing.files.emplace_back(name);
      continue;
    }
    PassedOverEntry::Kind kind = S_ISDIR(type)    ? PassedOverEntry::kFolder
                                 : S_ISFIFO(type) ? PassedOverEntry::kFifo
                                 : S_ISSOCK(type) ? PassedOverEntry::kSocket
                                                  : PassedOverEntry::kDevice;
    listing.passedOver.push_back({std::string(name), kind});
  }
  // Saved before closedir, which may change errno. Entries read before the error stay in the
  // listing.
  int readError = errno;
  closedir(folder);
  if (readError != 0) {
    reason = std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace zemp
