// The two texts derived from a file name: its extension, and its base name,
// the part before the extension with a trailing version taken off.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// The text after the first "." of the name; empty when there is none.
std::string ExtensionOf(std::string_view name);

// The base name: empty, or a prefix of the stem (the text before the first
// ".", else before the first blank) at least 2 characters long, with a
// trailing release number and at most one revision letter after it taken off.
std::string BaseName(std::string_view name);

}  // namespace zemp
