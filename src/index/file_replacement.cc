#include "index/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/posix/host_file.h"
#include "platform/posix/owned_descriptor.h"

namespace zemp {
namespace {

// Creates a new, hidden file beside `path`; -1 with errno set on failure.
int CreateBeside(const std::string& path, std::string& temporaryPath) {
  size_t slash = path.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    temporaryPath = prefix + "." + name + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt) + ".tmp";
    int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// What puts one file back as it was: a copy of its old content, or nothing
// when it did not exist (it is removed then).
struct OldFile {
  std::string path;
  std::unique_ptr<FileReplacement> copy;

  bool Undo(std::string& reason) {
    if (copy) return copy->Commit(reason);
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    reason = std::strerror(errno);
    return false;
  }
};

}  // namespace

bool CommitTogether(const std::vector<FileReplacement*>& replacements, std::string& failedPath,
                    std::string& reason) {
  // The last file needs no copy: once it is replaced, nothing can fail.
  std::vector<OldFile> oldFiles;
  for (size_t i = 0; i + 1 < replacements.size(); ++i) {
    const std::string& path = replacements[i]->path();
    OldFile old{path, nullptr};
    std::string data;
    if (int error = ReadWhole(path, data); error != ENOENT) {
      old.copy = std::make_unique<FileReplacement>(path);
      if (error != 0 || !old.copy->Write(data, reason)) {
        failedPath = path;
        if (error != 0) reason = std::strerror(error);
        return false;
      }
    }
    oldFiles.push_back(std::move(old));
  }
  for (size_t i = 0; i < replacements.size(); ++i) {
    if (replacements[i]->Commit(reason)) continue;
    failedPath = replacements[i]->path();
    for (size_t j = i; j-- > 0;) {
      std::string ignored;
      oldFiles[j].Undo(ignored);
    }
    return false;
  }
  return true;
}

FileReplacement::FileReplacement(std::string path) : path_(std::move(path)) {}

FileReplacement::~FileReplacement() {
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
}

bool FileReplacement::Write(std::string_view data, std::string& reason) {
  std::string temporaryPath;
  OwnedDescriptor fd(CreateBeside(path_, temporaryPath));
  if (!fd) {
    reason = std::strerror(errno);
    return false;
  }
  bool written = WriteAll(fd.get(), data) == 0 && fsync(fd.get()) == 0;
  int error = errno;
  if (int closed = fd.Close(); closed != 0 && written) {
    written = false;
    error = closed;
  }
  if (!written) {
    reason = std::strerror(error);
    unlink(temporaryPath.c_str());
    return false;
  }
  temporaryPath_ = std::move(temporaryPath);
  return true;
}

bool FileReplacement::Commit(std::string& reason) {
  if (temporaryPath_.empty()) {
    reason = "nothing was written";
    return false;
  }
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  temporaryPath_.clear();
  // Make the rename itself durable. Some file systems cannot flush a folder;
  // the new file is in place all the same.
  SyncFolderOf(path_);
  return true;
}

}  // namespace zemp
