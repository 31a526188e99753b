#include "dos/line_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_io.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

class HostLineFile : public LineFile {
 public:
  HostLineFile(std::unique_ptr<HostFile> file, std::string description)
      : file_(std::move(file)), description_(std::move(description)) {}
  ~HostLineFile() override { file_->Sync(); }

  void WriteLine(std::string_view text) override {
    line_.assign(text);
    line_.push_back('\n');
    // Where the line begins: the file is appended to, and this run is its
    // only writer.
    HostFacts facts;
    int64_t start =
        file_->Facts(facts) == 0 && facts.kind == HostFacts::Kind::kFile ? facts.size : -1;
    int error = WriteAll(*file_, line_);
    if (error == 0) return;
    CutBack(start);
    // WriteAll gives EINTR only when a stop signal ended the writing.
    if (error == EINTR) throw StopSignalled{PendingStopSignal()};
    throw FileFailure("Cannot write " + description_ + ": " + std::strerror(error));
  }

 private:
  void CutBack(int64_t start) {
    if (start >= 0 && file_->Truncate(start) == 0) file_->Sync();
  }

  std::unique_ptr<HostFile> file_;
  std::string description_;
  std::string line_;
};

}  // namespace

std::unique_ptr<LineFile> CreateLineFile(Host& host, const std::string& hostPath,
                                         std::string_view what, std::string& reason) {
  // Looked at before the open too: opening a device may act on it.
  HostFacts found;
  if (host.Facts(hostPath, Links::kFollow, found) == 0 &&
      found.kind != HostFacts::Kind::kFile) {
    reason = "Not a regular file";
    return nullptr;
  }
  // Without noWait, opening a FIFO put in the file's place since the look
  // would wait for a reader; a regular file's writes never wait for it.
  OpenMode mode{.write = true, .append = true, .create = true, .noWait = true};
  std::unique_ptr<HostFile> file;
  if (int error = host.Open(hostPath, mode, file)) {
    reason = std::strerror(error);
    return nullptr;
  }
  HostFacts facts;
  int error = file->Facts(facts);
  if (error == 0 && facts.kind != HostFacts::Kind::kFile) {
    reason = "Not a regular file";  // put in its place since the look
    return nullptr;
  }
  if (error == 0 && facts.size > 0) {
    char first = '{';
    size_t got = 0;
    error = file->ReadAt(0, &first, 1, got);
    if (error == 0 && got != 1) {
      error = EIO;
    } else if (error == 0 && first != '{') {
      reason = "it exists and is not a report";
      return nullptr;
    } else if (error == 0) {
      error = file->Truncate(0);
    }
  }
  if (error != 0) {
    reason = std::strerror(error);
    return nullptr;
  }
  return std::make_unique<HostLineFile>(std::move(file), std::string(what) + " " + hostPath);
}

std::unique_ptr<LineFile> LineFileOn(std::unique_ptr<HostFile> file, std::string description) {
  return std::make_unique<HostLineFile>(std::move(file), std::move(description));
}

}  // namespace zemp
