// Which neighbouring records are put before the operator, and which of
// their files may be deleted.
#pragma once

#include <string>
#include <string_view>

#include "detect/protected_folders.h"
#include "detect/record_window.h"

namespace zemp {

enum class PairKind { kProbableDuplicate, kPossibleOlderVersion };

// Whether file A (previous) and file B (current) of the pair under review may
// be deleted. Decided by the match rules for each pair they show.
struct Deletability {
  bool aDeletable = false;
  bool bDeletable = false;
  // A and B are one file on disk: neither may be deleted, since that would
  // delete the only copy.
  bool sameFile = false;
};

// What the match rules hand an accepted pair to.
class PairReviewer {
 public:
  virtual ~PairReviewer() = default;
  // Puts previous (A) and current (B) of `window` before the operator, of
  // whom only the files that `deletability` allows may be deleted; sets the
  // window's kill flags. Returns the jump text the operator asked for, else
  // empty.
  virtual std::string ReviewPair(PairKind kind, RecordWindow& window,
                                 const Deletability& deletability) = 0;
  // Told of a pair that the rules accept but do not show, since both of its
  // files are protected.
  virtual void HoldBack(PairKind kind) = 0;
};

inline constexpr std::string_view kArchiveList = ",ZIP,ARC,PAK,ARJ,LZH,";

// A file may be deleted when neither the first character of its full path
// (its drive letter) nor any of the drives the path really lies on is one
// of noDeleteDrives. Letters are compared without regard to case. An empty
// full path is protected by any non-empty noDeleteDrives.
bool IsDeletable(const FileRecord& file, std::string_view noDeleteDrives);

// The first half of the pairing rule: true when A and B, as far as their
// names tell, may be put to the operator (one name, or one base name longer
// than one character). The scan asks it before it looks at the two files
// again, since their sizes and dates may have changed since the index was
// made; CompareWithPrevious starts from it, so that it reviews no other
// pair, whatever the sizes and dates.
bool MayPair(const RecordWindow& window);

// Whether ",EXT," occurs in the archive list: ZIP, ARC, PAK, ARJ, LZH, in
// upper case only.
bool IsArchiveExtension(std::string_view extension);

// A file is also protected, as by its drive, when it lies in one of
// `protectedFolders` (none by default).
const ProtectedFolders& NoProtectedFolders();

// For A and B of equal name and size: shows the pair unless both are
// protected, and then tells the reviewer that it is held back. When A and B are one file on disk, neither is deletable.
std::string CheckProbableDuplicate(
    RecordWindow& window, std::string_view noDeleteDrives, PairReviewer& reviewer,
    const ProtectedFolders& protectedFolders = NoProtectedFolders());

// For A and B of equal base name: shows the pair unless either is a GIF, the
// extensions differ and one is not an archive, the dates are equal, or both
// are protected (a pair the reviewer is told is held back).
std::string CheckOlderVersion(RecordWindow& window, std::string_view noDeleteDrives,
                              PairReviewer& reviewer,
                              const ProtectedFolders& protectedFolders = NoProtectedFolders());

// Compares B with A as the scan does after every read, by the rule that
// MayPair begins: a pair that MayPair accepts goes, with equal names and
// sizes, to CheckProbableDuplicate; otherwise, with equal base names longer
// than one character, to CheckOlderVersion. Each gives what the review of
// the pair gives (the jump text the operator asked for), else empty, and
// throws what it throws.
std::string CompareWithPrevious(RecordWindow& window, std::string_view noDeleteDrives,
                                PairReviewer& reviewer,
                                const ProtectedFolders& protectedFolders = NoProtectedFolders());

}  // namespace zemp
