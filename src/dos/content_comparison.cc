#include "dos/content_comparison.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/posix/host_file.h"
#include "platform/posix/owned_descriptor.h"

namespace zemp {
namespace {

// The copying out of the system's cache is the cost: blocks this small stay
// in the processor's nearest caches from the copy to the comparison, which
// makes the whole three times faster than blocks of 256 KiB, while the
// system calls stay cheap beside the copying.
constexpr size_t kBlockSize = 32 * 1024;

class OpenFile {
 public:
  // 0, or the system's error number. Only a regular file opens.
  int Open(const std::string& path) {
    // Without O_NONBLOCK a FIFO put in the file's place would wait for a writer.
    fd_.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) return errno;
    struct stat status;
    if (fstat(fd_.get(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return ENODEV;
    size_ = status.st_size;
    posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
  }
  // Fills `buffer` up to `capacity` bytes, fewer only at the end of the
  // file; -1 with errno set when a read fails.
  ssize_t Fill(char* buffer, size_t capacity) { return ReadFull(fd_.get(), buffer, capacity); }
  int64_t size() const { return size_; }

 private:
  OwnedDescriptor fd_;
  int64_t size_ = 0;
};

ContentComparison CannotCompare(int error) {
  ContentComparison result;
  result.outcome = ContentComparison::kCannotCompare;
  result.reason = std::strerror(error);
  return result;
}

}  // namespace

ContentComparison CompareContents(const std::string& hostPathA, const std::string& hostPathB,
                                  const ComparisonWatch& watch) {
  using Clock = std::chrono::steady_clock;
  OpenFile a;
  OpenFile b;
  if (int error = a.Open(hostPathA)) return CannotCompare(error);
  if (int error = b.Open(hostPathB)) return CannotCompare(error);

  const int64_t total = std::max(a.size(), b.size());
  std::unique_ptr<char[]> blocks(new char[2 * kBlockSize]);
  char* blockA = blocks.get();
  char* blockB = blocks.get() + kBlockSize;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextReport = start + std::chrono::milliseconds(kProgressDelayMilliseconds);
  int64_t compared = 0;
  for (;;) {
    if (watch.stopped && watch.stopped()) {
      ContentComparison result;
      result.reason = "stopped";
      return result;
    }
    ssize_t gotA = a.Fill(blockA, kBlockSize);
    if (gotA < 0) return CannotCompare(errno);
    ssize_t gotB = b.Fill(blockB, kBlockSize);
    if (gotB < 0) return CannotCompare(errno);
    size_t common = static_cast<size_t>(std::min(gotA, gotB));
    if (std::memcmp(blockA, blockB, common) != 0 || gotA != gotB) {
      size_t at =
          static_cast<size_t>(std::mismatch(blockA, blockA + common, blockB).first - blockA);
      ContentComparison result;
      result.outcome = ContentComparison::kDiffer;
      result.firstDifference = compared + static_cast<int64_t>(at) + 1;
      return result;
    }
    if (gotA == 0) {
      ContentComparison result;
      result.outcome = ContentComparison::kSame;
      return result;
    }
    compared += gotA;
    if (watch.progress) {
      Clock::time_point now = Clock::now();
      if (now >= nextReport) {
        watch.progress(compared, total);
        nextReport = now + std::chrono::milliseconds(kProgressIntervalMilliseconds);
      }
    }
  }
}

}  // namespace zemp
