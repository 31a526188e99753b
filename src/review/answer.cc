#include "review/answer.h"

#include "dos/stop.h"
#include "dos/text.h"

namespace zemp {
namespace {

// Deletes one file of the pair, the one shown; true when it is gone and
// logged. The line is on disk before the screen reports the deletion, so
// that no deletion the operator has seen reported can be missing from the
// log, whenever the program dies. When the log cannot take it, the deletion
// is reported all the same before the failure ends the run.
bool Kill(const FileRecord& file, const char* killed, const char* unable, int row,
          FileSystem& fileSystem, AppendFile& killLog, Console& console, ReviewTally& tally) {
  console.StopIfSignalled();
  uint16_t code;
  try {
    code = fileSystem.KillFile(file.fullPath, file.identity, killLog);
  } catch (const UnloggedDeletion&) {
    tally.Deleted(file.size);  // the file is gone all the same
    console.PutText(killed, row, 1);
    throw;
  }
  if (code != 0) {
    console.PutText(unable, row, 1);
    tally.NotDeleted();
    if (code == dos_error::kNotAsShown) {
      ++tally.notAsShown;
      console.Note("Not killed: " + file.fullPath + " changed after it was shown");
    }
    return false;
  }
  console.PutText(killed, row, 1);
  tally.Deleted(file.size);
  return true;
}

}  // namespace

void ApplyAnswer(std::string& answer, RecordWindow& window, const Deletability& deletability,
                 FileSystem& fileSystem, AppendFile& killLog, Console& console,
                 std::string& jumpText, ReviewTally& tally) {
  window.aKilled = false;
  window.bKilled = false;
  for (char letter : answer) {
    if (letter == 'A') {
      if (!deletability.aDeletable) continue;
      window.aKilled = Kill(window.previous, "A. killed", "Unable to kill A.", 19, fileSystem,
                            killLog, console, tally);
    } else if (letter == 'B') {
      if (!deletability.bDeletable) continue;
      window.bKilled = Kill(window.current, "B. killed", "Unable to kill B.", 20, fileSystem,
                            killLog, console, tally);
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
}

}  // namespace zemp
