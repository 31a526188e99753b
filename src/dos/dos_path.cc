/*
 * Scans back for the last separator, then a drive colon; both parts view the caller's text.
 */
#include "dos/dos_path.h"

namespace zemp {

DosPath SplitDosPath(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDosSeparator(path[i - 1])) return {path.substr(0, i), path.substr(i)};
  }
  if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
  return {{}, path};
}

}  // namespace zemp
