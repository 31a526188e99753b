#include "dos/host_byte_source.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

// How long a read waits on a silent FIFO before it looks at the stop signal
// again.
constexpr int kWaitMilliseconds = 100;

class HostByteSource : public ByteSource {
 public:
  HostByteSource(std::unique_ptr<HostFile> file, std::string dosPath)
      : file_(std::move(file)), dosPath_(std::move(dosPath)) {}

  size_t Read(char* buffer, size_t capacity) override {
    for (;;) {
      size_t got = 0;
      int error = file_->Read(buffer, capacity, got);
      if (error == 0) return got;
      if (error == EINTR) {
        ThrowIfStopped();
        continue;
      }
      if (error != EAGAIN) {
        throw FileFailure("Cannot read file " + dosPath_ + ": " + std::strerror(error));
      }
      // A failed wait is no failure of the file's: the read after it says.
      file_->Wait(false, kWaitMilliseconds);
      ThrowIfStopped();
    }
  }

 private:
  std::unique_ptr<HostFile> file_;
  std::string dosPath_;
};

}  // namespace

std::unique_ptr<ByteSource> NewHostByteSource(std::unique_ptr<HostFile> file, std::string dosPath) {
  return std::make_unique<HostByteSource>(std::move(file), std::move(dosPath));
}

}  // namespace zemp
