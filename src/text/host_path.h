// Host paths as the faces of the host seam take them: "/"-separated, from a
// root that is "/" (POSIX), a drive "C:/" or a share "//server/share/"
// (Windows). These rules know every such root, so that nothing above the
// seam takes "/" for the only one.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// How many bytes of `path` its root takes: 1 for "/...", 3 for "C:/...",
// up to and with the "/" after the share for "//server/share/..." (all of a
// bare "//server/share"); 0 for a relative path.
size_t HostRootLength(std::string_view path);

inline bool IsAbsoluteHostPath(std::string_view path) { return HostRootLength(path) > 0; }
// True when `path` is a root and nothing more ("/", "C:/").
inline bool IsHostRoot(std::string_view path) {
  return !path.empty() && HostRootLength(path) == path.size();
}

// `path` without its final "/"s, its root kept whole ("C:/" stays).
std::string_view WithoutFinalSlashes(std::string_view path);

// The folder that holds the absolute `path`; a root holds itself.
std::string_view HostParent(std::string_view path);

// True when the absolute `path` is `folder` or lies below it, by the text;
// every path lies below a root it starts with.
bool HostPathWithin(std::string_view path, std::string_view folder);

// `folder` + "/" + `name`, with no second "/" after a root.
std::string JoinHostPath(std::string_view folder, std::string_view name);

}  // namespace zemp
