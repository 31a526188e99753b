// Which host folder stands for each DOS drive letter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zemp {

// How the host's paths are rooted: at one root "/" (POSIX), or at a root of
// each drive letter, "C:/", "D:/" (Windows).
enum class HostRoots { kOneRoot, kDriveLetters };

class DriveMap {
 public:
  // With one root, drive C: is the host root "/" until mapped otherwise, and
  // every other drive is unmapped. With drive letters, each drive X: is the
  // host's own X:/ until mapped otherwise.
  explicit DriveMap(HostRoots roots = HostRoots::kOneRoot);

  // Maps a drive (the letter in either case) to a host folder.
  void Map(char letter, std::string hostFolder);

  // Maps a drive as one --drive X=DIR asks. False, with a message in
  // `error`, when an earlier MapOnce mapped the same letter (in either case)
  // to another folder; the same folder again, or with a trailing "/" more or
  // less, is no conflict.
  bool MapOnce(char letter, std::string hostFolder, std::string& error);

  // The host folder of a drive (letter in either case), or nullptr when the
  // drive is unmapped or the letter is not one.
  const std::string* Folder(char letter) const;

  // True when MapOnce mapped the drive (letter in either case).
  bool Given(char letter) const;

  // Parses "X=DIR" as given to --drive. nullopt when malformed.
  static std::optional<std::pair<char, std::string>> ParseMapping(std::string_view text);

 private:
  std::array<std::optional<std::string>, 26> folders_;
  std::array<bool, 26> given_{};  // mapped by MapOnce
};

}  // namespace zemp
