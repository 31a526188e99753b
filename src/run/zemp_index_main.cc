// zemp-index: writes the location index LIDX.DEF and the file index FIDX.DEF
// that zemp reads, from the area folders named on the command line.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "index/file_replacement.h"
#include "index/index_builder.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/native_host.h"
#include "run/index_options.h"
#include "text/printable_text.h"

namespace zemp {
namespace {

// Run looks for the words "C: is / unless mapped" in this text and replaces them on hosts with
// drive letters. They must stay unbroken on one line and match the constant there, or the
// replacement silently does not happen.
constexpr char kUsage[] =
    "Usage: zemp-index [--drive X=DIR]... [--out DIR] [--help] [--version] [--] AREA_DIR...\n"
    "Writes LIDX.DEF and FIDX.DEF, the location index and the file index that\n"
    "zemp reads. Area n is the n-th folder named, at most 999; its files are\n"
    "the regular, visible files directly in it whose names are DOS 8.3 names.\n"
    "Every other entry (a name that is no 8.3 name, a hidden entry, a subfolder,\n"
    "a FIFO, socket or device, a link that leads nowhere) is named on standard\n"
    "error with the reason, and left out.\n"
    "\n"
    "  --drive X=DIR  drive X stands for the host folder DIR, as for zemp;\n"
    "                 C: is / unless mapped; repeatable\n"
    "  --out DIR      write the two files in DIR (default: the working folder)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --             end the options: every later argument is an area folder\n"
    "\n"
    "Exit status: 0 when both files were written, 1 on a failure, 2 on a\n"
    "usage error.\n";

// Writes by length and not as a format, so a "%" or a NUL in the text has no special effect.
void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// A message may quote a host name, which may hold any byte.
int Fail(const std::string& message) {
  // The line feed is added after the conversion, so PrintableText never sees it. The result is the
  // exit status for a failure, which lets callers return the call itself.
  Print(stderr, "zemp-index: " + PrintableText(message) + "\n");
  return 1;
}

std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The progress line on a terminal: rewritten in place at most twice a
// second, so that a small tree never shows it, and wiped before anything
// else is written.
class ProgressLine {
 public:
  ProgressLine(size_t areas, bool shown) : areas_(areas), shown_(shown) {}

