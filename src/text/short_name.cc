#include "text/short_name.h"

#include <cstring>

#include "text/text.h"

namespace zemp {
namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool IsNameCharacter(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return std::strchr(" \"*+,./:;<=>?[\\]|", c) == nullptr;
}

// Writes `text` into a field of `length` characters, upper-cased and padded
// with blanks; a "*" fills the rest with "?" and ends the field, and what
// does not fit is dropped.
void FillField(std::string_view text, char* field, size_t length) {
  size_t i = 0;
  for (char c : text) {
    if (i == length) break;
    if (c == '*') {
      while (i < length) field[i++] = '?';
      break;
    }
    field[i++] = Upper(c);
  }
  while (i < length) field[i++] = ' ';
}

// Splits at the first dot; the extension is empty without one.
void SplitAtDot(std::string_view text, std::string_view& name, std::string_view& extension) {
  size_t dot = text.find('.');
  name = text.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
}

}  // namespace

bool HasWildcard(std::string_view text) { return HoldsEither(text, '?', '*'); }

ShortNameFault FaultOfShortName(std::string_view name, char& character) {
  if (name.empty()) return ShortNameFault::kEmpty;
  for (char c : name) {
    if (c != '.' && !IsNameCharacter(c)) {
      character = c;
      return ShortNameFault::kCharacter;
    }
  }
  std::string_view base, extension;
  SplitAtDot(name, base, extension);
  bool dotted = base.size() < name.size();
  if (dotted && extension.find('.') != std::string_view::npos) return ShortNameFault::kTwoDots;
  if (base.empty()) return ShortNameFault::kNoName;
  if (base.size() > kNameLength) return ShortNameFault::kLongName;
  if (dotted && extension.empty()) return ShortNameFault::kNoExtension;
  if (extension.size() > kExtensionLength) return ShortNameFault::kLongExtension;
  return ShortNameFault::kNone;
}

bool IsShortName(std::string_view name) {
  char character;
  return FaultOfShortName(name, character) == ShortNameFault::kNone;
}

NamePattern::NamePattern(std::string_view pattern) {
  std::string_view name, extension;
  SplitAtDot(pattern, name, extension);
  FillField(name, fields_, kNameLength);
  FillField(extension, fields_ + kNameLength, kExtensionLength);
}

bool NamePattern::Matches(std::string_view name) const {
  std::string_view base, extension;
  SplitAtDot(name, base, extension);
  if (base.size() > kNameLength || extension.size() > kExtensionLength) return false;
  for (size_t i = 0; i < kNameLength + kExtensionLength; ++i) {
    std::string_view field = i < kNameLength ? base : extension;
    size_t at = i < kNameLength ? i : i - kNameLength;
    char c = at < field.size() ? Upper(field[at]) : ' ';
    if (fields_[i] != '?' && fields_[i] != c) return false;
  }
  // Most names a search passes over differ from the pattern; the full test
  // of a short name is left to those that do not.
  return IsShortName(name);
}

std::string_view NamePattern::LiteralPrefix() const {
  size_t length = 0;
  while (length < kNameLength && fields_[length] != '?' && fields_[length] != ' ') ++length;
  return std::string_view(fields_, length);
}

}  // namespace zemp
