#include "review/answer.h"

#include "dos/dos_path.h"
#include "dos/stop.h"
#include "dos/text.h"

namespace zemp {

bool ShownMissing(const FileRecord& record) {
  return !record.readAhead && record.identity == FileIdentity();
}

std::string DeletedNames::KeyOf(FileSystem& fileSystem, const std::string& fullPath) {
  DosPath path = SplitDosPath(fullPath);
  // A bare name lies in the working folder.
  std::string folder = fileSystem.CanonicalFolder(path.folder.empty() ? "." : path.folder);
  if (folder.empty()) return UpperCased(fullPath);
  return folder.append(1, '\0').append(UpperCased(path.last));
}

void DeletedNames::Add(FileSystem& fileSystem, const std::string& fullPath) {
  paths_.emplace(KeyOf(fileSystem, fullPath), fullPath);
}

const std::string* DeletedNames::Find(FileSystem& fileSystem, const std::string& fullPath) const {
  auto found = paths_.find(KeyOf(fileSystem, fullPath));
  return found == paths_.end() ? nullptr : &found->second;
}

namespace {

// True when the other file of the pair, found when it was shown, is still
// as it was shown: deleting one file of a pair is safe only while the other
// one stands.
bool StillAsShown(const FileRecord& file, FileSystem& fileSystem) {
  FindBuffer buffer;
  FileIdentity now =
      fileSystem.FindFirst(buffer, file.fullPath, 0) == 0 ? buffer.identity : FileIdentity();
  return now == file.identity;
}

// Deletes one file of the pair, the one shown, while `other`, the other
// file, still stands as shown (unless this answer deleted it: `otherKilled`);
// true when it is gone and logged. The line is on disk before the screen
// reports the deletion, so that no deletion the operator has seen reported
// can be missing from the log, whenever the program dies. When the log
// cannot take it, the deletion is reported all the same before the failure
// ends the run.
bool Kill(const FileRecord& file, const FileRecord& other, bool otherKilled, const char* killed,
          const char* unable, int row, FileSystem& fileSystem, AppendFile& killLog,
          Console& console, ReviewTally& tally, DeletedNames& deleted) {
  console.StopIfSignalled();
  if (ShownMissing(other)) {
    console.PutText(unable, row, 1);
    tally.NotDeleted();
    ++tally.partnerMissing;
    console.Note("Not killed: " + file.fullPath + ", since " +
                 (other.fullPath.empty() ? std::string("the other file") : other.fullPath) +
                 " is missing");
    return false;
  }
  if (const std::string* gone = deleted.Find(fileSystem, file.fullPath)) {
    console.PutText(unable, row, 1);
    tally.NotDeleted();
    console.Note("Not killed: " + file.fullPath + ", since " + *gone +
                 ", which differs only in letter case, is gone");
    return false;
  }
  if (!otherKilled && !StillAsShown(other, fileSystem)) {
    console.PutText(unable, row, 1);
    tally.NotDeleted();
    console.Note("Not killed: " + file.fullPath + ", since " + other.fullPath +
                 " is gone or changed after it was shown");
    return false;
  }
  uint16_t code;
  try {
    code = fileSystem.KillFile(file.fullPath, file.identity, killLog);
  } catch (const UnloggedDeletion&) {
    tally.Deleted(file.size);  // the file is gone all the same
    console.PutText(killed, row, 1);
    throw;
  }
  if (code == 0 || code == dos_error::kFileNotFound) deleted.Add(fileSystem, file.fullPath);
  if (code != 0) {
    console.PutText(unable, row, 1);
    tally.NotDeleted();
    if (code == dos_error::kNotAsShown) {
      ++tally.notAsShown;
      console.Note("Not killed: " + file.fullPath + " changed after it was shown");
    }
    return false;
  }
  tally.Deleted(file.size);  // counted first: the deletion is done, whatever the screen does
  console.PutText(killed, row, 1);
  return true;
}

}  // namespace

std::string ApplyAnswer(std::string& answer, RecordWindow& window,
                        const Deletability& deletability, FileSystem& fileSystem,
                        AppendFile& killLog, Console& console, ReviewTally& tally,
                        DeletedNames& deleted) {
  std::string jumpText;
  window.aKilled = false;
  window.bKilled = false;
  for (char letter : answer) {
    // A file this answer has deleted stays deleted: a second letter for it
    // is passed over, so that its record never comes back as present.
    if (letter == 'A') {
      if (!deletability.aDeletable || window.aKilled) continue;
      window.aKilled = Kill(window.previous, window.current, window.bKilled, "A. killed",
                            "Unable to kill A.", 19, fileSystem, killLog, console, tally, deleted);
    } else if (letter == 'B') {
      if (!deletability.bDeletable || window.bKilled) continue;
      window.bKilled = Kill(window.current, window.previous, window.aKilled, "B. killed",
                            "Unable to kill B.", 20, fileSystem, killLog, console, tally, deleted);
    } else if (letter == 'J') {
      console.PlaceCursor(18, 1);
      console.PutText(std::string(79, ' '), 18, 1);
      console.PlaceCursor(18, 1);
      jumpText = UpperCased(console.AskLine(kJumpQuestion));
      break;
    } else if (letter == 'Q') {
      console.PlaceCursor(21, 1);
      throw ProgramStop{0};
    }
  }
  answer.clear();
  if (!window.aKilled && !window.bKilled) console.PutText("neither killed", 19, 1);
  return jumpText;
}

}  // namespace zemp
