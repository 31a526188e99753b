// The file-system services the program relies on. Names are DOS paths; the
// face behind this interface resolves them. A code of zero is success; the
// callers read some codes for what they say (a file already gone, a file
// not as shown, a drive not mapped, a folder missing, no more files) and
// take every other one as a failure. A device fault is a code, never a
// question.
//
// Failures come back in one of two ways. The lookups and the deletion give a
// DOS code, as the program's own logic expects; the host's other calls say
// so in what they give (false, nullptr, an empty text, an outcome), with the
// system's reason in `reason` or the result where they have one. Only the
// reading of an open text file and the writing of the kill log throw
// (FileFailure and its kinds, StopSignalled), since a failure there ends the
// run wherever it comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deletion/kill_log.h"
#include "dos/content_comparison.h"
#include "folders/folder_place.h"
#include "text/dos_error.h"
#include "text/find_buffer.h"
#include "text/stop.h"
#include "text/text_file.h"

namespace zemp {

// How a text file is opened for reading: the system's default mode, or
// deny-none so that other programs may keep reading and writing it.
enum class ShareMode { kCompatibility, kDenyNone };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the file can be opened for reading; false for an empty name, a
  // folder, or a missing or unreadable file.
  virtual bool FileExists(std::string_view name) = 0;

  // Deletes exactly the named file when it is still the file `shown` (what
  // FindFirst reported when it was shown), and writes `name` to `killLog`:
  // the deletion is noted pending in the log first, and nothing but the
  // line's write and flush follows the deletion. 0 when the file was deleted
  // and logged; else nothing was deleted and the result is the DOS code (2
  // missing, 3 no such folder, 5 read-only, a folder, or a file open for
  // appending; 2 for an empty name) or kNotAsShown. Throws what the log
  // throws.
  virtual uint16_t KillFile(std::string_view name, const FileIdentity& shown,
                            AppendFile& killLog) = 0;

  // The drives a name lies on: its own drive letter (upper case), C: for a
  // name that starts at the root, and for a name relative to the working
  // folder the drive whose host folder holds the working folder (the longest
  // such folder, every drive of it when several are mapped there; else C:);
  // and besides, the drives that own the host folder the name lands in
  // (after "..", folder links, bind mounts and the drive map): every mapped
  // drive whose root folder is, by device and inode, that folder or one that
  // holds it (see FolderPlaces); a drive at the host root (C: unmapped) owns
  // only what no other drive owns. Empty for an empty name.
  virtual std::string DrivesOf(std::string_view name) = 0;

  // Looks the name up; its last component may hold the wildcards ? and *.
  // Attribute 0 finds ordinary files only. 0 when an entry was found, its
  // facts now in `buffer`; else the DOS code (2 for an empty name).
  virtual uint16_t FindFirst(FindBuffer& buffer, std::string_view name,
                             uint16_t attribute) = 0;

  // The host path that a DOS name stands for: its folder as found, then the
  // last component as found there, or as written when there is none. Empty
  // when the folder cannot be found (an unmapped drive, a missing folder).
  virtual std::string HostPathOf(std::string_view name) = 0;

  // Opens a text file for reading. nullptr when it cannot be opened, with the
  // system's reason in `reason`.
  virtual std::unique_ptr<TextFile> OpenTextFile(std::string_view name, ShareMode mode,
                                                 std::string& reason) = 0;

  // Compares the contents of the two named files byte for byte (see
  // CompareContents); a name that finds no file gives kCannotCompare.
  virtual ContentComparison CompareFiles(std::string_view nameA, std::string_view nameB,
                                         const ComparisonWatch& watch) = 0;

  // The host folder that the folder part of a DOS path leads to ("D:\GAMES\"
  // or "D:\GAMES"), with every link resolved, so that two spellings of one
  // folder give the same text. Empty when it leads to no folder.
  virtual std::string CanonicalFolder(std::string_view folderText) = 0;

  // The place of the host folder that the folder part of a DOS path leads
  // to, then the places of every folder that holds it, up to the host root:
  // those above a bind mount's source as well as those above its mount
  // point. Empty when it leads to no folder.
  virtual std::vector<FolderPlace> FolderPlaces(std::string_view folderText) = 0;

  // Moves the file at host path `hostCopy` back to the place that the DOS
  // name `name` names, never over an entry that the name finds in any letter
  // case; the folder must exist. kFailed with the system's reason otherwise.
  enum class RestoreOutcome { kRestored, kPlaceTaken, kFailed };
  virtual RestoreOutcome RestoreFile(std::string_view name, const std::string& hostCopy,
                                     std::string& reason) = 0;

  // Opens the kill log for appending, creating it when missing: first the
  // file is cut at the first Ctrl-Z among its last 128 bytes unless a line
  // end follows it (lines another program appended stay), then a
  // deletion an earlier run left pending is completed (FileFailure, naming
  // the note, when that cannot be done). nullptr when it can
  // be neither opened nor created, is read-only or is not a regular file (a
  // link to one will do), or its pending note cannot be written beside it,
  // with the reason in `reason`.
  virtual std::unique_ptr<AppendFile> OpenAppendFile(std::string_view name,
                                                     std::string& reason) = 0;
};

}  // namespace zemp
