// Runs a command in a private tmux server at 80 by 25 and reads its screen,
// the way an operator would see it.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zemp::e2e {

class TmuxSession {
 public:
  // Starts `command` (run by sh) in `folder`. The command runs under a small
  // wrapper that records its exit status and keeps the pane alive until the
  // test is done reading, so the last screen is the program's own.
  TmuxSession(const std::string& folder, const std::string& command, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The rows of the pane, each padded with blanks to 80 columns.
  std::vector<std::string> Screen();
  // Row `row` (from 1) with its trailing blanks cut.
  std::string Row(int row);
  // The cursor as (row, column), both from 1.
  std::pair<int, int> Cursor();

  // Polls until `text` shows anywhere on the screen; false after the timeout.
  bool WaitForText(const std::string& text, double seconds = 10);
  // Polls until row `row` starts with `text`.
  bool WaitForRow(int row, const std::string& text, double seconds = 10);

  // Types text literally, or sends a tmux key name (Enter, BSpace, Escape, C-c).
  void Type(const std::string& text);
  void Key(const std::string& name);

  // Waits for the program to end and returns its exit status.
  std::optional<int> WaitForExit(double seconds = 20);

  // Runs a tmux command on this session's server; returns what it printed.
  std::string Tmux(const std::string& arguments);

 private:
  std::string socket_;
  std::string scratch_;
};

// Runs a shell command and returns its standard output.
std::string Shell(const std::string& command);
// `text` quoted as one word for sh.
std::string ShellQuoted(const std::string& text);

// Asks `ready` every few milliseconds until it is true (then true) or the
// time is up (then false).
bool Poll(const std::function<bool()>& ready, double seconds = 10);

// A screen row as the program should leave it: each text written at its
// column (from 1) over blanks, later ones over earlier ones, trailing blanks
// cut, as Row gives it.
std::string RowOf(std::initializer_list<std::pair<int, std::string>> texts);
// The rows of a screen drawn as text, one line for each row from row 1; the
// text's last line end closes the last row.
std::vector<std::string> RowsOf(const std::string& picture);

}  // namespace zemp::e2e
