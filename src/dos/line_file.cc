#include "dos/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/host_file.h"
#include "platform/posix/owned_descriptor.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

class PosixLineFile : public LineFile {
 public:
  PosixLineFile(OwnedDescriptor fd, std::string description)
      : fd_(std::move(fd)), description_(std::move(description)) {}
  ~PosixLineFile() override { fsync(fd_.get()); }

  void WriteLine(std::string_view text) override {
    line_.assign(text);
    line_.push_back('\n');
    // Where the line begins: the file is appended to, and this run is its
    // only writer.
    struct stat status;
    off_t start =
        fstat(fd_.get(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
    int error = WriteAll(fd_.get(), line_);
    if (error == 0) return;
    CutBack(start);
    // WriteAll gives EINTR only when a stop signal ended the writing.
    if (error == EINTR) throw StopSignalled{PendingStopSignal()};
    throw FileFailure("Cannot write " + description_ + ": " + std::strerror(error));
  }

 private:
  void CutBack(off_t start) {
    if (start >= 0 && ftruncate(fd_.get(), start) == 0) fsync(fd_.get());
  }

  OwnedDescriptor fd_;
  std::string description_;
  std::string line_;
};

}  // namespace

std::unique_ptr<LineFile> CreateLineFile(const std::string& hostPath, std::string_view what,
                                         std::string& reason) {
  // Looked at before the open too: opening a device may act on it.
  struct stat found;
  if (stat(hostPath.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
    reason = "Not a regular file";
    return nullptr;
  }
  OwnedDescriptor owned(
      open(hostPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!owned) {
    reason = std::strerror(errno);
    return nullptr;
  }
  const int fd = owned.get();
  struct stat status;
  char first = '{';
  int error = fstat(fd, &status) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(status.st_mode)) {
    reason = "Not a regular file";  // put in its place since the look
    return nullptr;
  }
  if (error == 0 && status.st_size > 0) {
    if (pread(fd, &first, 1, 0) != 1) {
      error = errno != 0 ? errno : EIO;
    } else if (first != '{') {
      reason = "it exists and is not a report";
        return nullptr;
    } else if (ftruncate(fd, 0) != 0) {
      error = errno;
    }
  }
  if (error == 0 && fcntl(fd, F_SETFL, O_APPEND) != 0) error = errno;
  if (error != 0) {
    reason = std::strerror(error);
    return nullptr;
  }
  return std::make_unique<PosixLineFile>(std::move(owned), std::string(what) + " " + hostPath);
}

std::unique_ptr<LineFile> LineFileOnDescriptor(int fd, std::string description) {
  return std::make_unique<PosixLineFile>(OwnedDescriptor(fd), std::move(description));
}

}  // namespace zemp
