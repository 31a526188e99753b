// Putting a new file in place whole, so that a reader never finds a part of
// the old file or of the new one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zemp {

// The new content is written beside the file under a hidden temporary name
// in the same folder, flushed to disk, and only then put in the file's
// place: the old file is renamed aside under a hidden name, the new one
// renamed to the file's name, and the old one removed (the host's rename
// never replaces). A reader finds the old file, the new one, or for that
// moment none, never a part of either; a new one that cannot take the name
// gives it back to the old one.
// Several replacements can be written first and committed together, so that
// a failure while writing any of them leaves every old file as it was.
class FileReplacement {
 public:
  // `path` is the host path on `host` of the file to replace (or create).
  FileReplacement(Host& host, std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Writes `data` to the temporary file and flushes it to disk; call once.
  // Returns false with the system's reason when the temporary file cannot be
  // created, written or flushed; it is removed then, and the file at `path`
  // is untouched.
  bool Write(std::string_view data, std::string& reason);

  // Puts the written file in the place of `path`. Returns false with the system's
  // reason when nothing was written or the rename fails; the old file then
  // stays as it was.
  bool Commit(std::string& reason);

  const std::string& path() const { return path_; }

 private:
  Host& host_;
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
bool CommitTogether(Host& host, const std::vector<FileReplacement*>& replacements,
                    std::string& failedPath, std::string& reason);

}  // namespace zemp
