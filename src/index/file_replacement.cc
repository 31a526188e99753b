#include "index/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/host_io.h"

namespace zemp {
namespace {

// A hidden name beside `path` that no run of another process takes:
// ".NAME.PROCESS.ATTEMPT.SUFFIX".
std::string HiddenBeside(Host& host, const std::string& path, int attempt, const char* suffix) {
  size_t slash = path.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return prefix + "." + name + "." + std::to_string(host.ProcessId()) + "." +
         std::to_string(attempt) + "." + suffix;
}

// Creates a new, hidden file beside `path`; 0, or the host's error number.
int CreateBeside(Host& host, const std::string& path, std::string& temporaryPath,
                 std::unique_ptr<HostFile>& file) {
  OpenMode mode{.write = true, .create = true, .exclusive = true};
  for (int attempt = 0;; ++attempt) {
    temporaryPath = HiddenBeside(host, path, attempt, "tmp");
    int error = host.Open(temporaryPath, mode, file);
    if (error != EEXIST || attempt == 100) return error;
  }
}

// Gives the file at `from` the path `to`, in the place of whatever file
// stands there, in one step: a reader finds the old file or the new one,
// never none. A folder at `to` is never replaced (EISDIR). 0, or the host's
// error number.
int PutInPlace(Host& host, const std::string& from, const std::string& to) {
  HostFacts facts;
  int error = host.Facts(to, Links::kDoNotFollow, facts);
  if (error != 0 && error != ENOENT) return error;
  if (error == 0 && facts.kind == HostFacts::Kind::kFolder) return EISDIR;
  return host.Replace(from, to);
}

// What puts one file back as it was: a copy of its old content, or nothing
// when it did not exist (it is removed then).
struct OldFile {
  std::string path;
  std::unique_ptr<FileReplacement> copy;

  bool Undo(Host& host, std::string& reason) {
    if (copy) return copy->Commit(reason);
    int error = host.Remove(path);
    if (error == 0 || error == ENOENT) return true;
    reason = std::strerror(error);
    return false;
  }
};

}  // namespace

bool CommitTogether(Host& host, const std::vector<FileReplacement*>& replacements,
                    std::string& failedPath, std::string& reason) {
  // The last file needs no copy: once it is replaced, nothing can fail.
  std::vector<OldFile> oldFiles;
  for (size_t i = 0; i + 1 < replacements.size(); ++i) {
    const std::string& path = replacements[i]->path();
    OldFile old{path, nullptr};
    std::string data;
    if (int error = ReadWhole(host, path, data); error != ENOENT) {
      old.copy = std::make_unique<FileReplacement>(host, path);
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
      oldFiles[j].Undo(host, ignored);
    }
    return false;
  }
  return true;
}

FileReplacement::FileReplacement(Host& host, std::string path)
    : host_(host), path_(std::move(path)) {}

FileReplacement::~FileReplacement() {
  if (!temporaryPath_.empty()) host_.Remove(temporaryPath_);
}

bool FileReplacement::Write(std::string_view data, std::string& reason) {
  std::string temporaryPath;
  std::unique_ptr<HostFile> file;
  if (int error = CreateBeside(host_, path_, temporaryPath, file)) {
    reason = std::strerror(error);
    return false;
  }
  int error = WriteAll(*file, data);
  if (error == 0) error = file->Sync();
  file.reset();
  if (error != 0) {
    reason = std::strerror(error);
    host_.Remove(temporaryPath);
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
  if (int error = PutInPlace(host_, temporaryPath_, path_)) {
    reason = std::strerror(error);
    return false;
  }
  temporaryPath_.clear();
  // Make the renames themselves durable. Some file systems cannot flush a
  // folder; the new file is in place all the same.
  SyncFolderOf(host_, path_);
  return true;
}

}  // namespace zemp
