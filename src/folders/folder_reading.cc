#include "folders/folder_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/stop_signal.h"
#include "text/find_buffer.h"

namespace zemp {

int OpenFolder(const std::string& hostPath, OpenedFolder& listing) {
  OwnedDescriptor fd(
      Uninterrupted([&] { return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) return errno;
  struct stat status;
  if (Uninterrupted([&] { return fstat(fd.get(), &status); }) != 0) return errno;
  listing.descriptor = std::move(fd);
  listing.device = status.st_dev;
  listing.inode = status.st_ino;
  return 0;
}

int ListEntries(int descriptor,
                const std::function<void(std::string_view name, unsigned char type)>& take) {
  // The folder stream closes the descriptor it reads from, so it reads a
  // copy.
  OwnedDescriptor copy(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (!copy) return errno;
  OwnedFolderStream folder(fdopendir(copy.get()));
  if (!folder) return errno;
  copy.release();  // the stream's now
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(name, entry->d_type);
  }
  return error;
}

int ReadEntries(OpenedFolder& listing) {
  return ListEntries(listing.descriptor.get(), [&](std::string_view name, unsigned char type) {
    // A regular file needs no look-up to be known as one; a link, or an
    // entry of a file system that does not tell, is looked up.
    EntryFacts::Kind kind = EntryFacts::Kind::kUnknown;
    if (type == DT_REG) {
      kind = EntryFacts::Kind::kListedFile;
    } else if (type == DT_DIR || type == DT_CHR || type == DT_BLK || type == DT_FIFO ||
               type == DT_SOCK) {
      kind = EntryFacts::Kind::kNotAFile;
    }
    listing.entries.Add(name, kind);
  });
}

bool LearnFacts(Folder& folder, size_t& at, int descriptor, const std::function<bool()>& pause) {
  std::string name;
  return folder.LearnFacts(at, [&](std::string_view entry, EntryFacts& facts) {
    if (pause()) return false;
    if (entry[0] == '.') return true;  // hidden: never found
    name.assign(entry);
    struct stat status;
    if (Uninterrupted([&] {
          return fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      return true;
    }
    // What a link leads to may go while the scan runs, even by the
    // program's own hand (the only other copy deleted): a link is left
    // unknown and looked up when its line comes, whatever the threads.
    if (S_ISLNK(status.st_mode)) return true;
    facts.kind = S_ISREG(status.st_mode) ? EntryFacts::Kind::kFile : EntryFacts::Kind::kNotAFile;
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.dateWord = LocalDateWord(status.st_mtime);
    return true;
  });
}

}  // namespace zemp
