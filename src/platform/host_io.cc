#include "platform/host_io.h"

#include <cerrno>
#include <memory>

#include "platform/stop_signal.h"

namespace zemp {
namespace {
// How long a write waits for a full file before it looks at the stop signal
// again.
constexpr int kWaitMilliseconds = 100;

// The size of each read of ReadWhole.
constexpr size_t kReadChunk = 64 * 1024;
}  // namespace

FileIdentity IdentityOf(const HostFacts& facts) {
  return {facts.device, facts.inode, facts.size, facts.modified, facts.changed};
}

int ReadFull(HostFile& file, char* buffer, size_t capacity, size_t& got, OnStop onStop) {
  got = 0;
  while (got < capacity) {
    size_t count = 0;
    int error = file.Read(buffer + got, capacity - got, count);
    if (error == EINTR) {
      // The seam gives EINTR only when a stop is pending.
      if (onStop == OnStop::kThrow) ThrowIfStopped();
      continue;
    }
    if (error != 0) return error;
    if (count == 0) break;
    got += count;
  }
  return 0;
}

int WriteAll(HostFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    int error = file.Write(bytes, written);
    if (error == 0) {
      if (written == 0) return EIO;  // no progress and no reason given
      bytes.remove_prefix(written);
      continue;
    }
    if (error != EAGAIN && error != EWOULDBLOCK) return error;  // EINTR: a stop
    error = file.Wait(/*forWrite=*/true, kWaitMilliseconds);
    if (error != 0) return error;
    if (PendingStopSignal() != 0) return EINTR;
  }
  return 0;
}

void SyncFolder(Host& host, const std::string& folder) {
  std::unique_ptr<HostFolder> opened;
  if (host.OpenFolder(folder, opened) != 0) return;
  opened->Sync();
}

void SyncFolderOf(Host& host, const std::string& path) {
  size_t slash = path.rfind('/');
  SyncFolder(host, slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

int ReadWhole(Host& host, const std::string& path, std::string& bytes) {
  OpenMode mode{.noWait = true};
  std::unique_ptr<HostFile> file;
  int error = UnlessStopped(host.Open(path, mode, file));
  if (error != 0) return error;
  std::unique_ptr<char[]> chunk(new char[kReadChunk]);
  for (;;) {
    size_t got = 0;
    error = ReadFull(*file, chunk.get(), kReadChunk, got, OnStop::kThrow);
    bytes.append(chunk.get(), got);
    if (error != 0) return error;
    if (got < kReadChunk) return 0;
  }
}

}  // namespace zemp
