/*
 * Reads the zemp-index arguments in one pass from left to right, then judges the number of area
 * folders. TakeOption recognises an option that carries a value, in either spelling, and moves the
 * loop's index past a value that stood as its own argument. The first error ends the parse, and
 * what earlier arguments stored stays in `options`.
 */
#include "run/index_options.h"

#include <optional>
#include <string_view>

#include "index/index_builder.h"

namespace zemp {
namespace {

// True when arguments[i] is option `name`. Its value, given after "=" or as
// the next argument (i then moves on to it), lands in `value`; nullopt when
// there is none.
bool TakeOption(const std::vector<std::string>& arguments, size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  std::string_view argument = arguments[i];
  if (argument == name) {
    // The next argument is taken whatever it looks like: `--out --help` names a folder `--help`.
    value = i + 1 < arguments.size() ? std::optional(arguments[++i]) : std::nullopt;
    return true;
  }
  // The "=" must follow the name directly, so `--output` is no `--out`. `--out=` does match and
  // gives an empty value, not nullopt.
  if (argument.starts_with(name) && argument.size() > name.size() &&
      argument[name.size()] == '=') {
    value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace

bool ParseIndexOptions(const std::vector<std::string>& arguments, IndexOptions& options,
                       std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> value;
    // A lone "-" and an empty argument are too short for an option and count as area folders.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.areaFolders.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (TakeOption(arguments, i, "--drive", value)) {
      auto mapping = value ? DriveMap::ParseMapping(*value) : std::nullopt;
      if (!mapping) {
        error = value ? "malformed drive mapping '" + *value + "': expected X=DIR"
                      : "--drive needs a mapping X=DIR";
        return false;
      }
      if (!options.drives.MapOnce(mapping->first, mapping->second, error)) return false;
    } else if (TakeOption(arguments, i, "--out", value)) {
      if (!value || value->empty()) {
        error = "--out needs a folder";
        return false;
      }
      options.outFolder = *value;
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  // Asked only after the whole loop, so a bad option beside --help still fails.
  if (options.help || options.version) return true;
  if (options.areaFolders.empty()) {
    error = "no area folder given";
    return false;
  }
  if (options.areaFolders.size() > kMaxAreas) {
    error = TooManyAreasMessage(options.areaFolders.size());
    return false;
  }
  return true;
}

}  // namespace zemp
