// Putting a new file in place whole, so that a reader finds either the old
// file or the new one, never a part of either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Commits every written replacement in order, so that the files change
// together. Before the first rename, each file that a later rename could
// leave new beside an old one is copied beside itself (written and flushed);
// when a rename fails, the files already replaced are put back as they were
// (the old file restored, a file that did not exist removed). Returns false
// with the path and the system's reason of the step that failed; every file
// is then as it was before.
bool CommitTogether(const std::vector<FileReplacement*>& replacements, std::string& failedPath,
                    std::string& reason);

}  // namespace zemp
