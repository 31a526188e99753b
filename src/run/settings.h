// The Settings and how the command line and the configuration file set them.
#pragma once

#include <string>
#include <string_view>

#include "text/text_file.h"

namespace zemp {

struct Settings {
  std::string locationIndexPath = "LIDX.DEF";
  std::string fileIndexPath = "FIDX.DEF";
  std::string killLogPath = "KILLED.FIL";
  std::string noDeleteDrives;  // drive letters whose files are never deleted
  bool shareMode = false;      // open the index files deny-none
};

inline constexpr std::string_view kDefaultConfigurationFile = "ZEMP.CFG";

// The two results of taking the command line.
struct CommandLine {
  std::string optionLine;         // upper case, one blank appended
  std::string configurationFile;  // its first word, or "ZEMP.CFG"
};

// Takes the command tail up to a CR or NUL: leading blanks dropped, letters
// upper-cased, one blank appended; the first word names the configuration
// file unless it is empty or begins with "/".
CommandLine TakeCommandLine(std::string_view commandTail);

// Applies one option line (upper case, ending with a blank) to settings.
// Changes the line in place. Never rejects anything.
void ParseOptions(std::string& line, Settings& settings);

// Applies every option line of the configuration file, from the first line
// to its end; comment lines ("*" in column 1) and empty lines are skipped.
// Throws what reading the file throws.
void ReadConfiguration(TextFile& file, Settings& settings);

// Removes every blank and ends the text with "/"; a text without blanks is
// left unchanged.
void RemoveBlanks(std::string& text);

// Removes leading and trailing blanks.
void TrimBoth(std::string& text);

// The value that `key` sets in `line` (up to the next "/", trimmed), or
// `current` when the line does not hold the key.
std::string OptionValue(std::string_view line, std::string_view key, const std::string& current);

}  // namespace zemp
