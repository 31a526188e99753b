/*
 * Turns a list of host folders into the texts of the location index and the file index.
 * BuildIndexFiles takes the folders in order: each path is made absolute, given a DOS location by
 * DosLocation, read, and its files packed into integer entries that carry the area number.
 * Location lines are appended as the areas come, while the entries of all areas are gathered first
 * and sorted once at the end. The area number, counted from 1, ties the two texts together, so the
 * order of the given folders must not change on the way. The first error ends the run with a
 * message.
 */
#include "index/index_builder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "index/host_folder.h"
#include "text/dos_path.h"
#include "text/host_path.h"
#include "text/short_name.h"
#include "text/text.h"

namespace zemp {
namespace {

// Splits at "/" and drops empty parts, so "/srv//files/" gives "srv" and "files", and "/" gives
// nothing. The parts are views into `path`, whose characters must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // With no further "/", find gives npos; the minimum turns that into the end of the path, and
    // the next start then lies past the end and stops the loop.
    size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The host folder made of the first `depth` components, from "/" or from a
// drive's root when the first is a drive ("C:").
std::string LeadingFolder(const std::vector<std::string_view>& parts, size_t depth) {
  std::string folder;
  for (size_t i = 0; i < depth; ++i) {
    // A first part such as "C:" is a drive when, with "/" added, it makes a root of three
    // characters. It then goes in without a leading "/".
    if (i == 0 && HostRootLength(std::string(parts[0]) + "/") == 3) {
      folder += parts[0];
    } else {
      folder.push_back('/');
      folder += parts[i];
    }
  }
  if (folder.empty()) return "/";
  // A drive's root keeps its trailing "/": "C:" becomes "C:/", whereas "/srv" stays as it is.
  return IsHostRoot(folder + "/") ? folder + "/" : folder;
}

// The location of the folder made of `parts` on a drive at its first `depth`.
std::string LocationOnDrive(char letter, const std::vector<std::string_view>& parts,
                            size_t depth) {
  // Begins with the three characters of the drive's root, so a folder that is itself the drive's
  // folder (depth equal to the number of parts) gets "D:\" and nothing more.
  std::string location{letter, ':', '\\'};
  for (size_t i = depth; i < parts.size(); ++i) {
    location += parts[i];
    location.push_back('\\');
  }
  UpperCase(location);
  return location;
}

// A drive letter that nothing is mapped to, for a suggestion; D: first.
char FreeLetter(const DriveMap& drives) {
  // C is not among the letters tried, so a suggestion does not take over the drive that stands at
  // "/" by default. A and B come last.
  for (char letter : std::string_view("DEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (drives.Folder(letter) == nullptr) return letter;
  }
  return 'D';
}

// "--drive X=DIR" for the highest folder, at least `fromDepth` components
// down, through which the location of `parts` fits; a mapping high up the
// tree serves the neighbouring areas as well.
std::string SuggestedMapping(const DriveMap& drives, const std::vector<std::string_view>& parts,
                             size_t fromDepth) {
  char letter = FreeLetter(drives);
  size_t depth = fromDepth;
  // Each step down takes one component out of the location. For /library, 50 letters and 20
  // letters the lengths are 83, 75 and then 24, so depth 2 is chosen. The loop ends at the latest
  // with all parts in the mapping, where only "X:\" is left.
  while (depth < parts.size() &&
         LocationOnDrive(letter, parts, depth).size() > index_format::kMaxLocation) {
    ++depth;
  }
  return std::string("--drive ") + letter + "=" + LeadingFolder(parts, depth);
}

// The character of `part` that a location cannot hold, or 0.
char UnfitCharacter(std::string_view part) {
  for (char c : part) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and would pass
    // for control characters.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == '\\' || c == '?' || c == '*') return c;
  }
  return 0;
}

// Control characters are shown by their code, as 0x0D for a carriage return, so that a message
// holds only printable text for them.
std::string CharacterText(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte == 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return std::string("the control character ") + hex;
  }
  return std::string("the character \"") + c + "\"";
}

// One file index line in compact form: the upper-case name filled with
// blanks, its bytes packed most significant first, then the area, so that
// the order of the integers is the order of the lines.
struct IndexEntry {
  uint64_t high;  // name bytes 1 to 8
  uint64_t low;   // name bytes 9 to 12, then the area in the low 16 bits
  // Compares the members in the order they are declared: `high` must stay before `low`, or entries
  // would sort by the end of the name first.
  auto operator<=>(const IndexEntry&) const = default;

  bool SameName(const IndexEntry& other) const {
    // Shifting out the low 16 bits leaves the area out of the comparison.
    return high == other.high && (low >> 16) == (other.low >> 16);
  }

