#include "run/host_options.h"

namespace zemp {

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error) {
  size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) break;
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--drive" || argument.rfind("--drive=", 0) == 0) {
      std::string mapping;
      if (argument == "--drive") {
        if (i + 1 == arguments.size()) {
          error = "--drive needs a mapping X=DIR";
          return false;
        }
        mapping = arguments[++i];
      } else {
        mapping = argument.substr(8);
      }
      auto parsed = DriveMap::ParseMapping(mapping);
      if (!parsed) {
        error = "malformed drive mapping '" + mapping + "': expected X=DIR";
        return false;
      }
      options.drives.Map(parsed->first, parsed->second);
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  for (; i < arguments.size(); ++i) {
    if (!options.commandTail.empty()) options.commandTail.push_back(' ');
    options.commandTail += arguments[i];
  }
  return true;
}

}  // namespace zemp
