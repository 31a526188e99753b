#include "platform/posix/host_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/owned_descriptor.h"
#include "platform/stop_signal.h"

namespace zemp {
namespace {
// How long a write waits for a full descriptor before it looks at the stop
// signal again.
constexpr int kWaitMilliseconds = 100;

// Makes `call` again while a signal interrupts it, but not past a stop:
// what then costs only a promise (a folder's flush) gives up instead of
// throwing, so that what was done before it is still told.
template <typename Call>
auto RetriedUntilStop(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR || PendingStopSignal()) return result;
  }
}
}  // namespace

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size), Nanoseconds(status.st_mtim),
          Nanoseconds(status.st_ctim)};
}

ssize_t ReadFull(int fd, char* buffer, size_t capacity, OnStop onStop) {
  size_t filled = 0;
  while (filled < capacity) {
    ssize_t count = read(fd, buffer + filled, capacity - filled);
    if (count < 0) {
      if (errno != EINTR) return -1;
      if (onStop == OnStop::kThrow) ThrowIfStopped();
      continue;
    }
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(filled);
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written == 0) return EIO;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable = {fd, POLLOUT, 0};
      if (poll(&writable, 1, kWaitMilliseconds) < 0 && errno != EINTR) return errno;
      errno = EINTR;
    }
    if (errno != EINTR) return errno;
    if (PendingStopSignal()) return EINTR;
  }
  return 0;
}

void SyncFolder(const std::string& folder) {
  OwnedDescriptor fd(
      RetriedUntilStop([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) return;
  RetriedUntilStop([&] { return fsync(fd.get()); });
}

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

int ReadWhole(const std::string& path, std::string& bytes) {
  OwnedDescriptor fd(
      Uninterrupted([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
  if (!fd) return errno;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t got = ReadFull(fd.get(), chunk, sizeof chunk, OnStop::kThrow);
    if (got < 0) return errno;
    bytes.append(chunk, static_cast<size_t>(got));
    if (static_cast<size_t>(got) < sizeof chunk) return 0;
  }
}

}  // namespace zemp