  // Unpacks what MakeEntry packed: eight bytes of `high`, then the four in bits 47 to 16 of `low`.
  // The area follows in decimal without leading zeros, so lines differ in length while the name
  // columns do not.
  void AppendLine(std::string& text) const {
    for (int shift = 56; shift >= 0; shift -= 8) text.push_back(static_cast<char>(high >> shift));
    for (int shift = 40; shift >= 16; shift -= 8) text.push_back(static_cast<char>(low >> shift));
    char digits[8];
    char* end = std::to_chars(digits, digits + sizeof digits, low & 0xFFFF).ptr;
    text.append(digits, end);
    text += index_format::kLineEnd;
  }
};

// Bytes 0 to 7 go to packed[0] and 8 to 11 to packed[1], each shifted in from the right so that
// the first one ends up highest. "A.TXT" in area 2 gives "A.TXT" and three blanks in `high`, and
// 0x202020200002 in `low`. Anything after the twelfth character would be cut off without a sign;
// callers pass names that DosNameFault has accepted.
IndexEntry MakeEntry(std::string_view name, uint16_t area) {
  uint64_t packed[2] = {0, 0};
  for (size_t i = 0; i < index_format::kNameColumns; ++i) {
    char c = i < name.size() ? name[i] : kBlank;
    c = Upper(c);
    packed[i / 8] = packed[i / 8] << 8 | static_cast<unsigned char>(c);
  }
  return {packed[0], packed[1] << 16 | area};
}

// Has no default case, so a compiler can warn when a new kind lacks its text; the last return
// serves values outside the enumeration.
const char* WhyPassedOver(PassedOverEntry::Kind kind) {
  switch (kind) {
    case PassedOverEntry::kHidden:
      return "hidden (the name begins with \".\")";
    case PassedOverEntry::kFolder:
      return "a folder (only the files directly in an area are indexed)";
    case PassedOverEntry::kFifo:
      return "a FIFO, not a regular file";
    case PassedOverEntry::kSocket:
      return "a socket, not a regular file";
    case PassedOverEntry::kDevice:
      return "a device, not a regular file";
    case PassedOverEntry::kDanglingLink:
      return "a symbolic link that leads nowhere";
  }
  return "not a regular file";
}

// Adds the files of one area folder to `entries`, and every entry it passes
// over to `passedOver`.
void AddAreaFiles(const std::string& folder, uint16_t area, const ListedFiles& listing,
                  std::vector<IndexEntry>& entries, std::vector<PassedOverFile>& passedOver) {
  struct Candidate {
    IndexEntry entry;
    bool inUpperCase;
    // Points into listing.files, which stays unchanged while the candidates are in use. The
    // original spelling is needed to choose among equals and for messages.
    const std::string* name;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(listing.files.size());
  // Marks where this area's part of the shared list begins. Only that part is sorted at the end,
  // which keeps the areas themselves in order.
  size_t firstPassedOver = passedOver.size();
  for (const PassedOverEntry& entry : listing.passedOver) {
    passedOver.push_back({JoinHostPath(folder, entry.name), WhyPassedOver(entry.kind)});
  }
  for (const std::string& name : listing.files) {
    // Refused names never become entries, so the packing below meets only names that fit the 12
    // columns.
    if (std::string fault = DosNameFault(name); !fault.empty()) {
      passedOver.push_back({JoinHostPath(folder, name), "not a DOS 8.3 name: " + fault});
      continue;
    }
    bool inUpperCase = std::none_of(name.begin(), name.end(),
                                    [](char c) { return c >= 'a' && c <= 'z'; });
    candidates.push_back({MakeEntry(name, area), inUpperCase, &name});
  }
  // Names equal in upper case come together, the one a lookup finds first.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // All candidates carry the same area, so this compares the upper-case names alone. Among
    // equals the name without lower-case letters goes first, then byte order decides: FOO.ZIP,
    // Foo.zip, foo.zip.
    if (a.entry != b.entry) return a.entry < b.entry;
    if (a.inUpperCase != b.inUpperCase) return a.inUpperCase;
    return *a.name < *b.name;
  });
  const Candidate* kept = nullptr;
  for (const Candidate& candidate : candidates) {
    // Comparing with the last kept name is enough because the sort has put equal names side by
    // side. `kept` points into `candidates`, which no longer grows at this stage.
    if (kept != nullptr && kept->entry.SameName(candidate.entry)) {
      passedOver.push_back({JoinHostPath(folder, *candidate.name),
                            "the same name in upper case as " + *kept->name});
      continue;
    }
    kept = &candidate;
    entries.push_back(candidate.entry);
  }
  std::sort(passedOver.begin() + static_cast<ptrdiff_t>(firstPassedOver), passedOver.end(),
            [](const PassedOverFile& a, const PassedOverFile& b) { return a.path < b.path; });
}

