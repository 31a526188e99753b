// A DOS path cut before its last component.
#pragma once

#include <string_view>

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

}  // namespace zemp
