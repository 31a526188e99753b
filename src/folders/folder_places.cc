#include "folders/folder_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/stop_signal.h"

namespace zemp {
namespace {

// A field of the mount list, where a blank, a tab, a line end and a
// backslash stand as octal escapes.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<long>(at) + 1,
                    field.begin() + static_cast<long>(at) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      text.push_back(static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                       (field[at + 3] - '0')));
      at += 3;
    } else {
      text.push_back(field[at]);
    }
  }
  return text;
}

// The folder that holds `path`, an absolute path other than "/".
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Whether the tree folder `path` is `folder` or lies below it.
bool Within(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

bool PlaceOf(const std::string& path, FolderPlace& place) {
  struct stat status;
  if (Uninterrupted([&] { return stat(path.c_str(), &status); }) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return false;
  }
  place = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

// A bound on the paths followed, against a mount list that loops.
constexpr size_t kMaxPaths = 64;

}  // namespace

std::vector<HostMount> ReadHostMounts() {
  std::vector<HostMount> mounts;
  std::ifstream list("/proc/self/mountinfo");
  std::string line;
  while (std::getline(list, line)) {
    // id, parent id, major:minor, root, mount point, ...
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point) {
      mounts.push_back({device, Unescaped(root), Unescaped(point)});
    }
  }
  return mounts;
}

std::vector<FolderPlace> PlacesHolding(const std::string& hostFolder,
                                       const std::vector<HostMount>& mounts) {
  std::vector<FolderPlace> places;
  char* real = realpath(hostFolder.c_str(), nullptr);
  if (real == nullptr) return places;
  std::vector<std::string> pending{real};
  free(real);
  std::set<std::string> followed;
  while (!pending.empty() && followed.size() < kMaxPaths) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    if (!followed.insert(path).second) continue;
    for (std::string at = path;; at = Parent(at)) {
      FolderPlace place;
      bool found = PlaceOf(at, place);
      if (!found && places.empty()) return places;  // the folder itself is gone
      if (found && std::find(places.begin(), places.end(), place) == places.end()) {
        places.push_back(place);
      }
      // The mount that shows this folder now is the last one made on it.
      auto shown = std::find_if(mounts.rbegin(), mounts.rend(),
                                [&](const HostMount& mount) { return mount.point == at; });
      if (found && shown != mounts.rend() && shown->root != "/") {
        // Its folder stands also wherever another mount of the device shows
        // a folder that holds it.
        for (const HostMount& other : mounts) {
          if (&other == &*shown || other.device != shown->device ||
              !Within(shown->root, other.root)) {
            continue;
          }
          std::string source = other.point == "/" ? std::string() : other.point;
          source.append(shown->root, other.root == "/" ? 0 : other.root.size());
          if (source.empty()) source.push_back('/');
          FolderPlace sourcePlace;
          if (PlaceOf(source, sourcePlace) && sourcePlace == place) pending.push_back(source);
        }
      }
      if (at == "/") break;
    }
  }
  return places;
}

}  // namespace zemp
