/*
 * Cuts and walks DOS paths as text alone, without looking at any disk. StepOf judges one
 * component, TakeComponents applies that to a stack the caller owns, and NormalisedDosPath cuts
 * off the drive and joins what the stack holds at the end. The views returned or pushed point into
 * the path passed in, so its bytes must outlive them.
 */
#include "text/dos_path.h"

#include <algorithm>

#include "text/text.h"

namespace zemp {

DosPath SplitDosPath(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDosSeparator(path[i - 1])) return {path.substr(0, i), path.substr(i)};
  }
  if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
  return {{}, path};
}

PathStep StepOf(std::string_view component, bool atRoot) {
  if (component.empty() || component == ".") return PathStep::kPass;
  if (component == "..") return atRoot ? PathStep::kAtRoot : PathStep::kBack;
  return PathStep::kInto;
}

void TakeComponents(std::string_view path, std::string_view separators,
                    std::vector<std::string_view>& way) {
  while (!path.empty()) {
    size_t end = std::min(path.find_first_of(separators), path.size());
    std::string_view component = path.substr(0, end);
    // The last component has no separator after it; unclamped, end + 1 would run past the path.
    path.remove_prefix(std::min(end + 1, path.size()));
    // An empty `way` means the root, so "A\..\..\B" ends as B and pop_back never meets an empty
    // vector.
    switch (StepOf(component, way.empty())) {
      case PathStep::kBack:
        way.pop_back();
        break;
      case PathStep::kInto:
        way.push_back(component);
        break;
      case PathStep::kPass:
      case PathStep::kAtRoot:
        break;
    }
  }
}

std::string NormalisedDosPath(std::string_view dosPath) {
  dosPath = dosPath.substr(0, dosPath.find('\0'));
  std::string root = "_";
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    root.assign(1, Upper(dosPath[0]));
    dosPath.remove_prefix(2);
  } else if (!dosPath.empty() && IsDosSeparator(dosPath[0])) {
    root = "C";
  }
  if (dosPath.empty() || IsDosSeparator(dosPath.back())) return {};
  std::vector<std::string_view> components;
  TakeComponents(dosPath, "\\/", components);
  if (components.empty()) return {};
  std::string place = root;
  for (std::string_view component : components) place.append("/").append(component);
  return place;
}

}  // namespace zemp
