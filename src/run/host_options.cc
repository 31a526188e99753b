#include "run/host_options.h"

#include <algorithm>
#include <charconv>

#include "platform/host_process.h"

namespace zemp {
namespace {

bool IsHostFlag(const std::string& word) { return word.starts_with("--"); }

// The DOS words: "/?" anywhere and "-h" first ask for the help; without a
// lone "--" before them, a first word beginning with "-" is no
// configuration file name, and a word beginning with "--" is a host flag
// that came too late.
bool CheckDosWords(const std::vector<std::string>& words, bool literal, HostOptions& options,
                   std::string& error) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "/?" || (i == 0 && !literal && word == "-h")) {
      options.help = true;
    } else if (literal) {
      continue;
    } else if (IsHostFlag(word)) {
      error = word + " stands after the DOS command line began; host flags come first, as in "
              "zemp --drive D=/srv /FIDX=FIDX.DEF";
      return false;
    } else if (i == 0 && word.starts_with("-")) {
      error = "unknown option " + word;
      return false;
    }
  }
  return true;
}

// The value of a flag given as "--flag VALUE" or "--flag=VALUE" at
// arguments[i], moving i past it. False when the value is missing.
bool FlagValue(const std::vector<std::string>& arguments, size_t& i, std::string_view flag,
               std::string& value) {
  const std::string& argument = arguments[i];
  if (argument.size() > flag.size()) {
    value = argument.substr(flag.size() + 1);
    return true;
  }
  if (i + 1 == arguments.size()) return false;
  value = arguments[++i];
  return true;
}

bool IsFlag(const std::string& argument, std::string_view flag) {
  return argument == flag || (argument.size() > flag.size() && argument.starts_with(flag) &&
                              argument[flag.size()] == '=');
}

// The value of a flag that names a file or a folder; false with the message
// in `error` when it is missing or empty.
bool PathValue(const std::vector<std::string>& arguments, size_t& i, std::string_view flag,
               std::string& value, std::string& error) {
  if (FlagValue(arguments, i, flag, value) && !value.empty()) return true;
  error = std::string(flag) + " needs a value";
  return false;
}

}  // namespace

unsigned HostOptions::DefaultThreads() {
  // More threads than CPUs only take turns with the scan's own.
  return std::min(UsableCpus(), kMostDefaultThreads);
}

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error) {
  size_t i = 0;
  bool literal = false;
  std::string notForRestore;  // the first flag given that --restore has no use for
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!IsHostFlag(argument)) break;
    if (notForRestore.empty()) {
      for (std::string_view flag : {"--compare", "--report", "--protect", "--threads", "--quiet"}) {
        if (IsFlag(argument, flag)) notForRestore = flag;
      }
    }
    if (argument == "--") {
      ++i;
      literal = true;
      break;
    }
    if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--compare") {
      options.compare = true;
    } else if (argument == "--restore") {
      options.restore = true;
    } else if (IsFlag(argument, "--move-to")) {
      if (!PathValue(arguments, i, "--move-to", options.moveTo, error)) return false;
    } else if (IsFlag(argument, "--report")) {
      if (!PathValue(arguments, i, "--report", options.report, error)) return false;
    } else if (IsFlag(argument, "--protect")) {
      std::string folder;
      if (!PathValue(arguments, i, "--protect", folder, error)) return false;
      options.protectedFolders.push_back(folder);
    } else if (IsFlag(argument, "--drive")) {
      std::string mapping;
      if (!FlagValue(arguments, i, "--drive", mapping)) {
        error = "--drive needs a mapping X=DIR";
        return false;
      }
      auto parsed = DriveMap::ParseMapping(mapping);
      if (!parsed) {
        error = "malformed drive mapping '" + mapping + "': expected X=DIR";
        return false;
      }
      if (!options.drives.MapOnce(parsed->first, parsed->second, error)) return false;
    } else if (IsFlag(argument, "--threads")) {
      std::string count;
      unsigned threads = 0;
      bool read = FlagValue(arguments, i, "--threads", count);
      const char* end = count.data() + count.size();
      if (!read || count.empty() || std::from_chars(count.data(), end, threads).ptr != end ||
          threads > HostOptions::kMostThreads) {
        error = "--threads needs a whole number from 0 to 64";
        return false;
      }
      options.threads = threads;
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  if (options.restore && !notForRestore.empty()) {
    error = "--restore takes no " + notForRestore + "; it takes --drive, --move-to and KILLLOG";
    return false;
  }
  std::vector<std::string> words(arguments.begin() + static_cast<ptrdiff_t>(i), arguments.end());
  if (!CheckDosWords(words, literal, options, error)) return false;
  for (const std::string& word : words) {
    if (!options.commandTail.empty()) options.commandTail.push_back(' ');
    options.commandTail += word;
  }
  return true;
}

}  // namespace zemp
