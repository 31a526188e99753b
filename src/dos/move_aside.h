// Moving a file whole to another place instead of deleting it, and the
// folder that deleted files are moved into ("aside"), laid out by their DOS
// paths so that they can be put back.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// What to do when the target's name is taken.
enum class WhenTaken {
  kNumberedSibling,  // use NAME.~1~, NAME.~2~, ... : the first that is free
  kRefuse,           // fail with EEXIST
};

// Moves the file at host path `source` to host path `target`, whose folder
// must exist, never overwriting anything. On one file system it is renamed;
// across file systems it is copied (mode and modification time kept) under
// a hidden temporary name beside the target, flushed to disk, renamed into
// place, and only then is the source removed. So the file stands whole in
// one place or the other at every moment, and a failure leaves the source
// where it was with nothing left at the target. A symbolic link moves as the
// link, and only within one file system. Returns 0 with the path the file
// now has in `placed`, else the system's error number.
int MoveWhole(const std::string& source, const std::string& target, WhenTaken whenTaken,
              std::string& placed);

// The place of a DOS path inside an aside folder, "/"-separated: the drive
// letter in upper case, then the folders and the name as written, "." and
// ".." taken as the drive map takes them. "D:\GAMES\GAME12.ZIP" gives
// "D/GAMES/GAME12.ZIP"; a path without a drive starts at "C" when it begins
// with a separator and at "_" (the working folder) otherwise. Empty for a
// path that names no file (it ends with a separator).
std::string AsidePlace(std::string_view dosPath);

class AsideFolder {
 public:
  // `hostFolder` is the host path of the aside folder.
  explicit AsideFolder(std::string hostFolder);

  // Makes the aside folder and those above it unless it exists. False with
  // the system's reason when it cannot, or is no folder.
  bool Prepare(std::string& reason) const;

  // Moves the file at host path `source`, known as `dosPath`, to its place
  // in the aside folder (MoveWhole with numbered siblings), making the
  // folders on the way. 0, with its new host path in `placed`, or the
  // system's error number; the source stays then.
  int MoveIn(const std::string& source, std::string_view dosPath, std::string& placed) const;

  // The host path of the newest copy of `dosPath` in the aside folder: its
  // numbered sibling with the highest number, else the place itself; empty
  // when there is none.
  std::string Newest(std::string_view dosPath) const;

  const std::string& hostFolder() const { return hostFolder_; }

 private:
  std::string hostFolder_;
};

}  // namespace zemp
