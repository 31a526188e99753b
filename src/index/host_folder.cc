#include "index/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/posix/owned_descriptor.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

// The folder at `path` opened, with its device and inode; 0 or the
// system's error number.
int OpenHostFolder(const std::string& path, OwnedDescriptor& descriptor, FolderPlace& place) {
  OwnedDescriptor fd(
      Uninterrupted([&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) return errno;
  struct stat status;
  if (Uninterrupted([&] { return fstat(fd.get(), &status); }) != 0) return errno;
  descriptor = std::move(fd);
  place = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return 0;
}

// Hands `take` each entry's name ("." and ".." left out) and its DT_ type;
// 0 or the system's error number. The descriptor stays open.
int ListEntries(int descriptor,
                const std::function<void(std::string_view name, unsigned char type)>& take) {
  // The folder stream closes the descriptor it reads from, so it reads a
  // copy.
  OwnedDescriptor copy(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (!copy) return errno;
  OwnedFolderStream folder(fdopendir(copy.get()));
  if (!folder) return errno;
  copy.release();  // the stream's now
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (entry == nullptr) return errno;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(name, entry->d_type);
  }
}

}  // namespace

bool IsHostFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListFolderFiles(const std::string& path, ListedFiles& listing, std::string& reason) {
  OwnedDescriptor folder;
  if (int error = OpenHostFolder(path, folder, listing.place)) {
    reason = std::strerror(error);
    return false;
  }
  listing.files.clear();
  listing.passedOver.clear();
  int fd = folder.get();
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
