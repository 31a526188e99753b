#include "dos/posix_file_system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "dos/folder_cache.h"
#include "dos/short_name.h"
#include "dos/stop.h"
#include "dos/stop_signal.h"

namespace zemp {
namespace {

constexpr char kCtrlZ = 26;
constexpr size_t kCtrlZReach = 128;
// How long a read waits on a silent FIFO before it looks at the stop signal
// again.
constexpr int kWaitMilliseconds = 100;

// The system sees a name up to its first zero byte.
std::string_view SystemName(std::string_view name) { return name.substr(0, name.find('\0')); }

// A last component that names the folder itself rather than an entry in it.
bool NamesFolder(std::string_view last) { return last.empty() || last == "." || last == ".."; }

bool IsHidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// The reason for a failure, in the system's words; an unmapped drive is no
// system error.
std::string Reason(int error) { return error == 0 ? "Invalid drive" : std::strerror(error); }

uint16_t DateWordOf(time_t time) {
  struct tm local;
  if (localtime_r(&time, &local) == nullptr) {
    return time < 0 ? DosDateWord(1980, 1, 1) : DosDateWord(2107, 12, 31);
  }
  return DosDateWord(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The bytes of a file opened for reading.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string dosPath) : fd_(fd), dosPath_(std::move(dosPath)) {}
  ~FileSource() override { close(fd_); }

  // The descriptor does not block: a FIFO that has nothing to give yet is
  // waited for a while at a time, so that a stop signal that comes
  // meanwhile is seen whenever it comes.
  size_t Read(char* buffer, size_t capacity) override {
    for (;;) {
      ssize_t count = Uninterrupted([&] { return read(fd_, buffer, capacity); });
      if (count >= 0) return static_cast<size_t>(count);
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        throw FileFailure("Cannot read file " + dosPath_ + ": " + std::strerror(errno));
      }
      pollfd readable = {fd_, POLLIN, 0};
      Uninterrupted([&] { return poll(&readable, 1, kWaitMilliseconds); });
      RetryUnlessStopped();
    }
  }

 private:
  int fd_;
  std::string dosPath_;
};

// The files open for appending, by device and inode. None of them is
// deleted while it is open: the lines written to it would go with it.
using FileIdentity = std::pair<dev_t, ino_t>;
using OpenFiles = std::multiset<FileIdentity>;

class PosixAppendFile : public AppendFile {
 public:
  // `cutAt` is where the file is cut before the first line is written, or
  // -1 to leave it whole. The file is one of `openFiles` while it is open.
  PosixAppendFile(int fd, std::string dosPath, off_t cutAt, FileIdentity identity,
                  std::shared_ptr<OpenFiles> openFiles)
      : fd_(fd),
        dosPath_(std::move(dosPath)),
        cutAt_(cutAt),
        identity_(identity),
        openFiles_(std::move(openFiles)) {
    openFiles_->insert(identity_);
  }
  ~PosixAppendFile() override {
    openFiles_->erase(openFiles_->find(identity_));
    close(fd_);
  }

  void WriteLine(std::string_view text) override {
    // Nothing may stay after the new lines of what followed the Ctrl-Z.
    if (cutAt_ >= 0) {
      if (Uninterrupted([&] { return ftruncate(fd_, cutAt_); }) != 0) Fail("write");
      cutAt_ = -1;
    }
    line_.assign(text);
    line_.append("\r\n");
    const char* next = line_.data();
    size_t left = line_.size();
    off_t lineStart = lseek(fd_, 0, SEEK_CUR);  // -1 on a device
    while (left > 0) {
      ssize_t count = write(fd_, next, left);
      if (count < 0) {
        if (errno != EINTR) Fail("write");
        // A stop while the write waits ends the run; no part of the line
        // stays behind to be glued to the next run's first line.
        if (PendingStopSignal() && left < line_.size() && lineStart >= 0 &&
            ftruncate(fd_, lineStart) == 0) {
          lseek(fd_, lineStart, SEEK_SET);
        }
        RetryUnlessStopped();
        continue;
      }
      next += count;
      left -= static_cast<size_t>(count);
    }
    // EINVAL: a device or pipe, which holds nothing to flush.
    if (Uninterrupted([&] { return fsync(fd_); }) != 0 && errno != EINVAL) Fail("flush");
  }

 private:
  [[noreturn]] void Fail(const char* operation) {
    throw FileFailure(std::string("Cannot ") + operation + " kill log " + dosPath_ + ": " +
                      std::strerror(errno));
  }

  int fd_;
  std::string dosPath_;
  off_t cutAt_;
  FileIdentity identity_;
  std::shared_ptr<OpenFiles> openFiles_;
  std::string line_;
};

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem(DriveMap drives, size_t keptFolders)
      : folders_(std::move(drives), keptFolders) {}

