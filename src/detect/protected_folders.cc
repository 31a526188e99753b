#include "detect/protected_folders.h"

#include <algorithm>

#include "text/dos_path.h"
#include "text/host_path.h"
#include "text/text.h"

namespace zemp {
namespace {

// A DOS path as one text whatever its spelling (see NormalisedDosPath), in
// upper case.
std::string DosKey(std::string_view path) { return UpperCased(NormalisedDosPath(path)); }

// Whether `path` is `folder` or lies below it; both are "/"-separated.
bool Inside(std::string_view path, std::string_view folder) {
  return !folder.empty() && HostPathWithin(path, folder);
}

}  // namespace

ProtectedFolders::ProtectedFolders(const std::vector<std::string>& folders, FileSystem& fileSystem)
    : fileSystem_(&fileSystem) {
  for (const std::string& folder : folders) {
    // A name below the folder makes its key; the name itself is cut off.
    std::string key = DosKey(folder + "\\?");
    key.resize(key.size() >= 2 ? key.size() - 2 : 0);
    std::vector<FolderPlace> places = fileSystem.FolderPlaces(folder);
    std::optional<FolderPlace> place;
    if (places.empty()) {
      unresolved_.push_back(folder);
    } else {
      place = places.front();
    }
    folders_.push_back({std::move(key), place});
  }
}

bool ProtectedFolders::Protects(std::string_view fullPath) const {
  if (folders_.empty()) return false;
  const std::string key = DosKey(fullPath);
  std::vector<FolderPlace> holding;
  bool resolved = false;
  for (const Folder& folder : folders_) {
    if (Inside(key, folder.dosKey) && key.size() > folder.dosKey.size()) return true;
    if (!folder.place) continue;
    if (!resolved) {
      holding = fileSystem_->FolderPlaces(SplitDosPath(fullPath).folder);
      resolved = true;
    }
    if (std::find(holding.begin(), holding.end(), *folder.place) != holding.end()) return true;
  }
  return false;
}

}  // namespace zemp
