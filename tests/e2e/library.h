// A scratch file library for end-to-end tests: folders and files with set
// sizes and dates in a temp folder, and zemp run on it.
#pragma once

#include <string>
#include <vector>

namespace zemp::e2e {

// The binaries under test: those of this build, or the programs that the
// environment's ZEMP_E2E_ZEMP and ZEMP_E2E_ZEMP_INDEX name (make
// windows-tests names the Windows build's, run under Wine).
std::string ZempBinary();
std::string ZempIndexBinary();
// The zemp binary as a shell word, followed by "--threads N" when the
// environment sets ZEMP_E2E_THREADS to N: the tests are registered once with
// zemp's default read-ahead and once with none.
std::string ZempCommand();
// The project's source folder, where its scripts are.
std::string SourceFolder();

// How long one run of a binary under test may take before it is killed, so
// that a run that never ends fails its test instead of holding the suite.
inline constexpr int kRunSeconds = 60;
// `binary` (quoted for sh) run under that limit, in the terminal's
// foreground so that it may read the terminal and get its signals.
std::string UnderTimeLimit(const std::string& binary);
// zemp with `arguments` (shell words) as a shell command for a terminal.
std::string ZempInTerminal(const std::string& arguments);

class Library {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // A file of `size` bytes last written on `date` (YYYY-MM-DD), with the
  // folders above it.
  void AddFile(const std::string& relative, long size, const std::string& date = "1994-03-05");
  void WriteText(const std::string& relative, const std::string& bytes);
  // An empty folder, with the folders above it.
  void AddFolder(const std::string& relative);
  std::string ReadText(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void Remove(const std::string& relative);
  // Takes the write permission away, so that zemp refuses to delete it.
  void MakeReadOnly(const std::string& relative);
  // Lines joined with CR LF, each ending with it.
  static std::string Lines(const std::vector<std::string>& lines);

  // Writes LIDX.DEF (line n is the location of area n) and FIDX.DEF in the
  // root, with CR LF line ends.
  void WriteIndexes(const std::vector<std::string>& locations,
                    const std::vector<std::string>& fileIndexLines);
  // A file index line: the name filled with blanks to 12 characters, then
  // the area number.
  static std::string IndexLine(const std::string& name, int area);
  // "--drive X=FOLDER", FOLDER being `relative` under the root, for a
  // command line run by sh.
  std::string DriveOption(char letter, const std::string& relative) const;

 private:
  std::string root_;
};

struct PlainRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs zemp with `arguments` (a shell word list; a --restore first takes no
// --threads) in `folder`, standard input
// from `input` (a string fed through a file), standard output to a file.
PlainRun RunPlain(const std::string& folder, const std::string& arguments,
                  const std::string& input = "");

// The screens in the output of a plain run, each a list of rows from row 1
// (trailing blanks cut); a screen starts at a row that begins with the title.
std::vector<std::vector<std::string>> PlainScreens(const std::string& out);

}  // namespace zemp::e2e
