/*
 * Keeps a table of 26 optional host folders, indexed by drive letter in either case. The
 * constructor fills in defaults, Map and MapOnce replace them, and Folder reads them back. Only
 * MapOnce sets given_, so replacing a default is no conflict.
 */
#include "folders/drive_map.h"

#include "text/host_path.h"

namespace zemp {
namespace {
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

}  // namespace

DriveMap::DriveMap(HostRoots roots) {
  if (roots == HostRoots::kOneRoot) {
    folders_['C' - 'A'] = "/";
    return;
  }
  for (int index = 0; index < 26; ++index) {
    folders_[index] = std::string(1, static_cast<char>('A' + index)) + ":/";
  }
}

void DriveMap::Map(char letter, std::string hostFolder) {
  int index = DriveIndex(letter);
  if (index >= 0) folders_[index] = std::move(hostFolder);
}

bool DriveMap::MapOnce(char letter, std::string hostFolder, std::string& error) {
  int index = DriveIndex(letter);
  // A character that is no letter changes nothing and is not reported as an error.
  if (index < 0) return true;
  // given_ is set only together with a folder, so the dereference has a value.
  if (given_[index] &&
      WithoutFinalSlashes(*folders_[index]) != WithoutFinalSlashes(hostFolder)) {
    error = std::string("drive ") + static_cast<char>('A' + index) + ": is mapped twice, to " +
            *folders_[index] + " and to " + hostFolder;
    return false;
  }
  given_[index] = true;
  folders_[index] = std::move(hostFolder);
  return true;
}

const std::string* DriveMap::Folder(char letter) const {
  int index = DriveIndex(letter);
  if (index < 0 || !folders_[index]) return nullptr;
  return &*folders_[index];
}

bool DriveMap::Given(char letter) const {
  int index = DriveIndex(letter);
  return index >= 0 && given_[index];
}

std::optional<std::pair<char, std::string>> DriveMap::ParseMapping(std::string_view text) {
  if (text.size() < 3 || DriveIndex(text[0]) < 0 || text[1] != '=') return std::nullopt;
  // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); DriveIndex has already let only letters
  // through.
  char letter = static_cast<char>(text[0] & ~0x20);
  return std::make_pair(letter, std::string(text.substr(2)));
}

}  // namespace zemp
