// Fuzzes the option parser: whatever the command tail and the configuration
// file hold, every value set is upper case and holds no blank, no "/" and no
// line end, and taking the command line gives an option line and a
// configuration file name of the promised shape.
//
// Input: the command tail up to the first LF; the configuration file after it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/settings.h"

namespace zemp {
namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "settings_fuzz: %s\n", what);
  std::abort();
}

bool HasLowerCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void RequireValue(const std::string& value, const char* what) {
  if (HasLowerCase(value) || value.find_first_of(" /\r\n") != std::string::npos) {
    std::fprintf(stderr, "settings_fuzz: %s value \"%s\"\n", what, value.c_str());
    std::abort();
  }
}

void RequireValues(const Settings& settings) {
  RequireValue(settings.locationIndexPath, "location index");
  RequireValue(settings.fileIndexPath, "file index");
  RequireValue(settings.killLogPath, "kill log");
  RequireValue(settings.noDeleteDrives, "no-delete drives");
}

void RequireCommandLine(const CommandLine& commandLine) {
  const std::string& line = commandLine.optionLine;
  Require(!line.empty() && line.back() == ' ', "the option line does not end with a blank");
  Require(line.size() == 1 || line[0] != ' ', "the option line begins with a blank");
  Require(!HasLowerCase(line), "the option line holds a lower-case letter");
  Require(line.find_first_of(std::string_view("\r\0", 2)) == std::string::npos,
          "the option line holds a CR or a NUL");

  const std::string& name = commandLine.configurationFile;
  Require(!name.empty() && name[0] != '/', "the configuration file name is empty or an option");
  Require(name.find(' ') == std::string::npos, "the configuration file name holds a blank");
  Require(!HasLowerCase(name), "the configuration file name holds a lower-case letter");
}

}  // namespace
}  // namespace zemp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemp;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string_view tail = input.substr(0, split);
  std::string configuration(split == std::string_view::npos ? "" : input.substr(split + 1));

  CommandLine commandLine = TakeCommandLine(tail);
  RequireCommandLine(commandLine);

  Settings settings;
  std::string line = commandLine.optionLine;
  ParseOptions(line, settings);
  RequireValues(settings);

  TextFile file(std::make_unique<StringSource>(configuration));
  ReadConfiguration(file, settings);
  RequireValues(settings);
  return 0;
}
