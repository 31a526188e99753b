/*
 * Measures the root of a host path and trims, climbs and joins around it, by text alone.
 * HostRootLength sets the floor that WithoutFinalSlashes does not trim into and HostParent does
 * not climb above. The views returned are parts of the path passed in.
 */
#include "text/host_path.h"

namespace zemp {

size_t HostRootLength(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 3;
  }
  if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
    size_t share = path.find('/', 2);
    // "//server" and "//server/", with no share named, count as root whole.
    if (share == std::string_view::npos || share + 1 == path.size()) return path.size();
    size_t end = path.find('/', share + 1);
    return end == std::string_view::npos ? path.size() : end + 1;
  }
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::string_view WithoutFinalSlashes(std::string_view path) {
  size_t keep = HostRootLength(path);
  while (path.size() > keep && path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view HostParent(std::string_view path) {
  path = WithoutFinalSlashes(path);
  size_t root = HostRootLength(path);
  if (path.size() <= root) return path;
  size_t slash = path.rfind('/');
  // In "C:/LIB" the last "/" is at 2, inside the root of 3 bytes; cutting there would leave "C:".
  if (slash == std::string_view::npos || slash < root) return path.substr(0, root);
  return path.substr(0, slash);
}

bool HostPathWithin(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.ends_with('/');
}

std::string JoinHostPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

}  // namespace zemp