  void Update(size_t foldersRead, size_t filesRead) {
    if (!shown_) return;
    auto now = std::chrono::steady_clock::now();
    // last_ starts at the time of construction, so nothing appears during the first half second
    // either.
    if (now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    std::string text = "Reading area " + std::to_string(foldersRead) + " of " +
                       std::to_string(areas_) + ": " + Count(filesRead, "file", "files");
    // The width is taken before the padding. After a line of 40 columns, one of 37 gets 3 blanks
    // to cover the old end, and 37 is what Clear then has to wipe.
    size_t width = text.size();
    if (text.size() < width_) text.append(width_ - text.size(), ' ');
    Print(stderr, "\r" + text);
    width_ = width;
  }

  void Clear() {
    // The second CR puts the cursor back in the first column for the next message. When no line
    // was shown the width is 0 and nothing is written, which keeps control characters out of a
    // redirected standard error.
    if (width_ > 0) Print(stderr, "\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
  }

 private:
  size_t areas_;
  bool shown_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  size_t width_ = 0;
};

// Returns the exit status. Both indexes are first built in memory, and the output files are
// touched only after that has succeeded.
int Run(const std::vector<std::string>& arguments) {
  IndexOptions options;
  // Drives not mapped by --drive are the host's own where it has letters.
  options.drives =
      DriveMap(HostPathsHaveDriveLetters() ? HostRoots::kDriveLetters : HostRoots::kOneRoot);
  std::string error;
  if (!ParseIndexOptions(arguments, options, error)) {
    Print(stderr, "zemp-index: " + PrintableText(error) + "\nTry 'zemp-index --help'.\n");
    return 2;
  }
  if (options.help) {
    std::string usage = kUsage;
    constexpr std::string_view kOneRoot = "C: is / unless mapped";
    if (size_t at = usage.find(kOneRoot); at != std::string::npos && HostPathsHaveDriveLetters()) {
      usage.replace(at, kOneRoot.size(), "X: is X:\\ unless mapped");
    }
    std::string reason;
    // Unlike Print, this call reports a failed write, so help that could not be written ends with
    // status 1.
    return WriteStandardOutput(usage, reason) ? 0
                                              : Fail("Cannot write standard output: " + reason);
  }
  if (options.version) {
    Print(stdout, std::string("zemp-index ") + ZEMP_VERSION + "\n");
    return 0;
  }
  std::string workingFolder;
  std::string reason;
  if (!WorkingFolder(workingFolder, reason)) {
    return Fail("Cannot tell the working folder: " + reason);
  }

  // Declared before the two FileReplacement objects that are given *host, so that it is destroyed
  // after them.
  std::unique_ptr<Host> host = NewHost();
  ProgressLine progress(options.areaFolders.size(), StandardErrorIsTerminal());
  IndexFiles files;
  auto showProgress = [&progress](size_t foldersRead, size_t filesRead) {
    progress.Update(foldersRead, filesRead);
  };
  bool built = BuildIndexFiles(*host, options.drives, workingFolder, options.areaFolders,
                               showProgress, files, error);
  // This comes before the result is looked at, because the failure message and the list of
  // passed-over entries both go to standard error and would otherwise start behind the progress
  // text.
  progress.Clear();
  if (!built) return Fail(error);

  std::string passedOver;
  for (const PassedOverFile& file : files.passedOver) {
    passedOver += PrintableText("Passed over " + file.path + ": " + file.why) + "\n";
  }
  for (const std::string& note : files.notes) passedOver += note + "\n";
  Print(stderr, passedOver);

  // Both files are written in full and flushed before either is put in
  // place, and put in place together, so that a failure leaves the old pair
  // as it was.
  std::string outFolder =
      NormalisedHostPath(workingFolder, options.outFolder.empty() ? "." : options.outFolder);
  // A folder that already ends in "/", such as the root, gets no second one: "/" gives "/LIDX.DEF"
  // and "/srv" gives "/srv/LIDX.DEF".
  std::string prefix = outFolder.ends_with('/') ? outFolder : outFolder + "/";
  FileReplacement locationIndex(*host, prefix + "LIDX.DEF");
  FileReplacement fileIndex(*host, prefix + "FIDX.DEF");
  if (!locationIndex.Write(files.locationIndex, reason)) {
    return Fail("Cannot write " + locationIndex.path() + ": " + reason);
  }
  if (!fileIndex.Write(files.fileIndex, reason)) {
    return Fail("Cannot write " + fileIndex.path() + ": " + reason);
  }
  std::string failedPath;
  // The two objects stay owned here and only their addresses are passed. On failure failedPath
  // tells which of the two files the message is about.
  if (!CommitTogether(*host, {&locationIndex, &fileIndex}, failedPath, reason)) {
    return Fail("Cannot replace " + failedPath + ": " + reason);
  }

  // Reached only after both files are in place, so the counts never describe an index that was not
  // written. It goes to standard error, like the other reports of a run.
  Print(stderr, Count(files.areas, "area", "areas") + ", " +
                    Count(files.filesWritten, "file", "files") + " written, " +
                    Count(files.passedOver.size(), "entry", "entries") + " passed over; " +
                    "LIDX.DEF and FIDX.DEF in " + outFolder + "\n");
  return 0;
}

}  // namespace
}  // namespace zemp

int main(int argc, char** argv) {
  // Has to come before Run, which may write to a pipe whose reader has gone.
  zemp::IgnoreBrokenPipes();
  // The program's own name in argv[0] is left out, so Run sees only the arguments.
  return zemp::Run(std::vector<std::string>(argv + 1, argv + argc));
}
