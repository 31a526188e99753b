#include "dos/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zemp {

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

  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat target;
      regular = fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISREG(target.st_mode);
    }
    if (regular) listing.files.emplace_back(entry->d_name);
  }
  int readError = errno;
  closedir(folder);
  if (readError != 0) {
    reason = std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace zemp
