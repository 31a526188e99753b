#include "index/name_analysis.h"

#include "text/text.h"

namespace zemp {

std::string ExtensionOf(std::string_view name) {
  size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string BaseName(std::string_view name) {
  // Positions count from 1, as `at` does.
  size_t end = name.find('.');
  if (end == std::string_view::npos) end = name.find(' ');
  if (end == std::string_view::npos || end < 3) return {};
  auto at = [&](size_t position) { return name[position - 1]; };
  const size_t stemLength = end;

  size_t k = stemLength;
  bool droppedLetter = false;
  if (!IsDigit(at(k)) && IsDigit(at(k - 1))) {
    --k;
    droppedLetter = true;
  }
  while (IsDigit(at(k)) && k >= 2) --k;
  if (k >= 2) return std::string(name.substr(0, k));
  // The walk came down to the first character: the stem is all digits but
  // that one, so it is kept whole (less a dropped revision letter).
  return std::string(name.substr(0, droppedLetter ? stemLength - 1 : stemLength));
}

}  // namespace zemp
