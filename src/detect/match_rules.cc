#include "detect/match_rules.h"

#include <string>

#include "dos/text.h"

namespace zemp {
namespace {

void SetDeletability(const RecordWindow& window, std::string_view noDeleteDrives,
                     Deletability& deletability) {
  deletability.aDeletable = IsDeletable(window.previous.fullPath, noDeleteDrives);
  deletability.bDeletable = IsDeletable(window.current.fullPath, noDeleteDrives);
}

}  // namespace

bool IsDeletable(std::string_view fullPath, std::string_view noDeleteDrives) {
  // "c:\" and "C:\" name the same drive, so the drive letter is upper-cased
  // before the search; the protected letters are upper case already.
  return FindText(noDeleteDrives, UpperCased(fullPath.substr(0, 1))) == 0;
}

bool IsArchiveExtension(std::string_view extension) {
  std::string needle = "," + std::string(extension) + ",";
  return FindText(kArchiveList, needle) != 0;
}

void CheckProbableDuplicate(const RecordWindow& window, std::string_view noDeleteDrives,
                            Deletability& deletability, PairReviewer& reviewer) {
  SetDeletability(window, noDeleteDrives, deletability);
  if (!deletability.aDeletable && !deletability.bDeletable) return;
  reviewer.ReviewPair(PairKind::kProbableDuplicate);
}

void CheckOlderVersion(const RecordWindow& window, std::string_view noDeleteDrives,
                       Deletability& deletability, PairReviewer& reviewer) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  if (b.extension == "GIF" || a.extension == "GIF") return;
  if (a.extension != b.extension &&
      (!IsArchiveExtension(b.extension) || !IsArchiveExtension(a.extension))) {
    return;
  }
  if (a.date == b.date) return;
  SetDeletability(window, noDeleteDrives, deletability);
  if (!deletability.aDeletable && !deletability.bDeletable) return;
  reviewer.ReviewPair(PairKind::kPossibleOlderVersion);
}

void CompareWithPrevious(const RecordWindow& window, std::string_view noDeleteDrives,
                         Deletability& deletability, PairReviewer& reviewer) {
  const FileRecord& a = window.previous;
  const FileRecord& b = window.current;
  if (a.name == b.name && a.size == b.size) {
    CheckProbableDuplicate(window, noDeleteDrives, deletability, reviewer);
  } else if (a.baseName == b.baseName && b.baseName.size() > 1) {
    CheckOlderVersion(window, noDeleteDrives, deletability, reviewer);
  }
}

}  // namespace zemp
