// Folders whose files are never deleted, however the index spells them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

namespace zemp {

class ProtectedFolders {
 public:
  // Protects nothing.
  ProtectedFolders() = default;

  // `folders` are DOS paths of folders ("D:\MASTER\", the last separator
  // optional), each resolved once, now, through `fileSystem`; those that
  // lead to no folder are listed in unresolved().
  ProtectedFolders(const std::vector<std::string>& folders, FileSystem& fileSystem);

  // True when the file at `fullPath` lies inside a protected folder or a
  // folder below it: when its DOS path begins with the folder's, letter case
  // and the kind of separator aside, or when its folder on the host, or one
  // that holds it, is the protected folder by device and inode (reached
  // through another drive, another spelling, a link or a bind mount).
  bool Protects(std::string_view fullPath) const;

  bool empty() const { return folders_.empty(); }
  const std::vector<std::string>& unresolved() const { return unresolved_; }

 private:
  struct Folder {
    std::string dosKey;      // "D/MASTER", upper case
    std::optional<FolderPlace> place;  // on the host; none when not found
  };
  FileSystem* fileSystem_ = nullptr;
  std::vector<Folder> folders_;
  std::vector<std::string> unresolved_;
};

}  // namespace zemp
