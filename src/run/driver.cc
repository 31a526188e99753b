#include "run/driver.h"

#include <memory>
#include <optional>

#include "review/review.h"
#include "review/title.h"
#include "run/summary.h"
#include "text/dos_path.h"
#include "text/stop.h"

namespace zemp {
namespace {

ShareMode ShareModeOf(const Settings& settings) {
  return settings.shareMode ? ShareMode::kDenyNone : ShareMode::kCompatibility;
}

// Reads the configuration file when it can be opened; silently passes it
// over otherwise.
void ApplyConfigurationFile(FileSystem& fileSystem, const std::string& name, Settings& settings) {
  std::string reason;
  std::unique_ptr<TextFile> file = fileSystem.OpenTextFile(name, ShareModeOf(settings), reason);
  if (file) ReadConfiguration(*file, settings);
}

// False, after printing the message and keeping it in `failure`, when the
// index file is missing.
bool IndexFilePresent(FileSystem& fileSystem, Console& console, std::string_view message,
                      const std::string& path, std::string& failure) {
  if (fileSystem.FileExists(path)) return true;
  console.PrintText(message);
  console.PrintLine(path);
  console.PrintLine("Aborting...");
  failure = std::string(message) + path;
  while (!failure.empty() && failure.back() == ' ') failure.pop_back();
  return false;
}

std::unique_ptr<TextFile> OpenFileIndex(FileSystem& fileSystem, const Settings& settings) {
  std::string reason;
  auto file = fileSystem.OpenTextFile(settings.fileIndexPath, ShareModeOf(settings), reason);
  if (!file) throw FileFailure("Cannot open file index " + settings.fileIndexPath + ": " + reason);
  return file;
}

std::unique_ptr<AppendFile> OpenKillLog(FileSystem& fileSystem, const Settings& settings) {
  std::string reason;
  auto file = fileSystem.OpenAppendFile(settings.killLogPath, reason);
  if (!file) throw FileFailure("Cannot create kill log " + settings.killLogPath + ": " + reason);
  return file;
}

// A host flag that this library's index files rule out: the run ends before
// the scan with its message and status 2.
class FlagRefusal : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when the folder `inner` is the folder `outer` or lies below it; both
// as CanonicalFolder gives them, with or without a separator at the end.
bool FolderHolds(std::string_view outer, std::string_view inner) {
  while (!outer.empty() && IsSeparator(outer.back())) outer.remove_suffix(1);
  while (!inner.empty() && IsSeparator(inner.back())) inner.remove_suffix(1);
  if (outer.empty()) return true;  // the root holds every folder
  return inner.starts_with(outer) &&
         (inner.size() == outer.size() || IsSeparator(inner[outer.size()]));
}

// Files moved into a folder that an area holds would be found by the scan
// again, or not, as the folders happen to be read: such a folder is refused.
void RefuseAsideFolderInAnArea(FileSystem& fileSystem, const LocationTable& locations,
                               const std::string& asideFolder) {
  if (asideFolder.empty()) return;
  for (int area = 1; area < LocationTable::kAreas; ++area) {
    const std::string& location = locations.entries[static_cast<size_t>(area)];
    if (location.empty()) continue;
    // A location is the start of a path: its folder is what holds the files.
    std::string folder = fileSystem.CanonicalFolder(SplitDosPath(location).folder);
    if (!folder.empty() && FolderHolds(folder, asideFolder)) {
      throw FlagRefusal("The --move-to folder " + asideFolder + " lies inside area " +
                        std::to_string(area) + " " + location + " (" + folder +
                        "), where the scan would find the files moved there");
    }
  }
}

// The kill log as the summary names it: as the settings give it, and where
// it is on the host.
std::string KillLogPlace(FileSystem& fileSystem, const std::string& killLogPath) {
  std::string hostPath = fileSystem.HostPathOf(killLogPath);
  return hostPath.empty() || hostPath == killLogPath ? killLogPath
                                                     : killLogPath + " (" + hostPath + ")";
}

// What the scan is run with besides the host's faces: the review's extras
// (the report among them, built on RunExtras::report) and the rest of the
// host's flags.
struct ScanExtras {
  ReviewExtras review;
  const ProtectedFolders& protectedFolders;
  const std::string& asideFolder;
  LookAhead* lookAhead;
};

// Runs from the title to the end of the scan; sets the run's killLogPlace
// once the scan is about to begin. Returns the message of a missing index
// file, else empty.
std::string StartAndScan(std::string_view commandTail, FileSystem& fileSystem, Console& console,
                         const ScanExtras& extras, RunState& run) {
  ShowTitle(console);
  // The files read next may be slow to come (a FIFO, a slow disk): the
  // title is on view meanwhile.
  console.ShowNow();
  Settings& settings = run.settings;
  CommandLine commandLine = TakeCommandLine(commandTail);
  ParseOptions(commandLine.optionLine, settings);
  ApplyConfigurationFile(fileSystem, commandLine.configurationFile, settings);
  std::string failure;
  if (!IndexFilePresent(fileSystem, console, "Missing Location Index File ",
                        settings.locationIndexPath, failure) ||
      !IndexFilePresent(fileSystem, console, "Missing File Index File ", settings.fileIndexPath,
                        failure)) {
    return failure;
  }
  std::unique_ptr<TextFile> fileIndex = OpenFileIndex(fileSystem, settings);
  LoadLocationIndex(fileSystem, settings.locationIndexPath, ShareModeOf(settings),
                    run.locations);
  RefuseAsideFolderInAnArea(fileSystem, run.locations, extras.asideFolder);
  std::unique_ptr<AppendFile> killLog = OpenKillLog(fileSystem, settings);
  run.killLogPlace = KillLogPlace(fileSystem, settings.killLogPath);

  FileIndexReader reader(*fileIndex, settings.fileIndexPath, run.locations, fileSystem,
                         console, run.scanTally, extras.lookAhead);
  Review review(console, fileSystem, *killLog, run.reviewTally, extras.review);
  RunScan(reader, run, review, extras.protectedFolders);
  // A stop that came after the last look (during the last screen, say) still
  // ends the run as a stop.
  console.StopIfSignalled();

  fileIndex.reset();
  killLog.reset();
  console.PlaceCursor(21, 1);
  return {};
}

}  // namespace

void RunScan(FileIndexReader& reader, RunState& run, PairReviewer& reviewer,
             const ProtectedFolders& protectedFolders) {
  RecordWindow& window = run.window;
  if (!reader.AtEnd()) {
    reader.ReadNextRecord(window.current);
    ShiftWindow(window);
  }
  while (!reader.AtEnd()) {
    reader.ReadNextRecord(window.current);
    // The pairing rule's order: the names say whether A and B may pair;
    // files that may are told as they are now (so that the pair screen and
    // the check before a deletion see them so); then the rule decides on
    // them as told, and the reviewer shows what it accepts. A
    // line whose file is gone by now is passed over, as a lookup made now
    // would pass it over, whatever the read-ahead saw; the last line is kept
    // all the same.
    if (MayPair(window)) {
      reader.Confirm(window.previous);
      if (!reader.Confirm(window.current) && !reader.AtEnd()) continue;
    }
    std::string jumpText =
        CompareWithPrevious(window, run.settings.noDeleteDrives, reviewer, protectedFolders);
    if (!jumpText.empty()) reader.JumpTo(std::move(jumpText));
    ShiftWindow(window);
  }
}

RunResult RunZemp(std::string_view commandTail, FileSystem& fileSystem, Console& console,
                  const RunExtras& extras) {
  RunResult result;
  RunState run;
  std::optional<Report> report;
  if (extras.report != nullptr) report.emplace(*extras.report, extras.movesAside);
  const char* end = "end of index";
  try {
    result.failure = StartAndScan(
        commandTail, fileSystem, console,
        ScanExtras{ReviewExtras{extras.compare, report ? &*report : nullptr},
                   *extras.protectedFolders, extras.asideFolder, extras.lookAhead},
        run);
    if (!result.failure.empty()) {
      result.exitStatus = 1;
      end = "missing index file";
    }
  } catch (const ProgramStop& stop) {
    result.exitStatus = stop.exitStatus;
    end = stop.exitStatus == 0 ? "quit" : "signal";
  } catch (const StopSignalled& stop) {
    result.exitStatus = console.StoppedBy(stop.signal);
    end = "signal";
  } catch (const RunFailure& failure) {
    result.exitStatus = dynamic_cast<const FlagRefusal*>(&failure) != nullptr ? 2 : 1;
    result.failure = failure.what();
    console.PrintLine("");
    console.PrintLine(result.failure);
    end = "failure";
  }
  console.Finish();
  // A stop signal that cut the last screen short is no orderly end.
  if (result.exitStatus == 0) {
    if (int signal = console.PendingStopSignal()) {
      result.exitStatus = 128 + signal;
      end = "signal";
    }
  }
  // The last screen, or the report in the plain mode, could not be written:
  // the run did not do what it was for.
  if (result.failure.empty()) {
    result.failure = console.OutputFailure();
    if (!result.failure.empty() && result.exitStatus == 0) result.exitStatus = 1;
  }
  if (!run.killLogPlace.empty()) {
    result.summary = RunSummary(run.scanTally, run.reviewTally, run.locations,
                                run.killLogPlace, extras.movesAside);
  }
  if (report) {
    try {
      report->WriteSummary(end, result.exitStatus, run.scanTally, run.reviewTally,
                           run.killLogPlace, result.failure);
    } catch (const FileFailure& failure) {
      if (result.failure.empty()) {
        result.exitStatus = 1;
        result.failure = failure.what();
      }
    } catch (const StopSignalled& stop) {
      // The summary's write waited, and a stop ended it: the report ends
      // after its last whole line, and a run that had ended in order was
      // stopped all the same.
      if (result.exitStatus == 0) result.exitStatus = 128 + stop.signal;
    }
  }
  return result;
}

}  // namespace zemp