// What a location holds that DOS would not take: the first folder name in it
// that is not a DOS name, and the rule it breaks; empty when there is none.
std::string FolderNameNote(std::string_view location) {
  // The location ends with "\", so find succeeds for each name; a bare "D:\" is just three
  // characters long and skips the loop.
  size_t start = 3;  // after "X:\"
  while (start < location.size()) {
    size_t end = location.find('\\', start);
    std::string_view name = location.substr(start, end - start);
    if (std::string fault = DosNameFault(name); !fault.empty()) {
      return "the folder name " + std::string(name) + " in its location " +
             std::string(location) + " is not a DOS name (" + fault +
             "); zemp finds it all the same";
    }
    start = end + 1;
  }
  return "";
}

// Sorts the caller's entries in place, which mixes the areas: the same name from areas 1, 2 and 12
// ends up on neighbouring lines, in numeric order of area.
std::string FileIndexText(std::vector<IndexEntry>& entries) {
  std::sort(entries.begin(), entries.end());
  std::string text;
  // Five more per line are room for an area of up to three digits and the two-byte line end.
  text.reserve(entries.size() * (index_format::kNameColumns + 5));
  for (const IndexEntry& entry : entries) entry.AppendLine(text);
  return text;
}

}  // namespace

// Picks a root first, then collects components, with those of the working folder in front only for
// a relative path. Against /srv/lib, "../other//a/" starts from "srv" and "lib", loses "lib" to
// the "..", and ends as /srv/other/a. Since the root is kept apart from the components, ".."
// cannot remove it.
std::string NormalisedHostPath(std::string_view workingFolder, std::string_view path) {
  // The path's own root, else the working folder's; a path from "/" alone
  // lies on the working folder's drive, where there are drives.
  const size_t pathRoot = HostRootLength(path), workingRoot = HostRootLength(workingFolder);
  std::string folder(pathRoot > 0 ? path.substr(0, pathRoot) : workingFolder.substr(0, workingRoot));
  // A path such as "/abs" has a root of one character; with a working folder on C: it becomes
  // "C:/abs".
  if (pathRoot == 1 && workingRoot == 3) folder = workingFolder.substr(0, 3);
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  std::vector<std::string_view> parts;
  if (pathRoot == 0) TakeComponents(workingFolder.substr(workingRoot), "/", parts);
  TakeComponents(path.substr(pathRoot), "/", parts);
  for (size_t i = 0; i < parts.size(); ++i) {
    // Separators go only between parts, so the result has no trailing "/" unless it is a bare
    // root.
    if (i > 0) folder.push_back('/');
    folder += parts[i];
  }
  return folder;
}

// Works in two steps: choose the drive with the most matching components, then check and write out
// what lies below it. `location` is set only on success and `error` only on failure.
bool DosLocation(const DriveMap& drives, std::string_view workingFolder,
                 std::string_view folder, std::string& location, std::string& error) {
  std::vector<std::string_view> parts = Components(folder);
  char letter = 0;
  size_t depth = 0;
  for (char candidate = 'A'; candidate <= 'Z'; ++candidate) {
    const std::string* driveFolder = drives.Folder(candidate);
    if (driveFolder == nullptr) continue;
    std::string normalised = NormalisedHostPath(workingFolder, *driveFolder);
    std::vector<std::string_view> driveParts = Components(normalised);
    // The first test also guards std::equal, which would read past the end of `parts` if the
    // drive's folder were deeper. A later drive must be strictly deeper to win, so of two drives
    // at the same folder the lower letter stays. The letter is tested because a match at "/" has
    // depth 0 too.
    if (driveParts.size() > parts.size() || (letter != 0 && driveParts.size() <= depth)) continue;
    // Compares whole components, so a drive at /srv/file does not hold /srv/files/games.
    if (!std::equal(driveParts.begin(), driveParts.end(), parts.begin())) continue;
    letter = candidate;
    depth = driveParts.size();
  }
  std::string named = "Area folder " + std::string(folder);
  if (letter == 0) {
    error = named + " is on no drive; map a drive to a folder that holds it, for example " +
            SuggestedMapping(drives, parts, 0);
    return false;
  }
  // Components covered by the drive's folder do not appear in the location and are not checked:
  // with D: at /we?rd, /we?rd/games is accepted.
  for (size_t i = depth; i < parts.size(); ++i) {
    if (char c = UnfitCharacter(parts[i])) {
      error = named + ": a DOS location cannot hold " + CharacterText(c);
      return false;
    }
  }
  std::string result = LocationOnDrive(letter, parts, depth);
  if (result.size() > index_format::kMaxLocation) {
    // The suggestion starts one component below the present drive's folder, as a mapping at the
    // same depth would give a location just as long. There is such a component, since a location
    // without one has only three characters.
    error = named + ": its location " + result + " is " + std::to_string(result.size()) +
            " characters long, more than " + std::to_string(index_format::kMaxLocation) +
            "; map a drive nearer to it, for example " +
            SuggestedMapping(drives, parts, depth + 1);
    return false;
  }
  location = std::move(result);
  return true;
}

