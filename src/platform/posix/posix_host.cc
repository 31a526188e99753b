#include "platform/posix/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/native_host.h"
#include "platform/posix/owned_descriptor.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {

// Makes `call` (returning -1 with errno set on failure) again while a signal
// interrupts it, unless a stop signal is pending. Gives 0, or the error
// number: EINTR when a stop ended it.
template <typename Call>
int Retried(Call call) {
  for (;;) {
    if (call() != -1) return 0;
    if (errno != EINTR) return errno;
    if (PendingStopSignal() != 0) return EINTR;
  }
}

// The same for a call that gives a count or a descriptor, kept in `result`.
template <typename Result, typename Call>
int Retried(Result& result, Call call) {
  for (;;) {
    result = call();
    if (result != -1) return 0;
    if (errno != EINTR) return errno;
    if (PendingStopSignal() != 0) return EINTR;
  }
}

HostFacts FactsFrom(const struct stat& status) {
  HostFacts facts;
  facts.kind = S_ISREG(status.st_mode)   ? HostFacts::Kind::kFile
               : S_ISDIR(status.st_mode) ? HostFacts::Kind::kFolder
               : S_ISLNK(status.st_mode) ? HostFacts::Kind::kLink
                                         : HostFacts::Kind::kOther;
  const bool device = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
  facts.special = S_ISFIFO(status.st_mode)   ? HostFacts::Special::kFifo
                  : S_ISSOCK(status.st_mode) ? HostFacts::Special::kSocket
                  : device                   ? HostFacts::Special::kDevice
                                             : HostFacts::Special::kUnknown;
  facts.device = static_cast<uint64_t>(status.st_dev);
  facts.inode = static_cast<uint64_t>(status.st_ino);
  facts.size = static_cast<int64_t>(status.st_size);
  facts.modified = Nanoseconds(status.st_mtim);
  facts.changed = Nanoseconds(status.st_ctim);
  facts.mode = static_cast<uint32_t>(status.st_mode) & 07777;
  facts.owner = static_cast<uint32_t>(status.st_uid);
  facts.group = static_cast<uint32_t>(status.st_gid);
  return facts;
}

ListedType TypeListed(unsigned char type) {
  switch (type) {
    case DT_REG:
      return ListedType::kFile;
    case DT_DIR:
      return ListedType::kFolder;
    case DT_LNK:
      return ListedType::kLink;
    case DT_UNKNOWN:
      return ListedType::kUnknown;
    default:
      return ListedType::kOther;
  }
}

// A field of the mount list, where a blank, a tab, a line end and a
// backslash stand as octal escapes.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<long>(at) + 1,
                    field.begin() + static_cast<long>(at) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      text.push_back(static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                       (field[at + 3] - '0')));
      at += 3;
    } else {
      text.push_back(field[at]);
    }
  }
  return text;
}

// The process's table of descriptors grows as descriptors are opened; once
// threads share it, each growth waits for the system to see every thread
// pass a quiet point. So it is grown at once to hold a descriptor for each
// area folder of a large library.
constexpr rlim_t kDescriptorTable = 4096;

class PosixFile final : public HostFile {
 public:
  explicit PosixFile(OwnedDescriptor fd) : fd_(std::move(fd)) {}

  int Read(char* buffer, size_t capacity, size_t& got) override {
    ssize_t count = 0;
    int error = Retried(count, [&] { return read(fd_.get(), buffer, capacity); });
    got = error == 0 ? static_cast<size_t>(count) : 0;
    return error;
  }

  int ReadAt(int64_t offset, char* buffer, size_t capacity, size_t& got) override {
    ssize_t count = 0;
    int error = Retried(
        count, [&] { return pread(fd_.get(), buffer, capacity, static_cast<off_t>(offset)); });
    got = error == 0 ? static_cast<size_t>(count) : 0;
    return error;
  }

  int Write(std::string_view bytes, size_t& written) override {
    written = 0;
    if (bytes.empty()) return 0;
    ssize_t count = 0;
    int error = Retried(count, [&] { return write(fd_.get(), bytes.data(), bytes.size()); });
    if (error != 0) return error;
    if (count == 0) return EIO;  // no progress and no reason given
    written = static_cast<size_t>(count);
    return 0;
  }

