// DOS paths: cut before the last component, and normalised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zemp {

// `folder` keeps the drive and every separator ("C:\FILES\" for
// "C:\FILES\A.ZIP", "D:" for "D:A.ZIP", empty for "A.ZIP"); `last` is empty
// when the path ends with a separator.
struct DosPath {
  std::string_view folder;
  std::string_view last;
};
DosPath SplitDosPath(std::string_view path);

// True for the two characters that separate DOS path components.
inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

// The one rule of "." and ".." for every walk along a path from its root,
// on the host or in DOS: an empty component and "." pass; ".." goes back
// one component, except at the root, which it never passes; any other
// component is a name to go into.
enum class PathStep { kPass, kBack, kAtRoot, kInto };
PathStep StepOf(std::string_view component, bool atRoot);

// Takes the components of `path`, separated by any of `separators`, into
// `way` (the components walked so far from the root), each by StepOf.
void TakeComponents(std::string_view path, std::string_view separators,
                    std::vector<std::string_view>& way);

// A DOS path as one text whatever its spelling: the drive letter in upper
// case ("C" for a path rooted without one, "_" for a relative one), then
// each component after a "/", every step taken. The path ends at its first
// zero byte. Empty when it ends with a separator or names no component.
std::string NormalisedDosPath(std::string_view dosPath);

}  // namespace zemp
