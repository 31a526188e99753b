// A scratch file library for end-to-end tests: folders and files with set
// sizes and dates in a temp folder, and zemp run on it.
#pragma once

#include <string>
#include <vector>

namespace zemp::e2e {

// The zemp binary under test.
std::string ZempBinary();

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
  std::string ReadText(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void Remove(const std::string& relative);
  // Lines joined with CR LF, each ending with it.
  static std::string Lines(const std::vector<std::string>& lines);

 private:
  std::string root_;
};

struct PlainRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs zemp with `arguments` (a shell word list) in `folder`, standard input
// from `input` (a string fed through a file), standard output to a file.
PlainRun RunPlain(const std::string& folder, const std::string& arguments,
                  const std::string& input = "");

}  // namespace zemp::e2e
