// zemp: finds files stored twice, or older versions of a neighbour, in a
// library of area folders, and deletes what the operator answers.
#include <iostream>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/host_console.h"
#include "dos/posix_file_system.h"
#include "dos/printable_text.h"
#include "run/driver.h"
#include "run/host_options.h"

namespace {

constexpr char kUsage[] =
    "Usage: zemp [--drive X=DIR]... [--help] [--version] [--] [CONFIG] [/OPTION]...\n"
    "\n"
    "Reviews the probable duplicates and possible older versions that the\n"
    "location index (LIDX.DEF) and the file index (FIDX.DEF) reveal, and\n"
    "deletes what the operator answers; every deleted path goes to KILLED.FIL.\n"
    "\n"
    "  --drive X=DIR   map DOS drive X: to the host folder DIR (C: is / unless mapped)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Options, in any letter case, here or in the configuration file (ZEMP.CFG):\n"
    "  /LIDX=PATH  /FIDX=PATH  /LOGDELTO=PATH  /NODELETEDRIVE=LETTERS  /SHARING\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  zemp::HostOptions options;
  std::string error;
  if (!zemp::ParseHostOptions(arguments, options, error)) {
    std::cerr << "zemp: " << error << " (try zemp --help)\n";
    return 2;
  }
  if (options.help || options.version) {
    std::string text = options.help ? kUsage : std::string("zemp ") + ZEMP_VERSION + "\n";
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
  std::unique_ptr<zemp::FileSystem> fileSystem = zemp::NewPosixFileSystem(options.drives);
  zemp::RunResult result;
  {
    zemp::Console console(host->display(), host->keyboard());
    result = zemp::RunZemp(options.commandTail, *fileSystem, console);
  }
  host.reset();  // the terminal as it was
  if (!result.failure.empty()) std::cerr << "zemp: " << zemp::PrintableText(result.failure) << "\n";
  return result.exitStatus;
}
