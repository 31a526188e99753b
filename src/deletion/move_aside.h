// Moving a file whole to another place instead of deleting it, and the
// folder that deleted files are moved into ("aside"), laid out by their DOS
// paths so that they can be put back.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "text/find_buffer.h"

namespace zemp {

// What to do when the target's name is taken.
enum class WhenTaken {
  kNumberedSibling,  // use NAME.~1~, NAME.~2~, ... : the first that is free
  kRefuse,           // fail with EEXIST
};

// The errors of a copy that was given up, the source left as it was: it
// changed while it was copied (or was not the file shown), or a stop signal
// came.
#ifdef ESTALE
inline constexpr int kChangedWhileCopied = ESTALE;
#else
// A C library without ESTALE (mingw-w64's) gets a number of its own, past
// every code it has, which no face gives.
inline constexpr int kChangedWhileCopied = 1000;
#endif
inline constexpr int kStoppedWhileCopied = ECANCELED;

// What a copy across file systems holds the source to.
struct MoveChecks {
  // The file as it was shown: a source that is not this file is not moved.
  // Nothing is compared when null.
  const FileIdentity* shown = nullptr;
  // Called after each block is copied (a test acts in the middle of a copy).
  std::function<void()> afterBlock;
};

// Moves the file at host path `source` on `host` to host path `target`,
// whose folder must exist, never overwriting anything. On one file system it
// is renamed; across file systems it is copied under a hidden temporary name
// beside the target (".NAME.zemp-PID.part"), flushed to disk, renamed into
// place, and only then is the source removed. So the file stands whole in
// one place or the other at every moment, and a failure leaves the source
// where it was with nothing left at the target. The copy keeps the mode,
// the modification time, the owner and the group (not the access time);
// when the owner or the group cannot be kept, it loses the set-user-id,
// set-group-id and sticky bits.
// The copy is given up (kChangedWhileCopied) when the source, held open, is
// not the file `checks.shown` or has changed its device, inode, size,
// modification time or change time by the end of the copy; and
// (kStoppedWhileCopied) when a stop signal is pending after a block, or
// interrupts a call of the copy before the copy takes its name. A
// symbolic link moves as the link, and only within one file system. Returns
// 0 with the path the file now has in `placed`, else the error number.
int MoveWhole(Host& host, const std::string& source, const std::string& target,
              WhenTaken whenTaken, std::string& placed, const MoveChecks& checks = {});

// The name a copy in an aside folder was moved in under: the last component
// of `copyPath` without a numbered sibling's ".~N~".
std::string OriginalName(std::string_view copyPath);

// The place of a DOS path inside an aside folder, "/"-separated: the drive
// letter in upper case, then the folders and the name as written, "." and
// ".." taken as the drive map takes them. "D:\GAMES\GAME12.ZIP" gives
// "D/GAMES/GAME12.ZIP"; a path without a drive starts at "C" when it begins
// with a separator and at "_" (the working folder) otherwise. Empty for a
// path that names no file (it ends with a separator).
std::string AsidePlace(std::string_view dosPath);

class AsideFolder {
 public:
  // `hostFolder` is the host path of the aside folder on `host`, which
  // outlives the aside folder and every copy of it.
  AsideFolder(Host& host, std::string hostFolder);

  // Makes the aside folder and those above it unless it exists. False with
  // the system's reason when it cannot, or is no folder.
  bool Prepare(std::string& reason) const;

  // True when the aside folder is there and is a folder; else false with the
  // system's reason.
  bool Present(std::string& reason) const;

  // Moves the file at host path `source`, known as `dosPath`, into the
  // folder of its place in the aside folder, under its own host name (in
  // whatever letter case the host has it), making the folders on the way.
  // A name taken there in any letter case gets the first numbered sibling
  // (NAME.~1~, ...) that is free in every letter case. 0, with its new host
  // path in `placed`, or MoveWhole's error number; the source stays then.
  int MoveIn(const std::string& source, std::string_view dosPath, std::string& placed,
             const MoveChecks& checks = {}) const;

  // The host path of the newest copy of `dosPath` in the aside folder: of
  // the entries in its place's folder whose name, or numbered sibling's
  // name, is the place's name in any letter case, the one with the highest
  // number; empty when there is none.
  std::string Newest(std::string_view dosPath) const;

  // Removes the partial copies (".NAME.zemp-PID.part") anywhere in the
  // aside folder that a run of this program left when it was killed during
  // a copy: those whose process no longer runs. Adds the host path of each
  // one removed to `removed`.
  void RemoveStaleParts(std::vector<std::string>& removed) const;

  const std::string& hostFolder() const { return hostFolder_; }

  // The aside folder's host path with every link resolved; empty when it
  // is not there.
  std::string RealFolder() const;

  // Has every copy that MoveIn makes across file systems call `afterBlock`
  // after each block, unless its checks name their own (for tests).
  void WatchCopies(std::function<void()> afterBlock) { afterBlock_ = std::move(afterBlock); }

 private:
  Host* host_;
  std::string hostFolder_;
  std::function<void()> afterBlock_;
};

}  // namespace zemp
