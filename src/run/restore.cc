#include "run/restore.h"

#include <vector>

#include "text/printable_text.h"
#include "text/stop.h"
#include "text/text.h"

namespace zemp {

namespace {

// The DOS path with its last component replaced by `hostName`, the same
// name in another letter case: the file comes back under the name it had.
std::string UnderHostName(const std::string& dosPath, const std::string& hostName) {
  size_t separator = dosPath.find_last_of("\\/:");
  std::string_view last =
      std::string_view(dosPath).substr(separator == std::string::npos ? 0 : separator + 1);
  if (UpperCased(last) != UpperCased(hostName)) return dosPath;
  return dosPath.substr(0, dosPath.size() - last.size()) + hostName;
}

}  // namespace

int RestoreFromKillLog(FileSystem& fileSystem, const AsideFolder& aside,
                       const std::string& killLogPath, std::ostream& out) {
  std::string reason;
  if (!aside.Present(reason)) {
    out << PrintableText("No folder " + aside.hostFolder() + " to restore from: " + reason)
        << "\n";
    return 1;
  }
  std::unique_ptr<TextFile> log =
      fileSystem.OpenTextFile(killLogPath, ShareMode::kCompatibility, reason);
  if (!log) {
    out << PrintableText("Cannot open kill log " + killLogPath + ": " + reason) << "\n";
    return 1;
  }
  std::vector<std::string> paths;
  try {
    // The kill log keeps the lines appended after a Ctrl-Z that a line end
    // follows, and so they are read.
    for (;;) {
      if (log->AtEnd() && !log->PassCtrlZ()) break;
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
    switch (fileSystem.RestoreFile(UnderHostName(*path, OriginalName(copy)), copy, reason)) {
      case FileSystem::RestoreOutcome::kRestored:
        out << PrintableText("restored " + *path) << "\n";
        ++restored;
        break;
      case FileSystem::RestoreOutcome::kPlaceTaken:
        out << PrintableText("place taken, not restored: " + *path) << "\n";
        ++skipped;
        break;
      case FileSystem::RestoreOutcome::kFailed:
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
