#include "dos/line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/stop.h"

namespace zemp {
namespace {

class PosixLineFile : public LineFile {
 public:
  PosixLineFile(int fd, std::string description) : fd_(fd), description_(std::move(description)) {}
  ~PosixLineFile() override {
    fsync(fd_);
    close(fd_);
  }

  void WriteLine(std::string_view text) override {
    line_.assign(text);
    line_.push_back('\n');
    std::string_view rest = line_;
    while (!rest.empty()) {
      ssize_t written = write(fd_, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw FileFailure("Cannot write " + description_ + ": " + std::strerror(errno));
      }
      rest.remove_prefix(static_cast<size_t>(written));
    }
  }

 private:
  int fd_;
  std::string description_;
  std::string line_;
};

}  // namespace

std::unique_ptr<LineFile> CreateLineFile(const std::string& hostPath, std::string_view what,
                                         std::string& reason) {
  int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixLineFile>(fd, std::string(what) + " " + hostPath);
}

}  // namespace zemp
