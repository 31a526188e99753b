#include "folders/folder_places.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/stop_signal.h"
#include "text/host_path.h"

namespace zemp {
namespace {

bool PlaceOf(Host& host, const std::string& path, FolderPlace& place) {
  HostFacts facts;
  int error = UnlessStopped(host.Facts(path, Links::kFollow, facts));
  if (error != 0 || facts.kind != HostFacts::Kind::kFolder) return false;
  place = {facts.device, facts.inode};
  return true;
}

// A bound on the paths followed, against a mount list that loops.
constexpr size_t kMaxPaths = 64;

}  // namespace

std::vector<FolderPlace> PlacesHolding(Host& host, const std::string& hostFolder,
                                       const std::vector<HostMount>& mounts) {
  std::vector<FolderPlace> places;
  std::string real;
  if (host.RealPath(hostFolder, real) != 0) return places;
  std::vector<std::string> pending{real};
  std::set<std::string> followed;
  while (!pending.empty() && followed.size() < kMaxPaths) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    if (!followed.insert(path).second) continue;
    for (std::string at = path;; at = std::string(HostParent(at))) {
      FolderPlace place;
      bool found = PlaceOf(host, at, place);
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
              !HostPathWithin(shown->root, other.root)) {
            continue;
          }
          std::string source = other.point == "/" ? std::string() : other.point;
          source.append(shown->root, other.root == "/" ? 0 : other.root.size());
          if (source.empty()) source.push_back('/');
          FolderPlace sourcePlace;
          if (PlaceOf(host, source, sourcePlace) && sourcePlace == place) pending.push_back(source);
        }
      }
      if (IsHostRoot(at) || !IsAbsoluteHostPath(at)) break;
    }
  }
  return places;
}

}  // namespace zemp
