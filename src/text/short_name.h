// DOS short names (8.3: a name of up to eight characters, an optional
// extension of up to three) and the wildcards of a directory search.
#pragma once

#include <string_view>

namespace zemp {

// True when the text holds "?" or "*".
bool HasWildcard(std::string_view text);

// The rule of 8.3 names that a name breaks, the first in this order.
enum class ShortNameFault {
  kNone,
  kEmpty,
  kCharacter,    // it holds a blank, a control character, DEL or one of "*+,/:;<=>?[\]|
  kTwoDots,      // more than one dot
  kNoName,       // nothing before its dot
  kLongName,     // more than eight characters before its dot, or without one
  kNoExtension,  // nothing after its dot
  kLongExtension,
};

// Which rule `name` breaks; kNone for a valid 8.3 name: one to eight
// characters, then optionally a dot and one to three characters, with no
// blank, control character, DEL or any of "*+,/:;<=>?[\]| inside a field.
// Letters of either case and bytes from 80h up are valid. For kCharacter,
// `character` is the first that no 8.3 name holds.
ShortNameFault FaultOfShortName(std::string_view name, char& character);

// True when `name` is a valid 8.3 name (see FaultOfShortName).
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
