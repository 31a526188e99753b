// zemp: finds files stored twice, or older versions of a neighbour, in a
// library of area folders, and deletes what the operator answers.
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "detect/protected_folders.h"
#include "dos/dos_file_system.h"
#include "dos/line_file.h"
#include "index/host_folder.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/native_host.h"
#include "run/driver.h"
#include "run/host_options.h"
#include "run/restore.h"
#include "text/printable_text.h"

namespace {

constexpr char kSynopsis[] =
    "Usage: zemp [--drive X=DIR]... [--compare] [--move-to DIR] [--report FILE]\n"
    "            [--protect PATH]... [--threads N] [--quiet] [--help] [--version]\n"
    "            [--] [CONFIG] [/OPTION]...\n"
    "       zemp --restore [--drive X=DIR]... [--move-to DIR] [KILLLOG]\n";

constexpr char kHelp[] =
    "\n"
    "Reviews the probable duplicates and possible older versions that the\n"
    "location index (LIDX.DEF) and the file index (FIDX.DEF) reveal, and\n"
    "deletes what the operator answers; every deleted path goes to KILLED.FIL.\n"
    "\n"
    "  --drive X=DIR   map DOS drive X: to the host folder DIR (C: is / unless mapped)\n"
    "  --compare       compare two files of one size byte for byte before asking\n"
    "  --move-to DIR   move each file answered into DIR, under its DOS path,\n"
    "                  instead of deleting it\n"
    "  --report FILE   write every pair shown, and a summary, to FILE as JSON Lines\n"
    "  --protect PATH  never delete a file in the DOS folder PATH (repeatable)\n"
    "  --restore       put back every file of KILLLOG (default KILLED.FIL) that is\n"
    "                  in DIR (default KILLED) and whose place is free\n"
    "  --threads N     read folders ahead of the scan with N threads (default: one\n"
    "                  for each CPU zemp may use, at most 8, here %THREADS%; 0: none)\n"
    "  --quiet         no summary on standard error at the end of the run\n"
    "  --help, -h, /?  show this help\n"
    "  --version       show the version\n"
    "  --              end the host flags\n"
    "\n"
    "Host flags come first. Options, in any letter case, here or in the\n"
    "configuration file (ZEMP.CFG); quote a value with \\ for the shell:\n"
    "  /LIDX=PATH  /FIDX=PATH  /LOGDELTO=PATH  /NODELETEDRIVE=LETTERS  /SHARING\n"
    "  e.g. zemp --drive D=/srv/files '/LOGDELTO=D:\\LOGS\\KILLED.FIL'\n"
    "\n"
    "Exit status: 0 at the end of the index or after Q; 1 for a missing index\n"
    "file, a failed file operation or output that cannot be written; 2 for a bad\n"
    "host flag, a --move-to, --report or --protect that cannot be used, or a\n"
    "terminal smaller than 80 by 24; 128 plus the signal after Ctrl-C, SIGHUP,\n"
    "SIGTERM or another signal that ends the run.\n";

// What an unmapped drive is, as the help says it on each kind of host.
constexpr char kOneRootDefault[] = "(C: is / unless mapped)";
constexpr char kDriveLettersDefault[] = "(X: is X:\\ unless mapped)";

// Lines as a terminal may take them: a summary names locations from the
// location index, and no byte of theirs may act on the terminal as a
// control; each line keeps its line end.
std::string PrintableLines(std::string_view text) {
  std::string printable;
  while (!text.empty()) {
    size_t end = text.find('\n');
    printable += zemp::PrintableText(text.substr(0, end));
    if (end == std::string_view::npos) break;
    printable += '\n';
    text.remove_prefix(end + 1);
  }
  return printable;
}

// A drive whose folder is not there is no error: a share may be mounted
// later. But a typo in --drive would leave every file of the drive missing.
// (A drive that is the host's own, unmapped, may well have no disk in it.)
void WarnOfMissingDriveFolders(zemp::Host& host, const zemp::DriveMap& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* folder = drives.Folder(letter);
    if (folder == nullptr || (!drives.Given(letter) && *folder != "/") ||
        zemp::IsHostFolder(host, *folder)) {
      continue;
    }
    std::cerr << "zemp: warning: the folder " << zemp::PrintableText(*folder) << " of drive "
              << letter << ": does not exist\n";
  }
}

// Where --restore looks for the files when --move-to does not say.
constexpr char kDefaultAsideFolder[] = "KILLED";
constexpr char kDefaultKillLog[] = "KILLED.FIL";

}  // namespace

