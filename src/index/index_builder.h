// Building the two index files that zemp reads (see index_format.h), from
// a list of area folders on the host:
// - the location index: line n is the DOS location of area n, such as
//   "C:\FILES\GAMES\";
// - the file index: one line per file, its name in upper case filled with
//   blanks to its 12 columns, then its area number; sorted by name, then by
//   area, so that equal names and neighbouring versions stand together.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/drive_map.h"
#include "index/index_format.h"
#include "platform/host.h"

namespace zemp {

inline constexpr size_t kMaxAreas = index_format::kMostAreas;

// `path` made absolute against `workingFolder` (an absolute path), with "."
// and ".." taken by name and repeated and trailing "/" dropped. ".." never
// climbs above "/".
std::string NormalisedHostPath(std::string_view workingFolder, std::string_view path);

// The DOS location of `folder`, an absolute, normalised host path: the drive
// whose host folder is the longest leading part of it, whole components only
// (drive C: stands at "/" unless mapped elsewhere; relative drive folders are
// taken against `workingFolder`), then each further component followed by
// "\", all in upper case. With D: at /srv, /srv/files/games is
// "D:\FILES\GAMES\". Returns false with a message that names the folder when
// no drive holds it, when a component holds a character that a location
// cannot ("\", "?", "*" or a control character), or when the location would
// be longer than 63 characters; the last message suggests a --drive mapping
// that makes it fit.
bool DosLocation(const DriveMap& drives, std::string_view workingFolder,
                 std::string_view folder, std::string& location, std::string& error);

// The rule of DOS file names (8.3 names, see FaultOfShortName) that `name`
// breaks, in words ("it holds a blank", "more than 8 characters before the
// dot"); empty when it is one.
std::string DosNameFault(std::string_view name);

// A host entry that is not in the file index, and why.
struct PassedOverFile {
  std::string path;
  std::string why;
};

struct IndexFiles {
  std::string locationIndex;  // the bytes of LIDX.DEF
  std::string fileIndex;      // the bytes of FIDX.DEF
  size_t areas = 0;
  size_t filesWritten = 0;  // lines in fileIndex
  // Every entry of an area folder left out of the file index: names that
  // are not DOS names, hidden entries, subfolders, FIFOs, sockets, devices
  // and links that lead nowhere. In area order, by path within an area.
  std::vector<PassedOverFile> passedOver;
  // Area folders whose location holds a folder name that DOS would not
  // take; zemp finds them all the same, so they are indexed. In area order.
  std::vector<std::string> notes;
};

// Told after each area folder is read: how many folders and files so far.
using IndexProgress = std::function<void(size_t foldersRead, size_t filesRead)>;

// Reads area folder n (the n-th of `areaFolders`, host paths on `host`,
// relative ones taken against `workingFolder`) and makes both index files. The file index
// holds every regular, visible file directly in each folder whose name is a
// DOS file name; every other entry, and a name that in upper case equals
// another one in the same folder, is passed over. Of such equals, the one that a
// lookup of the upper-case name finds is kept: the one already in upper
// case, else the first in byte order.
// Returns false with a message when there are more than 999 folders, a
// folder's location is refused (see DosLocation), two areas name the same
// folder or the same location, or a folder cannot be read.
bool BuildIndexFiles(Host& host, const DriveMap& drives, std::string_view workingFolder,
                     const std::vector<std::string>& areaFolders, const IndexProgress& progress,
                     IndexFiles& files, std::string& error);

// The message that refuses `count` area folders, more than 999.
std::string TooManyAreasMessage(size_t count);

}  // namespace zemp
