// Carrying out the operator's answer: deletion, the kill log, the jump and
// the quit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "detect/match_rules.h"
#include "detect/record_window.h"
#include "dos/file_system.h"
#include "review/review_tally.h"

namespace zemp {

inline constexpr std::string_view kJumpQuestion = "Jump to what substring ";

// True when the file of `record` was not found when its pair was shown (the
// last line's missing file, the empty record): its partner may be the only
// copy, and is never deleted.
bool ShownMissing(const FileRecord& record);

// The files an answer of this run deleted or found gone, by the name DOS
// knows them under: their real folder and their name in upper case. A file
// whose name differs from one of them only in letter case is one of them to
// DOS, and is never deleted.
class DeletedNames {
 public:
  // Notes the file of `fullPath`, as it was found when it went.
  void Add(FileSystem& fileSystem, const std::string& fullPath);
  // The full path noted under the name `fullPath` has to DOS; nullptr when
  // none is.
  const std::string* Find(FileSystem& fileSystem, const std::string& fullPath) const;

 private:
  static std::string KeyOf(FileSystem& fileSystem, const std::string& fullPath);
  std::map<std::string, std::string> paths_;  // by KeyOf
};

// What became of one file of a pair.
enum class FileOutcome {
  kKept,    // not asked for
  kKilled,  // deleted, or moved aside, and logged
  kUnable,  // asked for, but it could not be deleted
};

// What an answer made of the pair.
struct AnswerOutcome {
  FileOutcome a = FileOutcome::kKept;
  FileOutcome b = FileOutcome::kKept;
  // Asked for, but refused since the other file of the pair was missing.
  bool aOtherMissing = false;
  bool bOtherMissing = false;
  // The text J asked for, upper-cased; none without a J.
  std::optional<std::string> jumpText;
};

// The outcome of `answer` (as typed) once it has been carried out as far as
// the kill flags of `window` tell: a file asked for (by a letter before the
// first J or Q) and deletable is killed when its flag says so, else it
// could not be deleted. ApplyAnswer returns it; a caller whose answer was
// ended by a throw has the same from this.
AnswerOutcome OutcomeOf(std::string_view answer, const RecordWindow& window,
                        const Deletability& deletability);

// Carries out `answer` letter by letter in the order typed: A deletes
// previous's file, B current's (each letter one attempt, logged to
// `killLog` only once the deletion succeeded; a letter for a file this
// answer has deleted already is passed over). A file is deleted only while
// it is still the one shown and the other file of the pair was found and
// still stands as shown (unless this answer deleted it), and never when
// its name is, to DOS, one of `deleted`; otherwise the attempt fails and
// the reason goes to the console's notes. Each file deleted or found gone
// is added to `deleted`. J asks for a jump text and ends
// the answer, Q places the cursor at row 21 and throws ProgramStop; every
// other character is passed over. Sets aKilled and bKilled, true once a
// file was deleted (also when the kill log then fails: the file is gone),
// reports each outcome on rows 19 and 20, and writes "neither killed" when
// no file counts as deleted. Every attempt is counted in `tally`, as
// deleted (with the size shown) or not done. Empties `answer`. Returns what
// became of each file and the jump text. Throws what the console and the
// kill log throw.
AnswerOutcome ApplyAnswer(std::string& answer, RecordWindow& window,
                          const Deletability& deletability, FileSystem& fileSystem,
                          AppendFile& killLog, Console& console, ReviewTally& tally,
                          DeletedNames& deleted);

}  // namespace zemp