std::string DosNameFault(std::string_view name) {
  char character = 0;
  // A long name without a dot has no "before the dot" to speak of, so the message for kLongName
  // depends on this.
  bool dotted = name.find('.') != std::string_view::npos;
  switch (FaultOfShortName(name, character)) {
    case ShortNameFault::kNone: return "";
    case ShortNameFault::kEmpty: return "it is empty";
    case ShortNameFault::kCharacter:
      return character == ' ' ? "it holds a blank" : "it holds " + CharacterText(character);
    case ShortNameFault::kTwoDots: return "it holds more than one dot";
    case ShortNameFault::kNoName: return "nothing stands before its dot";
    case ShortNameFault::kLongName:
      return dotted ? "more than 8 characters before the dot" : "more than 8 characters";
    case ShortNameFault::kNoExtension: return "nothing stands after its dot";
    case ShortNameFault::kLongExtension: return "more than 3 characters after the dot";
  }
  return "";
}

std::string TooManyAreasMessage(size_t count) {
  return std::to_string(count) + " area folders given; the location index holds at most " +
         std::to_string(kMaxAreas);
}

// Each folder goes through its checks in a fixed order: location, equal location, reading, same
// folder. After a failure `files` may hold the results of the areas before it, so it is of use
// only when true is returned. An empty `progress` is allowed.
bool BuildIndexFiles(Host& host, const DriveMap& drives, std::string_view workingFolder,
                     const std::vector<std::string>& areaFolders, const IndexProgress& progress,
                     IndexFiles& files, std::string& error) {
  // Comes before any folder is read. The limit also keeps every area number within the 16 bits it
  // has in an IndexEntry.
  if (areaFolders.size() > kMaxAreas) {
    error = TooManyAreasMessage(areaFolders.size());
    return false;
  }
  files = IndexFiles();
  std::vector<std::string> folders;
  std::map<std::string, size_t> areaOfLocation;
  std::map<std::pair<uint64_t, uint64_t>, size_t> areaOfFolder;
  std::vector<IndexEntry> entries;
  ListedFiles listing;
  size_t filesRead = 0;
  for (const std::string& given : areaFolders) {
    // Areas count from 1, so the folder of area n is folders[n - 1], which the messages below rely
    // on.
    size_t area = folders.size() + 1;
    folders.push_back(NormalisedHostPath(workingFolder, given));
    const std::string& folder = folders.back();
    std::string location;
    if (!DosLocation(drives, workingFolder, folder, location, error)) return false;
    // emplace leaves an existing element alone and returns it, so on a clash `second` still names
    // the earlier area.
    auto [sameLocation, newLocation] = areaOfLocation.emplace(location, area);
    if (!newLocation) {
      error = "Areas " + std::to_string(sameLocation->second) + " and " + std::to_string(area) +
              " have the same location " + location + ": " + folders[sameLocation->second - 1] +
              " and " + folder;
      return false;
    }
    std::string reason;
    if (!ListFolderFiles(host, folder, listing, reason)) {
      error = "Cannot read area folder " + folder + ": " + reason;
      return false;
    }
    // Device and inode find what the locations cannot: one folder reached by two paths, say
    // through a link, whose locations differ.
    auto [sameFolder, newFolder] =
        areaOfFolder.emplace(std::make_pair(listing.place.device, listing.place.inode), area);
    if (!newFolder) {
      error = "Areas " + std::to_string(sameFolder->second) + " and " + std::to_string(area) +
              " are the same folder: " + folders[sameFolder->second - 1] + " and " + folder;
      return false;
    }
    AddAreaFiles(folder, static_cast<uint16_t>(area), listing, entries, files.passedOver);
    if (std::string note = FolderNameNote(location); !note.empty()) {
      files.notes.push_back("Area folder " + folder + ": " + note);
    }
    files.locationIndex += location;
    files.locationIndex += index_format::kLineEnd;
    // Counts the regular files found, including those that AddAreaFiles passes over, so progress
    // may report more files than filesWritten in the end.
    filesRead += listing.files.size();
    if (progress) progress(area, filesRead);
  }
  files.areas = folders.size();
  files.filesWritten = entries.size();
  // Has to wait until every area is read, because the file index is sorted across areas.
  files.fileIndex = FileIndexText(entries);
  return true;
}

}  // namespace zemp
