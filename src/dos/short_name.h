// DOS short names (8.3: a name of up to eight characters, an optional
// extension of up to three) and the wildcards of a directory search.
#pragma once

#include <string_view>

namespace zemp {

// True when the text holds "?" or "*".
bool HasWildcard(std::string_view text);

// True when `name` is a valid 8.3 name: one to eight characters, then
// optionally a dot and one to three characters, with no blank, control
// character, dot or any of "*+,/:;<=>?[\]| inside a field. Letters of either
// case are valid.
bool IsShortName(std::string_view name);

// A search pattern, matched the DOS way on the two fields of a short name:
// "*" fills the rest of its field with "?", and "?" matches any one
// character or the end of its field. Letter case is ignored.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);

  // True when `name` is a valid 8.3 name that the pattern matches; a name
  // that is not a valid 8.3 name never matches.
  bool Matches(std::string_view name) const;

  // The upper-case text that every name the pattern matches begins with,
  // whatever its letter case: the name field up to its first wildcard.
  std::string_view LiteralPrefix() const;

 private:
  char fields_[11];  // name padded to 8 with blanks, then extension to 3
};

}  // namespace zemp