  int Wait(bool forWrite, int milliseconds) override {
    pollfd ready = {fd_.get(), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return Retried([&] { return poll(&ready, 1, milliseconds); });
  }

  int Sync() override {
    return Retried([&] { return fsync(fd_.get()); });
  }

  int Truncate(int64_t length) override {
    return Retried([&] { return ftruncate(fd_.get(), static_cast<off_t>(length)); });
  }

  int Rewind() override {
    return Retried([&] { return lseek(fd_.get(), 0, SEEK_SET); });
  }

  int Facts(HostFacts& facts) override {
    struct stat status;
    int error = Retried([&] { return fstat(fd_.get(), &status); });
    if (error == 0) facts = FactsFrom(status);
    return error;
  }

  int Lock() override {
    return Retried([&] { return flock(fd_.get(), LOCK_EX); });
  }

  void Unlock() override { Retried([&] { return flock(fd_.get(), LOCK_UN); }); }

  int SetOwner(uint32_t owner, uint32_t group) override {
    return Retried([&] {
      return fchown(fd_.get(), static_cast<uid_t>(owner), static_cast<gid_t>(group));
    });
  }

  int SetMode(uint32_t mode) override {
    return Retried([&] { return fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)); });
  }

  int SetModified(int64_t modified) override {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    times[1].tv_sec = static_cast<time_t>(modified / 1'000'000'000);
    times[1].tv_nsec = static_cast<long>(modified % 1'000'000'000);
    if (times[1].tv_nsec < 0) {  // before 1970: the nanoseconds count up from a whole second
      times[1].tv_sec -= 1;
      times[1].tv_nsec += 1'000'000'000;
    }
    return Retried([&] { return futimens(fd_.get(), times); });
  }

  void ReadsSequentially() override {
    posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }

 private:
  OwnedDescriptor fd_;
};

class PosixFolder final : public HostFolder {
 public:
  explicit PosixFolder(OwnedDescriptor fd) : fd_(std::move(fd)) {}

  int Facts(HostFacts& facts) override {
    struct stat status;
    int error = Retried([&] { return fstat(fd_.get(), &status); });
    if (error == 0) facts = FactsFrom(status);
    return error;
  }

  int List(const std::function<void(std::string_view name, ListedType type)>& take) override {
    // The folder stream closes the descriptor it reads from, so it reads a
    // copy; the copy shares the folder's place in the listing, so the
    // stream starts again from the front, for a second listing too.
    int copyFd = -1;
    int error = Retried(copyFd, [&] { return fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0); });
    if (error != 0) return error;
    OwnedDescriptor copy(copyFd);
    OwnedFolderStream stream(fdopendir(copy.get()));
    if (!stream) return errno;
    copy.release();  // the stream's now
    rewinddir(stream.get());
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream.get());
      if (entry == nullptr) {
        if (errno == EINTR && PendingStopSignal() == 0) continue;
        return errno;
      }
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") take(name, TypeListed(entry->d_type));
    }
  }

  int FactsOf(std::string_view name, Links links, HostFacts& facts) override {
    std::string entry(name);
    int flags = links == Links::kDoNotFollow ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat status;
    int error = Retried([&] { return fstatat(fd_.get(), entry.c_str(), &status, flags); });
    if (error == 0) facts = FactsFrom(status);
    return error;
  }

  int Sync() override {
    return Retried([&] { return fsync(fd_.get()); });
  }

 private:
  OwnedDescriptor fd_;
};

