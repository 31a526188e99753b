// Fuzzes name analysis: for any name, the extension is the end of the name
// after its first "."; the base name is empty or a prefix of the stem at
// least 2 characters long, and what it leaves of the stem is a version:
// digits, then at most one non-digit that follows a digit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/name_analysis.h"
#include "text/text.h"

namespace zemp {
namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "name_analysis_fuzz: %s\n", what);
  std::abort();
}

}  // namespace
}  // namespace zemp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemp;
  std::string_view name(reinterpret_cast<const char*>(data), size);

  std::string extension = ExtensionOf(name);
  size_t dot = name.find('.');
  Require(name.ends_with(extension), "the extension is not a suffix of the name");
  Require(extension == (dot == std::string_view::npos ? "" : name.substr(dot + 1)),
          "the extension is not the text after the first \".\"");

  std::string base = BaseName(name);
  size_t stemEnd = dot != std::string_view::npos ? dot : name.find(' ');
  if (stemEnd == std::string_view::npos || stemEnd < 3) {
    Require(base.empty(), "a name without a stem of 3 or more characters has a base name");
    return 0;
  }
  std::string_view stem = name.substr(0, stemEnd);
  Require(base.size() >= 2, "the base name is shorter than 2 characters");
  Require(stem.starts_with(base), "the base name is not a prefix of the stem");
  std::string_view version = stem.substr(base.size());
  size_t digits = 0;
  while (digits < version.size() && IsDigit(version[digits])) ++digits;
  Require(version.size() <= digits + 1, "the base name leaves more than a version");
  if (version.size() == digits + 1) {
    Require(IsDigit(stem[stem.size() - 2]), "a dropped revision letter follows no digit");
  }
  return 0;
}
