#include "dos/content_comparison.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/host_io.h"

namespace zemp {
namespace {

// The copying out of the system's cache is the cost: blocks this small stay
// in the processor's nearest caches from the copy to the comparison, which
// makes the whole three times faster than blocks of 256 KiB, while the
// system calls stay cheap beside the copying.
constexpr size_t kBlockSize = 32 * 1024;

class OpenFile {
 public:
  // 0, or the host's error number. Only a regular file opens.
  int Open(Host& host, const std::string& path) {
    // Without noWait a FIFO put in the file's place would wait for a writer.
    OpenMode mode{.noWait = true};
    if (int error = host.Open(path, mode, file_)) return error;
    HostFacts facts;
    if (int error = file_->Facts(facts)) return error;
    if (facts.kind == HostFacts::Kind::kFolder) return EISDIR;
    if (facts.kind != HostFacts::Kind::kFile) return ENODEV;
    size_ = facts.size;
    file_->ReadsSequentially();
    return 0;
  }
  // Fills `buffer` up to `capacity` bytes, fewer only at the end of the
  // file; 0, or the host's error number when a read fails.
  int Fill(char* buffer, size_t capacity, size_t& got) {
    return ReadFull(*file_, buffer, capacity, got);
  }
  int64_t size() const { return size_; }

 private:
  std::unique_ptr<HostFile> file_;
  int64_t size_ = 0;
};

ContentComparison CannotCompare(int error) {
  ContentComparison result;
  result.outcome = ContentComparison::kCannotCompare;
  result.reason = std::strerror(error);
  return result;
}

}  // namespace

ContentComparison CompareContents(Host& host, const std::string& hostPathA,
                                  const std::string& hostPathB, const ComparisonWatch& watch) {
  using Clock = std::chrono::steady_clock;
  OpenFile a;
  OpenFile b;
  if (int error = a.Open(host, hostPathA)) return CannotCompare(error);
  if (int error = b.Open(host, hostPathB)) return CannotCompare(error);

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
    size_t gotA = 0;
    size_t gotB = 0;
    if (int error = a.Fill(blockA, kBlockSize, gotA)) return CannotCompare(error);
    if (int error = b.Fill(blockB, kBlockSize, gotB)) return CannotCompare(error);
    size_t common = std::min(gotA, gotB);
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
    compared += static_cast<int64_t>(gotA);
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
