// Which host folder stands for each DOS drive letter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zemp {

class DriveMap {
 public:
  // Drive C: is the host root "/" until mapped otherwise; every other drive
  // is unmapped.
  DriveMap();

  // Maps a drive (the letter in either case) to a host folder.
  void Map(char letter, std::string hostFolder);

  // The host folder of a drive (letter in either case), or nullptr when the
  // drive is unmapped or the letter is not one.
  const std::string* Folder(char letter) const;

  // Parses "X=DIR" as given to --drive. nullopt when malformed.
  static std::optional<std::pair<char, std::string>> ParseMapping(std::string_view text);

 private:
  std::array<std::optional<std::string>, 26> folders_;
};

}  // namespace zemp
