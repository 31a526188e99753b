#include "review/answer.h"

#include "text/dos_path.h"
#include "text/stop.h"
#include "text/text.h"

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

// The kill log as KillFile is given it, telling whether the deletion's
// line was begun: KillFile writes it only once the file is gone, so the
// file is gone whatever ends the line's write (a failure, a stop signal).
class WatchedLog : public AppendFile {
 public:
  explicit WatchedLog(AppendFile& log) : log_(log) {}
  void WriteLine(std::string_view text) override {
    lineBegun = true;
    log_.WriteLine(text);
  }
  void NotePending(const PendingKill& kill) override { log_.NotePending(kill); }
  void ClearPending() override { log_.ClearPending(); }
  bool lineBegun = false;

 private:
  AppendFile& log_;
};

// What a deletion works with: the same for every letter of the answers.
struct Deletion {
  FileSystem& fileSystem;
  AppendFile& killLog;
  Console& console;
  ReviewTally& tally;
  DeletedNames& deleted;
};

// One letter's side of the pair: its file, the other one, and where the
// screen tells the outcome.
struct Side {
  const FileRecord& file;
  const FileRecord& other;
  bool& killed;             // the window's kill flag of `file`
  const bool& otherKilled;  // and of `other`
  const char* killedText;
  const char* unableText;
  int row;
};

// Deletes the file of `side`, the one shown, while the other file still
// stands as shown (unless this answer deleted it); sets the side's kill
// flag once it is gone and logged. The line is on disk before the screen
// reports the deletion, so that no deletion the operator has seen reported
// can be missing from the log, whenever the program dies. When the log
// cannot take it, or a stop signal ends its write, the deletion is reported
// (and the flag set) all the same before the failure or the stop ends the
// run.
void Kill(const Side& side, const Deletion& deletion) {
  const FileRecord& file = side.file;
  const FileRecord& other = side.other;
  Console& console = deletion.console;
  ReviewTally& tally = deletion.tally;
  console.StopIfSignalled();
  if (ShownMissing(other)) {
    console.PutText(side.unableText, side.row, 1);
    tally.NotDeleted();
    ++tally.partnerMissing;
    console.Note("Not killed: " + file.fullPath + ", since " +
                 (other.fullPath.empty() ? std::string("the other file") : other.fullPath) +
                 " is missing");
    return;
  }
  if (const std::string* gone = deletion.deleted.Find(deletion.fileSystem, file.fullPath)) {
    console.PutText(side.unableText, side.row, 1);
    tally.NotDeleted();
    console.Note("Not killed: " + file.fullPath + ", since " + *gone +
                 ", which differs only in letter case, is gone");
    return;
  }
  if (!side.otherKilled && !StillAsShown(other, deletion.fileSystem)) {
    console.PutText(side.unableText, side.row, 1);
    tally.NotDeleted();
    console.Note("Not killed: " + file.fullPath + ", since " + other.fullPath +
                 " is gone or changed after it was shown");
    return;
  }
  uint16_t code;
  WatchedLog killLog(deletion.killLog);
  try {
    code = deletion.fileSystem.KillFile(file.fullPath, file.identity, killLog);
  } catch (...) {
    if (killLog.lineBegun) {
      side.killed = true;
      tally.Deleted(file.size);  // the file is gone all the same
      console.PutText(side.killedText, side.row, 1);
    }
    throw;
  }
  if (code == 0 || code == dos_error::kFileNotFound) {
    deletion.deleted.Add(deletion.fileSystem, file.fullPath);
  }
  if (code != 0) {
    console.PutText(side.unableText, side.row, 1);
    tally.NotDeleted();
    if (code == dos_error::kNotAsShown) {
      ++tally.notAsShown;
      console.Note("Not killed: " + file.fullPath + " changed after it was shown");
    }
    return;
  }
  side.killed = true;
  tally.Deleted(file.size);  // counted first: the deletion is done, whatever the screen does
  console.PutText(side.killedText, side.row, 1);
}

// Whether the answer asks to delete the file of `letter`: the letters count
// up to the first J or Q.
bool Asks(std::string_view answer, char letter) {
  return answer.substr(0, answer.find_first_of("JQ")).find(letter) != std::string_view::npos;
}

}  // namespace

AnswerOutcome OutcomeOf(std::string_view answer, const RecordWindow& window,
                        const Deletability& deletability) {
  AnswerOutcome outcome;
  auto decide = [&](char letter, bool deletable, bool killed, const FileRecord& other,
                    FileOutcome& fileOutcome, bool& otherMissing) {
    if (!Asks(answer, letter) || !deletable) return;
    fileOutcome = killed ? FileOutcome::kKilled : FileOutcome::kUnable;
    otherMissing = !killed && ShownMissing(other);
  };
  decide('A', deletability.aDeletable, window.aKilled, window.current, outcome.a,
         outcome.aOtherMissing);
  decide('B', deletability.bDeletable, window.bKilled, window.previous, outcome.b,
         outcome.bOtherMissing);
  return outcome;
}

AnswerOutcome ApplyAnswer(std::string& answer, RecordWindow& window,
                          const Deletability& deletability, FileSystem& fileSystem,
                          AppendFile& killLog, Console& console, ReviewTally& tally,
                          DeletedNames& deleted) {
  const Deletion deletion{fileSystem, killLog, console, tally, deleted};
  const Side a{window.previous, window.current, window.aKilled, window.bKilled,
               "A. killed",     "Unable to kill A.", 19};
  const Side b{window.current, window.previous, window.bKilled, window.aKilled,
               "B. killed",    "Unable to kill B.", 20};
  std::optional<std::string> jumpText;
  window.aKilled = false;
  window.bKilled = false;
  for (char letter : answer) {
    // A file this answer has deleted stays deleted: a second letter for it
    // is passed over, so that its record never comes back as present.
    if (letter == 'A') {
      if (!deletability.aDeletable || window.aKilled) continue;
      Kill(a, deletion);
    } else if (letter == 'B') {
      if (!deletability.bDeletable || window.bKilled) continue;
      Kill(b, deletion);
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
  AnswerOutcome outcome = OutcomeOf(answer, window, deletability);
  outcome.jumpText = std::move(jumpText);
  answer.clear();
  if (!window.aKilled && !window.bKilled) console.PutText("neither killed", 19, 1);
  return outcome;
}

}  // namespace zemp
