// Putting a new file in place whole, so that a reader finds either the old
// file or the new one, never a part of either.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// The new content is written beside the file under a hidden temporary name
// in the same folder, flushed to disk, and only then renamed over the file.
// Several replacements can be written first and committed together, so that
// a failure while writing any of them leaves every old file as it was.
class FileReplacement {
 public:
  // `path` is the host path of the file to replace (or create).
  explicit FileReplacement(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Writes `data` to the temporary file and flushes it to disk; call once.
  // Returns false with the system's reason when the temporary file cannot be
  // created, written or flushed; it is removed then, and the file at `path`
  // is untouched.
  bool Write(std::string_view data, std::string& reason);

  // Renames the written file over `path`. Returns false with the system's
  // reason when nothing was written or the rename fails; the old file then
  // stays as it was.
  bool Commit(std::string& reason);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporaryPath_;  // empty while no temporary file exists
};

}  // namespace zemp