  bool FileExists(std::string_view name) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return false;
    if (NamesFolder(last) || HasWildcard(last)) return false;
    const std::string* entry = folder->Find(last);
    if (entry == nullptr) return false;
    const char* path = HostPath(*folder, *entry);
    int fd = Uninterrupted([&] { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return false;
    struct stat status;
    bool isFile =
        Uninterrupted([&] { return fstat(fd, &status); }) == 0 && !S_ISDIR(status.st_mode);
    close(fd);
    return isFile;
  }

  uint16_t KillFile(std::string_view name) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (uint16_t code = Locate(name, folder, last, error)) return code;
    if (NamesFolder(last)) return dos_error::kAccessDenied;
    if (HasWildcard(last)) return dos_error::kFileNotFound;
    const std::string* entry = folder->Find(last);
    if (entry == nullptr || IsHidden(*entry)) return dos_error::kFileNotFound;

    const char* path = HostPath(*folder, *entry);
    struct stat status;
    if (Uninterrupted([&] { return lstat(path, &status); }) != 0) {
      return Unlinked(*folder, *entry, errno);
    }
    if (S_ISLNK(status.st_mode)) {
      // The link goes, its target stays; but a link that stands for a
      // folder is a folder to the program.
      struct stat target;
      if (Uninterrupted([&] { return stat(path, &target); }) == 0 && S_ISDIR(target.st_mode)) {
        return dos_error::kAccessDenied;
      }
    } else if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0 ||
               openFiles_->contains({status.st_dev, status.st_ino})) {
      // Folders, devices, FIFOs and sockets are never deleted, and neither
      // is a read-only file, whoever runs the program, nor the open kill log.
      return dos_error::kAccessDenied;
    }
    // An unlink that was interrupted may have been carried out all the same
    // (on a network file system): the file gone afterwards is deleted.
    bool interrupted = false;
    int unlinked = Uninterrupted([&] {
      int result = unlink(path);
      interrupted = interrupted || (result != 0 && errno == EINTR);
      return result;
    });
    return Unlinked(*folder, *entry, unlinked == 0 || (interrupted && errno == ENOENT) ? 0 : errno);
  }

  uint16_t FindFirst(FindBuffer& buffer, std::string_view name, uint16_t /*attribute*/) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (uint16_t code = Locate(name, folder, last, error)) return code;
    if (HasWildcard(last)) return FindFirstMatch(buffer, *folder, NamePattern(last));
    if (NamesFolder(last)) return dos_error::kFileNotFound;
    const std::string* entry = folder->Find(last);
    if (entry == nullptr || IsHidden(*entry)) return dos_error::kFileNotFound;
    return Report(buffer, *folder, *entry);
  }

  std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode /*mode*/,
                                         std::string& reason) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return Refuse(reason, error);
    if (NamesFolder(last)) return Refuse(reason, EISDIR);
    const std::string* entry = HasWildcard(last) ? nullptr : folder->Find(last);
    if (entry == nullptr) return Refuse(reason, ENOENT);
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; reading
    // keeps it (see FileSource).
    const char* path = HostPath(*folder, *entry);
    int fd = Uninterrupted([&] { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return Refuse(reason, errno);
    struct stat status;
    error = Uninterrupted([&] { return fstat(fd, &status); }) != 0 ? errno
            : S_ISDIR(status.st_mode)                                ? EISDIR
                                                                     : 0;
    if (error != 0) {
      close(fd);
      return Refuse(reason, error);
    }
    return std::make_unique<TextFile>(
        std::make_unique<FileSource>(fd, std::string(SystemName(name))));
  }

  std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name, std::string& reason) override {
    Folder* folder;
    std::string_view last;
    int error;
    if (Locate(name, folder, last, error) != 0) return Refuse(reason, error);
    if (NamesFolder(last)) return Refuse(reason, EISDIR);
    if (HasWildcard(last)) return Refuse(reason, EINVAL);
    const std::string* entry = folder->Find(last);
    // A new file takes the name as written.
    std::string_view hostName = entry != nullptr ? std::string_view(*entry) : last;
    const char* path = HostPath(*folder, hostName);
    int fd = Uninterrupted([&] { return open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
    if (fd < 0) return Refuse(reason, errno);
    if (entry == nullptr) {
      folder->Add(last);
      SyncFolder(*folder);
    }
    off_t start = 0;
    off_t cutAt = -1;
    struct stat status;
    if (Uninterrupted([&] { return fstat(fd, &status); }) != 0) {
      error = errno;
    } else if (entry != nullptr && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
      error = EACCES;  // a read-only file takes no lines, whoever runs the program
    } else {
      error = FindStart(fd, start, cutAt);
    }
    if (error != 0) {
      close(fd);
      return Refuse(reason, error);
    }
    return std::make_unique<PosixAppendFile>(fd, std::string(SystemName(name)), cutAt,
                                             FileIdentity(status.st_dev, status.st_ino),
                                             openFiles_);
  }

 private:
  // Finds the folder of a DOS name and its last component. 0 with both set,
  // else the DOS code and the system's error number: 2 for an empty name,
  // without a system call.
  uint16_t Locate(std::string_view name, Folder*& folder, std::string_view& last, int& error) {
    name = SystemName(name);
    if (name.empty()) {
      error = ENOENT;
      return dos_error::kFileNotFound;
    }
    DosPath path = SplitDosPath(name);
    last = path.last;
    return folders_.Resolve(path.folder, folder, error);
  }

  // The host path of an entry, in a buffer that every call reuses.
  const char* HostPath(const Folder& folder, std::string_view entry) {
    hostPath_.assign(folder.hostPath());
    if (hostPath_.back() != '/') hostPath_.push_back('/');
    hostPath_.append(entry);
    return hostPath_.c_str();
  }

  // Fills the buffer from an entry that attribute 0 finds: a regular file,
  // through a symbolic link or not.
  uint16_t Report(FindBuffer& buffer, const Folder& folder, const std::string& entry) {
    // Relative to the folder's descriptor the system walks one component
    // rather than the whole host path.
    struct stat status;
    const char* path = folder.descriptor() >= 0 ? entry.c_str() : HostPath(folder, entry);
    int failed = Uninterrupted([&] {
      return folder.descriptor() >= 0 ? fstatat(folder.descriptor(), path, &status, 0)
                                      : stat(path, &status);
    });
    if (failed != 0) return DosErrorCode(errno);
    if (!S_ISREG(status.st_mode)) return dos_error::kFileNotFound;
    buffer.size = status.st_size;
    buffer.dateWord = DateWordOf(status.st_mtime);
    return 0;
  }

  // Reports the first entry in the folder's order of names that matches the
  // pattern and is a regular file. Only the names that begin as the pattern
  // does are matched, and only those that match are looked up, up to the
  // first that qualifies.
  uint16_t FindFirstMatch(FindBuffer& buffer, const Folder& folder, const NamePattern& pattern) {
    for (const std::string& name : folder.NamesStartingWith(pattern.LiteralPrefix())) {
      if (pattern.Matches(name) && Report(buffer, folder, name) == 0) return 0;
    }
    return dos_error::kNoMoreFiles;
  }

  // The result of deleting an entry (`error` 0 when it went); an entry found
  // gone leaves the names as well.
  uint16_t Unlinked(Folder& folder, const std::string& entry, int error) {
    if (error != 0 && error != ENOENT) return DosErrorCode(error);
    folder.Remove(std::string(entry));  // a copy: `entry` lives in those names
    return error == 0 ? 0 : dos_error::kFileNotFound;
  }

  // Where appending starts: at the end, or at the first Ctrl-Z among the
  // last 128 bytes, where the file is cut at the first write. 0 or the
  // system's error number.
  static int FindStart(int fd, off_t& start, off_t& cutAt) {
    struct stat status;
    if (fstat(fd, &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return 0;  // a device: nothing to seek
    start = status.st_size;
    size_t reach = static_cast<size_t>(std::min<off_t>(status.st_size, kCtrlZReach));
    char tail[kCtrlZReach];
    ssize_t count = Uninterrupted(
        [&] { return pread(fd, tail, reach, status.st_size - static_cast<off_t>(reach)); });
    if (count < 0) return errno;
    const char* ctrlZ = std::find(tail, tail + count, kCtrlZ);
    if (ctrlZ != tail + count) {
      start = status.st_size - static_cast<off_t>(reach) + (ctrlZ - tail);
      cutAt = start;
    }
    return lseek(fd, start, SEEK_SET) < 0 ? errno : 0;
  }

  // Makes a newly created entry durable; a failure here costs nothing but
  // that promise, so it is not reported.
  static void SyncFolder(const Folder& folder) {
    int fd = Uninterrupted(
        [&] { return open(folder.hostPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return;
    Uninterrupted([&] { return fsync(fd); });
    close(fd);
  }

  static std::nullptr_t Refuse(std::string& reason, int error) {
    reason = Reason(error);
    return nullptr;
  }

  FolderCache folders_;
  std::shared_ptr<OpenFiles> openFiles_ = std::make_shared<OpenFiles>();
  std::string hostPath_;
};

}  // namespace

std::unique_ptr<FileSystem> NewPosixFileSystem(DriveMap drives, size_t keptFolders) {
  return std::make_unique<PosixFileSystem>(std::move(drives), keptFolders);
}

}  // namespace zemp
