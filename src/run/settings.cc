/*
 * Turns the command tail and the lines of a configuration file into Settings. Both are brought to
 * upper case with a blank at the end, the form that ParseOptions expects. An option missing from a
 * line keeps its current value, so of several lines that give it, the last one parsed wins.
 */
#include "run/settings.h"

#include "text/text.h"

namespace zemp {

CommandLine TakeCommandLine(std::string_view commandTail) {
  // The length 2 is needed: without it the view would end before the zero byte.
  size_t end = commandTail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) commandTail = commandTail.substr(0, end);
  size_t start = commandTail.find_first_not_of(kBlank);
  std::string text = start == std::string_view::npos ? "" : UpperCased(commandTail.substr(start));

  CommandLine result;
  // The added blank ends the first word even when it is the only one, and makes RemoveBlanks close
  // the line with a slash.
  result.optionLine = text + " ";
  std::string word = result.optionLine.substr(0, result.optionLine.find(kBlank));
  TrimBoth(word);
  bool named = !text.empty() && !word.empty() && word[0] != '/';
  result.configurationFile = named ? word : std::string(kDefaultConfigurationFile);
  return result;
}

// "/LIDX=A /SHARING " becomes "/LIDX=A/SHARING/", so that every value ends at a slash. Blanks
// inside a value go too.
void RemoveBlanks(std::string& text) {
  if (text.find(kBlank) == std::string::npos) return;
  std::erase(text, kBlank);
  text.push_back('/');
}

void TrimBoth(std::string& text) {
  size_t start = text.find_first_not_of(kBlank);
  if (start == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, start);
  TrimTrailingBlanks(text);
}

// In "/LIDX=D:\L/SHARING/" the key stands at 0, the value starts at 6 and the next slash is at 10,
// which gives "D:\L". The first occurrence of a key counts, and an empty value replaces `current`.
std::string OptionValue(std::string_view line, std::string_view key, const std::string& current) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return current;
  size_t valueStart = at + key.size();
  size_t slash = line.find('/', at + 1);
  if (slash == std::string_view::npos) slash = line.size();  // only when a caller skipped RemoveBlanks
  std::string value(line.substr(valueStart, slash > valueStart ? slash - valueStart : 0));
  TrimBoth(value);
  return value;
}

void ParseOptions(std::string& line, Settings& settings) {
  RemoveBlanks(line);
  if (line.find("/SHARING") != std::string::npos) settings.shareMode = true;
  settings.noDeleteDrives = OptionValue(line, "/NODELETEDRIVE=", settings.noDeleteDrives);
  settings.locationIndexPath = OptionValue(line, "/LIDX=", settings.locationIndexPath);
  settings.fileIndexPath = OptionValue(line, "/FIDX=", settings.fileIndexPath);
  settings.killLogPath = OptionValue(line, "/LOGDELTO=", settings.killLogPath);
}

void ReadConfiguration(TextFile& file, Settings& settings) {
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (line.empty() || line[0] == '*') continue;
    UpperCase(line);
    line.push_back(kBlank);
    ParseOptions(line, settings);
  }
}

}  // namespace zemp