class PosixHost final : public Host {
 public:
  int Open(const std::string& path, const OpenMode& mode,
           std::unique_ptr<HostFile>& file) override {
    int flags = (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (mode.append) flags |= O_APPEND;
    if (mode.create) flags |= O_CREAT;
    if (mode.create && mode.exclusive) flags |= O_EXCL;
    if (!mode.followLink) flags |= O_NOFOLLOW;
    if (mode.noWait) flags |= O_NONBLOCK;
    int fd = -1;
    int error = Retried(fd, [&] {
      return open(path.c_str(), flags, static_cast<mode_t>(mode.createMode & 07777));
    });
    if (error != 0) return error;
    file = std::make_unique<PosixFile>(OwnedDescriptor(fd));
    return 0;
  }

  int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) override {
    int fd = -1;
    int error =
        Retried(fd, [&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (error != 0) return error;
    folder = std::make_unique<PosixFolder>(OwnedDescriptor(fd));
    return 0;
  }

  int Facts(const std::string& path, Links links, HostFacts& facts) override {
    struct stat status;
    int error = Retried([&] {
      return links == Links::kFollow ? stat(path.c_str(), &status)
                                     : lstat(path.c_str(), &status);
    });
    if (error == 0) facts = FactsFrom(status);
    return error;
  }

  int Remove(const std::string& path) override {
    // An unlink that was interrupted may have been carried out all the same
    // (on a network file system): the entry gone afterwards is removed.
    bool interrupted = false;
    for (;;) {
      if (unlink(path.c_str()) == 0) return 0;
      int error = errno;
      if (error == ENOENT && interrupted) return 0;
      if (error != EINTR) return error;
      if (PendingStopSignal() != 0) return EINTR;
      interrupted = true;
    }
  }

  int Rename(const std::string& from, const std::string& to) override {
    int error = Retried([&] {
      return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    });
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system that cannot refuse to replace in a rename: a new link
    // can never replace anything.
    error = Retried([&] { return link(from.c_str(), to.c_str()); });
    if (error != 0) return error;
    error = Retried([&] { return unlink(from.c_str()); });
    if (error != 0 && error != ENOENT) {
      // Both names would stand: the new one goes again, and the rename failed.
      unlink(to.c_str());
      return error;
    }
    return 0;
  }

  std::thread StartWorker(const char* name, std::function<void()> work) override {
    // A thread starts with the mask of the one that made it, so the mask is
    // set around its start: no signal reaches it even before it runs.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    struct Restore {
      sigset_t* mask;
      ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&before};
    return std::thread([name, work = std::move(work)] {
      pthread_setname_np(pthread_self(), name);
      work();
    });
  }

  int Replace(const std::string& from, const std::string& to) override {
    return Retried([&] { return rename(from.c_str(), to.c_str()); });
  }

  int MakeFolder(const std::string& path) override {
    return Retried([&] { return mkdir(path.c_str(), 0777); });
  }

  int RealPath(const std::string& path, std::string& real) override {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno;
    real = resolved;
    free(resolved);
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    std::string buffer(256, '\0');
    for (;;) {
      ssize_t length = 0;
      int error =
          Retried(length, [&] { return readlink(path.c_str(), buffer.data(), buffer.size()); });
      if (error != 0) return error;
      if (static_cast<size_t>(length) < buffer.size()) {
        buffer.resize(static_cast<size_t>(length));
        target = std::move(buffer);
        return 0;
      }
      buffer.resize(buffer.size() * 2);  // it may have been cut: read it again
    }
  }

  std::vector<HostMount> Mounts() override {
    std::vector<HostMount> mounts;
    std::ifstream list("/proc/self/mountinfo");
    std::string line;
    while (std::getline(list, line)) {
      // id, parent id, major:minor, root, mount point, ...
      std::istringstream fields(line);
      std::string id, parent, device, root, point;
      if (fields >> id >> parent >> device >> root >> point) {
        mounts.push_back({device, Unescaped(root), Unescaped(point)});
      }
    }
    return mounts;
  }

  std::string WorkingFolder() override {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) return {};
    std::string working = folder;
    free(folder);
    return working;
  }

  size_t RaiseOpenLimit() override {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
      struct rlimit raised = limit;
      raised.rlim_cur = limit.rlim_max;
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur > 1) {
      int highest = static_cast<int>(std::min(limit.rlim_cur - 1, kDescriptorTable - 1));
      OwnedDescriptor root(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (root) {
        // The copy at the highest number grows the table; it goes at once.
        OwnedDescriptor high(fcntl(root.get(), F_DUPFD_CLOEXEC, highest));
      }
    }
    if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
  }

  uint64_t ProcessId() override { return static_cast<uint64_t>(getpid()); }

  bool ProcessRuns(uint64_t process) override {
    // No process has a number that pid_t cannot hold (nor 0, which would
    // name this process's group).
    if (process == 0 || process > static_cast<uint64_t>(INT_MAX)) return false;
    return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
  }
};

}  // namespace

std::unique_ptr<Host> NewPosixHost() { return std::make_unique<PosixHost>(); }

std::unique_ptr<Host> NewHost() { return NewPosixHost(); }

std::unique_ptr<HostFile> AdoptPosixDescriptor(int fd) {
  return std::make_unique<PosixFile>(OwnedDescriptor(fd));
}

}  // namespace zemp
