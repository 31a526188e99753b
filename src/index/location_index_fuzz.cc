// Fuzzes the location index loader: whatever the file holds, every entry is
// empty or a location (at most 63 characters, ":" second, no trailing
// blank), area 0 has none, and entry n is line n of the file, cut to 63
// characters and without trailing blanks, when that has ":" second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/location_index.h"

namespace zemp {
namespace {

void Require(bool holds, const char* what, int area) {
  if (holds) return;
  std::fprintf(stderr, "location_index_fuzz: area %d: %s\n", area, what);
  std::abort();
}

std::vector<std::string> Lines(const std::string& bytes) {
  TextFile file(std::make_unique<StringSource>(bytes));
  std::vector<std::string> lines;
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace
}  // namespace zemp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemp;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TextFile file(std::make_unique<StringSource>(bytes));
  LocationTable table;
  LoadLocationIndex(file, table);
  Require(file.AtEnd(), "the loader stops before the end of the file", 0);

  std::vector<std::string> lines = Lines(bytes);
  Require(table.LocationOf(0).empty(), "area 0 has a location", 0);
  for (int area = 1; area < LocationTable::kAreas; ++area) {
    const std::string& entry = table.LocationOf(area);
    if (!entry.empty()) {
      Require(entry.size() <= LocationTable::kMaxLocation, "over 63 characters", area);
      Require(entry.size() >= 2 && entry[1] == ':', "no \":\" as the second character", area);
      Require(entry.back() != ' ', "a trailing blank", area);
    }
    std::string expected;
    if (static_cast<size_t>(area) <= lines.size()) {
      expected = lines[area - 1].substr(0, LocationTable::kMaxLocation);
      expected.erase(expected.find_last_not_of(' ') + 1);
      if (expected.size() < 2 || expected[1] != ':') expected.clear();
    }
    Require(entry == expected, "not the location its line gives", area);
  }
  return 0;
}
