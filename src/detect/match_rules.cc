#include "detect/match_rules.h"

#include <optional>
#include <string>

#include "text/text.h"

namespace zemp {
namespace {

// Sets the deletability of A and B; false when both are protected, and the
// pair is not to be shown. Two records of one file on disk (the same index
// line twice, two locations that reach one folder, a link to the other) are
// still shown, so that the overlap is seen, but neither may go.
bool DecideDeletability(const RecordWindow& window, std::string_view noDeleteDrives,
                        const ProtectedFolders& protectedFolders, Deletability& deletability) {
  deletability.aDeletable = IsDeletable(window.previous, noDeleteDrives) &&
                            !protectedFolders.Protects(window.previous.fullPath);
  deletability.bDeletable = IsDeletable(window.current, noDeleteDrives) &&
                            !protectedFolders.Protects(window.current.fullPath);
  deletability.sameFile = false;
  if (!deletability.aDeletable && !deletability.bDeletable) return false;
  if (SameFile(window.previous.identity, window.current.identity)) {
    deletability = {false, false, true};
  }
  return true;
}

// Base names of one character ("A.ZIP", "B.ARJ") tell too little for two
// files to be versions of one.
bool SameVersionName(const FileRecord& a, const FileRecord& b) {
  return a.baseName == b.baseName && b.baseName.size() > 1;
}

// The pairing rule whole: the names say whether A and B may pair at all
// (MayPair), and then the sizes which kind of pair they are. None when they
// are no pair.
std::optional<PairKind> PairKindOf(const RecordWindow& window) {
  if (!MayPair(window)) return std::nullopt;
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  if (a.name == b.name && a.size == b.size) return PairKind::kProbableDuplicate;
  if (SameVersionName(a, b)) return PairKind::kPossibleOlderVersion;
  return std::nullopt;
}

}  // namespace

const ProtectedFolders& NoProtectedFolders() {
  static const ProtectedFolders none;
  return none;
}

bool IsDeletable(const FileRecord& file, std::string_view noDeleteDrives) {
  // "c:\" and "C:\" name the same drive, so the drive letter is upper-cased
  // before the search; the protected letters are upper case already.
  if (FindText(noDeleteDrives, UpperCased(std::string_view(file.fullPath).substr(0, 1))) != 0) {
    return false;
  }
  // "\LIB\X.ZIP" lies on C:, and a bare name on the working folder's drive.
  for (char drive : file.drives) {
    if (noDeleteDrives.find(drive) != std::string_view::npos) return false;
  }
  return true;
}

bool IsArchiveExtension(std::string_view extension) {
  std::string needle = "," + std::string(extension) + ",";
  return FindText(kArchiveList, needle) != 0;
}

std::string CheckProbableDuplicate(RecordWindow& window, std::string_view noDeleteDrives,
                                   PairReviewer& reviewer,
                                   const ProtectedFolders& protectedFolders) {
  Deletability deletability;
  if (!DecideDeletability(window, noDeleteDrives, protectedFolders, deletability)) {
    reviewer.HoldBack(PairKind::kProbableDuplicate);
    return {};
  }
  return reviewer.ReviewPair(PairKind::kProbableDuplicate, window, deletability);
}

std::string CheckOlderVersion(RecordWindow& window, std::string_view noDeleteDrives,
                              PairReviewer& reviewer, const ProtectedFolders& protectedFolders) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  if (b.extension == "GIF" || a.extension == "GIF") return {};
  if (a.extension != b.extension &&
      (!IsArchiveExtension(b.extension) || !IsArchiveExtension(a.extension))) {
    return {};
  }
  if (a.date == b.date) return {};
  Deletability deletability;
  if (!DecideDeletability(window, noDeleteDrives, protectedFolders, deletability)) {
    reviewer.HoldBack(PairKind::kPossibleOlderVersion);
    return {};
  }
  return reviewer.ReviewPair(PairKind::kPossibleOlderVersion, window, deletability);
}

bool MayPair(const RecordWindow& window) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  return a.name == b.name || SameVersionName(a, b);
}

std::string CompareWithPrevious(RecordWindow& window, std::string_view noDeleteDrives,
                                PairReviewer& reviewer, const ProtectedFolders& protectedFolders) {
  std::optional<PairKind> kind = PairKindOf(window);
  if (!kind) return {};
  if (*kind == PairKind::kProbableDuplicate) {
    return CheckProbableDuplicate(window, noDeleteDrives, reviewer, protectedFolders);
  }
  return CheckOlderVersion(window, noDeleteDrives, reviewer, protectedFolders);
}

}  // namespace zemp
