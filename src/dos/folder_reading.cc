/*
 * Opens a host folder, lists its entries and looks up their kind, size and date. OpenFolder fills
 * in the descriptor that ReadEntries reads through, so it has to come first. ReadEntries judges
 * kinds from the listing alone, while LearnFacts asks the system about each entry that is not
 * hidden, relative to an open descriptor.
 */
#include "dos/folder_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "dos/find_buffer.h"
#include "dos/stop_signal.h"

namespace zemp {

// Returns 0 with the descriptor left open in `listing`, or the system's error number with
// `listing` untouched.
int OpenFolder(const std::string& hostPath, FolderReading& listing) {
  int fd =
      Uninterrupted([&] { return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  struct stat status;
  if (Uninterrupted([&] { return fstat(fd, &status); }) != 0) {
    // Saved first, since close may overwrite errno.
    int error = errno;
    close(fd);
    return error;
  }
  listing.descriptor = fd;
  listing.device = status.st_dev;
  listing.inode = status.st_ino;
  return 0;
}

int ForEachEntry(int descriptor,
                 const std::function<void(std::string_view name, unsigned char type)>& take) {
  // The folder stream closes the descriptor it reads from, so it reads a
  // copy.
  int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    int error = errno;
    close(copy);
    return error;
  }
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno zeroed before the call
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr && errno == EINTR) {
      RetryUnlessStopped();
      continue;
    }
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(name, entry->d_type);
  }
  closedir(folder);
  return error;
}

int ReadEntries(FolderReading& listing) {
  return ForEachEntry(listing.descriptor, [&](std::string_view name, unsigned char type) {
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
    // fstatat needs a terminated string, which a string_view does not promise.
    name.assign(entry);
    struct stat status;
    // Flag 0 follows links, so a link to a regular file counts as a file. When the look-up fails,
    // the entry's facts stay as they were.
    if (Uninterrupted([&] { return fstatat(descriptor, name.c_str(), &status, 0); }) != 0) {
      return true;
    }
    facts.kind = S_ISREG(status.st_mode) ? EntryFacts::Kind::kFile : EntryFacts::Kind::kNotAFile;
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.dateWord = LocalDateWord(status.st_mtime);
    return true;
  });
}

}  // namespace zemp
