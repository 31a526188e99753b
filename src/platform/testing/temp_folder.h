// The file system's test face: a host folder made for one test and removed,
// with everything in it, when the test ends. Tests build their files here and
// reach them through a drive mapped to it. Each face of the host (posix/,
// windows/) gives it on its own host, with paths as that host's face takes
// them ("/tmp/zemp-...", "C:/users/.../Temp/zemp-...").
#pragma once

#include <string>
#include <string_view>

namespace zemp {

class TempFolder {
 public:
  // Makes a new folder under the host folder `base`, by default the host's
  // temporary folder ($TMPDIR or /tmp on POSIX). Throws std::runtime_error
  // when it cannot.
  explicit TempFolder(const char* base = nullptr);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

  // The host path of `relative` ("/"-separated) inside the folder.
  std::string HostPath(std::string_view relative) const;

  // Writes a file, making the folders on its way; returns its host path.
  std::string Write(std::string_view relative, std::string_view bytes = "") const;

  // Makes a folder and those on its way; returns its host path.
  std::string MakeFolder(std::string_view relative) const;

  // The bytes of a file; empty when it cannot be read.
  std::string Read(std::string_view relative) const;

  // True when an entry of that name exists, a dangling link included.
  bool Exists(std::string_view relative) const;

  // Gives a file the permission bits `mode` (chmod) and returns once its
  // change time shows it, which the coarse clock of the file system may
  // take a tick to do. On Windows only the owner's write bit tells: without
  // it the file is read-only.
  void ChangeMode(std::string_view relative, unsigned mode) const;

 private:
  std::string path_;
};

// The name of the host's own face in a test's name: "Posix", "Windows".
const char* HostFaceName();

// What a test does on the host's own face beyond the seam's calls, each
// face in its own way.
//
// Makes a symbolic link at the host path `path` whose target is `target`
// (relative to the link's folder, or a host path); true when a link stands
// there afterwards. A host may claim to make one and make nothing (Wine).
bool MakeHostLink(const std::string& target, const std::string& path);
// Takes the entry at the host path `path` away, a folder with everything in
// it (read-only files too); a link goes, its target stays.
void RemoveHostTree(const std::string& path);
// Gives the entry at `path` the permission bits `mode`, as the host keeps
// them (on Windows the owner's write bit alone: the read-only attribute);
// throws std::runtime_error when it cannot.
void SetHostMode(const std::string& path, unsigned mode);
// The host folder where a second file system may lie ("/dev/shm", a tmpfs;
// under Wine "Z:/dev/shm"), which may not be there: the caller proves it.
const char* SecondFileSystemBase();
// Another host path of the folder at `folder`, by which the host shows the
// same folder without a link (under Wine, Z: and the POSIX path of a folder
// of C:); empty where the host has none to give (POSIX: a bind mount, which
// needs root).
std::string OtherHostPathOf(const std::string& folder);

}  // namespace zemp