int main(int argc, char** argv) {
  // Output whose reader went away is output that failed: its message, the
  // summary and the report's last line still go out.
  zemp::IgnoreBrokenPipes();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  zemp::HostOptions options;
  // Drives not mapped by --drive are the host's own where it has letters.
  options.drives = zemp::DriveMap(zemp::HostPathsHaveDriveLetters()
                                      ? zemp::HostRoots::kDriveLetters
                                      : zemp::HostRoots::kOneRoot);
  std::string error;
  if (!zemp::ParseHostOptions(arguments, options, error)) {
    std::cerr << "zemp: " << zemp::PrintableText(error) << "\n"
              << kSynopsis << "Try 'zemp --help'.\n";
    return 2;
  }
  if (options.help || options.version) {
    std::string text = options.help ? std::string(kSynopsis) + kHelp
                                    : std::string("zemp ") + ZEMP_VERSION + "\n";
    if (size_t at = text.find("%THREADS%"); at != std::string::npos) {
      text.replace(at, 9, std::to_string(zemp::HostOptions::DefaultThreads()));
    }
    if (size_t at = text.find(kOneRootDefault);
        at != std::string::npos && zemp::HostPathsHaveDriveLetters()) {
      text.replace(at, std::strlen(kOneRootDefault), kDriveLettersDefault);
    }
    if (!zemp::WriteStandardOutput(text, error)) {
      std::cerr << "zemp: Cannot write standard output: " << error << "\n";
      return 1;
    }
    return 0;
  }

  // A working folder that cannot be told (it was removed) finds no file
  // named without a drive.
  std::string workingFolder, reason;
  if (!zemp::WorkingFolder(workingFolder, reason)) workingFolder.clear();

  // The host's files; they outlive the services and the aside folder.
  std::unique_ptr<zemp::Host> files = zemp::NewHost();
  if (options.restore) {
    zemp::AsideFolder aside(*files,
                            options.moveTo.empty() ? kDefaultAsideFolder : options.moveTo);
    std::unique_ptr<zemp::FileSystem> fileSystem =
        zemp::NewDosFileSystem(*files, options.drives, workingFolder);
    std::ostringstream said;
    int status = zemp::RestoreFromKillLog(
        *fileSystem, aside, options.commandTail.empty() ? kDefaultKillLog : options.commandTail,
        said);
    if (!zemp::WriteStandardOutput(said.str(), error)) {
      std::cerr << "zemp: Cannot write standard output: " << error << "\n";
      return 1;
    }
    return status;
  }

  std::unique_ptr<zemp::HostConsole> host = zemp::OpenHostConsole(error);
  if (!host) {
    std::cerr << "zemp: " << error << "\n";
    return 2;
  }
  WarnOfMissingDriveFolders(*files, options.drives);
  std::unique_ptr<zemp::DosFileSystem> fileSystem;
  std::string asideFolder;  // its real host path
  if (options.moveTo.empty()) {
    fileSystem =
        zemp::NewDosFileSystem(*files, options.drives, workingFolder, SIZE_MAX, options.threads);
  } else {
    zemp::AsideFolder aside(*files, options.moveTo);
    if (!aside.Prepare(error)) {
      std::cerr << "zemp: cannot use --move-to " << zemp::PrintableText(options.moveTo) << ": "
                << error << "\n";
      return 2;
    }
    // A run killed while it copied a file to another file system left its
    // partial copy; the file itself stayed where it was.
    std::vector<std::string> removed;
    aside.RemoveStaleParts(removed);
    for (const std::string& part : removed) {
      std::cerr << "zemp: removed the partial copy " << zemp::PrintableText(part)
                << " that a stopped run left\n";
    }
    asideFolder = aside.RealFolder();
    fileSystem = zemp::NewDosFileSystem(*files, options.drives, workingFolder, std::move(aside),
                                          options.threads);
  }
  // A folder that is not there protects nothing on the host: a mistyped one
  // would leave the folder meant unprotected.
  zemp::ProtectedFolders protectedFolders(options.protectedFolders, *fileSystem);
  if (!protectedFolders.unresolved().empty()) {
    std::cerr << "zemp: --protect "
              << zemp::PrintableText(protectedFolders.unresolved().front()) << ": no such folder\n";
    return 2;
  }
  std::unique_ptr<zemp::LineFile> report;
  if (!options.report.empty()) {
    report = zemp::CreateLineFile(*files, options.report, "report", error);
    if (!report) {
      std::cerr << "zemp: cannot create --report " << zemp::PrintableText(options.report) << ": "
                << error << "\n";
      return 2;
    }
  }
  zemp::RunExtras extras;
  extras.compare = options.compare;
  extras.protectedFolders = &protectedFolders;
  extras.report = report.get();
  extras.movesAside = !options.moveTo.empty();
  extras.asideFolder = asideFolder;
  extras.lookAhead = &fileSystem->lookAhead();

  zemp::RunResult result;
  {
    zemp::Console console(host->display(), host->keyboard());
    result = zemp::RunZemp(options.commandTail, *fileSystem, console, extras);
  }
  host.reset();  // the terminal as it was
  if (!result.failure.empty()) std::cerr << "zemp: " << zemp::PrintableText(result.failure) << "\n";
  if (!options.quiet) std::cerr << PrintableLines(result.summary);
  return result.exitStatus;
}
