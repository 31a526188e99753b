#include "run/restore.h"

#include <vector>

#include "dos/stop.h"
#include "dos/printable_text.h"

namespace zemp {

int RestoreFromKillLog(FileSystem& fileSystem, const AsideFolder& aside,
                       const std::string& killLogPath, std::ostream& out) {
  std::string reason;
  std::unique_ptr<TextFile> log =
      fileSystem.OpenTextFile(killLogPath, ShareMode::kCompatibility, reason);
  if (!log) {
    out << PrintableText("Cannot open kill log " + killLogPath + ": " + reason) << "\n";
    return 1;
  }
  std::vector<std::string> paths;
  try {
    while (!log->AtEnd()) {
      std::string line;
      log->ReadLine(line);
      if (!line.empty()) paths.push_back(std::move(line));
    }
  } catch (const FileFailure& failure) {
    out << PrintableText(failure.what()) << "\n";
    return 1;
  }

  int status = 0;
  int restored = 0;
  int skipped = 0;
  for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
    std::string copy = aside.Newest(*path);
    if (copy.empty()) continue;
    switch (fileSystem.PutBack(*path, copy, reason)) {
      case FileSystem::PutBackOutcome::kRestored:
        out << PrintableText("restored " + *path) << "\n";
        ++restored;
        break;
      case FileSystem::PutBackOutcome::kPlaceTaken:
        out << PrintableText("place taken, not restored: " + *path) << "\n";
        ++skipped;
        break;
      case FileSystem::PutBackOutcome::kFailed:
        out << PrintableText("cannot restore " + *path + ": " + reason) << "\n";
        ++skipped;
        status = 1;
        break;
    }
  }
  out << restored << (restored == 1 ? " file" : " files") << " restored, " << skipped
      << " not restored\n";
  return status;
}

}  // namespace zemp
