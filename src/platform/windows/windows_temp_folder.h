// The Windows face's test folder: a folder made for one test under the
// temporary folder (or `base`), and removed with everything in it, the
// read-only files too, when the test ends.
#pragma once

#include <string>

namespace zemp {

class WindowsTempFolder {
 public:
  // Throws std::runtime_error when the folder cannot be made. `base` is a
  // host path ("Z:/dev/shm"); by default the host's temporary folder.
  explicit WindowsTempFolder(const std::string& base = {});
  ~WindowsTempFolder();
  WindowsTempFolder(const WindowsTempFolder&) = delete;
  WindowsTempFolder& operator=(const WindowsTempFolder&) = delete;

  // The folder's host path, real (as RealPath gives it), without a final "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes a new folder under the host folder `base` (by default the host's
// temporary folder) and gives its real path; throws std::runtime_error when
// it cannot.
std::string MakeWindowsTempFolder(const std::string& base);

// Removes the folder at the host path `path` with everything in it, the
// read-only files too; a link goes, its target stays.
void RemoveWindowsTree(const std::string& path);

// True when this program runs under Wine rather than on Windows itself.
bool RunsUnderWine();

}  // namespace zemp
