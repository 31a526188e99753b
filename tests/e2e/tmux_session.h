// Runs a command in a private tmux server at 80 by 25 and reads its screen,
// the way an operator would see it.
#pragma once

#include <optional>
#include <string>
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

}  // namespace zemp::e2e
