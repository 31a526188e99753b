#include "text/text.h"

namespace zemp {

void UpperCase(std::string& text) {
  for (char& c : text) c = Upper(c);
}

std::string UpperCased(std::string_view text) {
  std::string result(text);
  UpperCase(result);
  return result;
}

uint32_t CaseBlindHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(Upper(c))) * 16777619u;
  return hash;
}

void TrimTrailingBlanks(std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == kBlank) --end;
  text.resize(end);
}

int FindText(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return 0;
  size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string NumberText(int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

}  // namespace zemp
