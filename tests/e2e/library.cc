/*
 * Builds throwaway folder trees with index files under /tmp and runs the programs under test on
 * them. A Library makes its root when constructed and deletes it when destroyed, so it must
 * outlive the runs that use it. The command helpers assemble shell text, which RunPlain() executes
 * with its input and outputs in files of a scratch folder, returning the status and both outputs.
 * PlainScreens() then cuts the standard output into screens and rows.
 */
#include "library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tmux_session.h"

namespace zemp::e2e {
namespace {

// Makes each folder that a slash follows: for /a/b/c it makes /a and /a/b but not c. Errors of
// mkdir are passed over, since most of these folders exist already.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

// A file that cannot be opened gives "", so an empty result does not tell a missing file from an
// empty one; Exists() does.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

// The binary built beside the tests, unless the environment names another
// program to run in its place (`variable`): the Windows build's, run under
// Wine by a script of that build.
std::string BinaryOr(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? given : built;
}

}  // namespace

std::string ZempBinary() { return BinaryOr("ZEMP_E2E_ZEMP", ZEMP_BINARY); }

std::string ZempCommand() {
  std::string command = ShellQuoted(ZempBinary());
  if (const char* threads = std::getenv("ZEMP_E2E_THREADS")) {
    command += " --threads " + ShellQuoted(threads);
  }
  return command;
}
std::string ZempIndexBinary() { return BinaryOr("ZEMP_E2E_ZEMP_INDEX", ZEMP_INDEX_BINARY); }
std::string SourceFolder() { return ZEMP_SOURCE_DIR; }

// --foreground leaves the program able to read from the terminal and to get its Ctrl-C; -k 5 kills
// it if it is still there five seconds after the first signal. `binary` must be quoted already.
std::string UnderTimeLimit(const std::string& binary) {
  return "timeout --foreground -k 5 " + std::to_string(kRunSeconds) + " " + binary;
}

std::string ZempInTerminal(const std::string& arguments) {
  return UnderTimeLimit(ZempCommand()) + " " + arguments;
}

Library::Library() {
  char pattern[] = "/tmp/zemp-e2e-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

// The chmod comes first because rm cannot empty a folder that is not writable.
Library::~Library() { Shell("chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'"); }

void Library::AddFile(const std::string& relative, long size, const std::string& date) {
  WriteText(relative, std::string(size, 'x'));
  struct tm day = {};
  strptime((date + " 12:00:00").c_str(), "%Y-%m-%d %H:%M:%S", &day);
  // -1 lets mktime() find out whether summer time holds on that day; the 0 from the initializer
  // would claim that it does not and shift summer dates by an hour.
  day.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&day), 0}, {mktime(&day), 0}};
  utimensat(AT_FDCWD, Path(relative).c_str(), times, 0);
}

void Library::WriteText(const std::string& relative, const std::string& bytes) {
  MakeParents(Path(relative));
  std::ofstream(Path(relative), std::ios::binary) << bytes;
}

// The slash at the end makes MakeParents() create the last folder too.
void Library::AddFolder(const std::string& relative) { MakeParents(Path(relative) + "/"); }

std::string Library::ReadText(const std::string& relative) const { return Slurp(Path(relative)); }

bool Library::Exists(const std::string& relative) const {
  struct stat info;
  return lstat(Path(relative).c_str(), &info) == 0;
}

void Library::Remove(const std::string& relative) { unlink(Path(relative).c_str()); }

void Library::MakeReadOnly(const std::string& relative) { chmod(Path(relative).c_str(), 0444); }

std::string Library::Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void Library::WriteIndexes(const std::vector<std::string>& locations,
                           const std::vector<std::string>& fileIndexLines) {
  WriteText("LIDX.DEF", Lines(locations));
  WriteText("FIDX.DEF", Lines(fileIndexLines));
}

std::string Library::IndexLine(const std::string& name, int area) {
  std::string line = name;
  // The area starts at column 13: DOOM19S.ZIP has 11 characters and gets one blank, while a name
  // of 12 is followed by the number directly. Longer names are not cut.
  if (line.size() < 12) line.resize(12, ' ');
  return line + std::to_string(area);
}

std::string Library::DriveOption(char letter, const std::string& relative) const {
  return "--drive " + ShellQuoted(std::string(1, letter) + "=" + Path(relative));
}

PlainRun RunPlain(const std::string& folder, const std::string& arguments,
                  const std::string& input) {
  char pattern[] = "/tmp/zemp-e2e-run-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  std::string scratch = pattern;
  std::ofstream(scratch + "/in", std::ios::binary) << input;
  // --restore reads no folder ahead, and takes no --threads.
  const bool restore = arguments.starts_with("--restore");
  std::string command = "cd '" + folder + "' && " +
                        UnderTimeLimit(restore ? ShellQuoted(ZempBinary()) : ZempCommand()) +
                        " " + arguments + " <'" +
                        scratch + "/in' >'" + scratch + "/out' 2>'" + scratch + "/err'";
  int raw = std::system(command.c_str());
  PlainRun run;
  // -1 stands for a shell that did not exit normally; a run stopped by the time limit exits with
  // timeout's own status, 124.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(scratch + "/out");
  run.err = Slurp(scratch + "/err");
  // A Windows program's standard error is text, its lines ended CR LF.
  if (ZempBinary() != ZEMP_BINARY) {
    for (size_t at = run.err.find("\r\n"); at != std::string::npos; at = run.err.find("\r\n", at)) {
      // Only the CR goes, so `at` is then on the LF and the search can go on from there.
      run.err.erase(at, 1);
    }
  }
  Shell("rm -rf '" + scratch + "'");
  return run;
}

std::vector<std::vector<std::string>> PlainScreens(const std::string& out) {
  std::vector<std::vector<std::string>> screens;
  std::istringstream text(out);
  for (std::string row; std::getline(text, row);) {
    // A title row opens a new screen and is its row 0; rows before the first title are dropped.
    if (row.rfind("ZEMP v. 1.0", 0) == 0) screens.emplace_back();
    if (!screens.empty()) screens.back().push_back(row);
  }
  return screens;
}

}  // namespace zemp::e2e
