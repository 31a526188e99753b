// zemp: finds files stored twice, or older versions of a neighbour, in a
// library of area folders, and deletes what the operator answers.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/host_console.h"
#include "dos/host_folder.h"
#include "dos/posix_file_system.h"
#include "dos/printable_text.h"
#include "run/driver.h"
#include "run/host_options.h"

namespace {

constexpr char kSynopsis[] =
    "Usage: zemp [--drive X=DIR]... [--threads N] [--quiet] [--help] [--version]\n"
    "            [--] [CONFIG] [/OPTION]...\n";

constexpr char kHelp[] =
    "\n"
    "Reviews the probable duplicates and possible older versions that the\n"
    "location index (LIDX.DEF) and the file index (FIDX.DEF) reveal, and\n"
    "deletes what the operator answers; every deleted path goes to KILLED.FIL.\n"
    "\n"
    "  --drive X=DIR   map DOS drive X: to the host folder DIR (C: is / unless mapped)\n"
    "  --threads N     read folders ahead of the scan with N threads (default 8; 0: none)\n"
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
    "host flag or a terminal smaller than 80 by 24; 128 plus the signal after\n"
    "Ctrl-C, SIGHUP, SIGTERM or another signal that ends the run.\n";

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
void WarnOfMissingDriveFolders(const zemp::DriveMap& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* folder = drives.Folder(letter);
    if (folder == nullptr || zemp::IsHostFolder(*folder)) continue;
    std::cerr << "zemp: warning: the folder " << zemp::PrintableText(*folder) << " of drive "
              << letter << ": does not exist\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  zemp::HostOptions options;
  std::string error;
  if (!zemp::ParseHostOptions(arguments, options, error)) {
    std::cerr << "zemp: " << zemp::PrintableText(error) << "\n"
              << kSynopsis << "Try 'zemp --help'.\n";
    return 2;
  }
  if (options.help || options.version) {
    std::string text = options.help ? std::string(kSynopsis) + kHelp
                                    : std::string("zemp ") + ZEMP_VERSION + "\n";
    if (!zemp::WriteStandardOutput(text, error)) {
      std::cerr << "zemp: Cannot write standard output: " << error << "\n";
      return 1;
    }
    return 0;
  }

  std::unique_ptr<zemp::HostConsole> host = zemp::OpenHostConsole(error);
  if (!host) {
    std::cerr << "zemp: " << error << "\n";
    return 2;
  }
  WarnOfMissingDriveFolders(options.drives);
  std::unique_ptr<zemp::FileSystem> fileSystem =
      zemp::NewPosixFileSystem(options.drives, SIZE_MAX, options.threads);
  zemp::RunResult result;
  {
    zemp::Console console(host->display(), host->keyboard());
    result = zemp::RunZemp(options.commandTail, *fileSystem, console);
  }
  host.reset();  // the terminal as it was
  if (!result.failure.empty()) std::cerr << "zemp: " << zemp::PrintableText(result.failure) << "\n";
  if (!options.quiet) std::cerr << PrintableLines(result.summary);
  return result.exitStatus;
}
