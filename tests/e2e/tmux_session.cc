/*
 * Drives a terminal program by building tmux command lines, which Shell runs and whose output the
 * readers parse. The constructor makes a scratch folder for the server's socket and configuration,
 * where the files status and done later carry signals between the wrapper shell and this process.
 * Screen state is not cached: a read captures the pane afresh, and the waits repeat such reads
 * through Poll until they match or time runs out.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zemp::e2e {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so this closes the word, adds an
      // escaped quote and reopens it: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

bool Poll(const std::function<bool()>& ready, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Testing before the deadline check means the condition is tried at least once, even with zero
    // seconds.
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pause();
  }
}

std::string RowOf(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row;
  for (const auto& [column, text] : texts) {
    // Column 3 gives offset 2, so "ab" there yields two blanks and "ab". Columns must be at least
    // 1, since 0 would wrap to a huge offset.
    size_t start = static_cast<size_t>(column - 1);
    if (row.size() < start + text.size()) row.resize(start + text.size(), ' ');
    row.replace(start, text.size(), text);
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::vector<std::string> RowsOf(const std::string& picture) {
  std::vector<std::string> rows;
  std::istringstream text(picture);
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  return rows;
}

TmuxSession::TmuxSession(const std::string& folder, const std::string& command, int rows) {
  char pattern[] = "/tmp/zemp-e2e-tmux-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  scratch_ = pattern;
  socket_ = scratch_ + "/socket";
  std::ofstream(scratch_ + "/tmux.conf") << "set -g status off\nset -g escape-time 0\n";
  std::string status = ShellQuoted(scratch_ + "/status");
  // The status is written under another name and then renamed, so WaitForExit cannot find the file
  // before its number is in it.
  std::string wrapper = command + "; echo $? > " + status + ".new; mv " + status + ".new " +
                        status + "; while [ ! -e " + ShellQuoted(scratch_ + "/done") +
                        " ]; do sleep 0.05; done";
  Tmux("-f " + ShellQuoted(scratch_ + "/tmux.conf") + " new-session -d -x 80 -y " +
       std::to_string(rows) + " -c " + ShellQuoted(folder) + " " + ShellQuoted(wrapper));
}

TmuxSession::~TmuxSession() {
  // Creating done ends the wrapper's loop; the server is stopped before the folder holding its
  // socket is removed.
  std::ofstream(scratch_ + "/done");
  Tmux("kill-server");
  Shell("rm -rf " + ShellQuoted(scratch_));
}

std::string TmuxSession::Tmux(const std::string& arguments) {
  return Shell("tmux -S " + ShellQuoted(socket_) + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> TmuxSession::Screen() {
  std::istringstream text(Tmux("capture-pane -p"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(text, row);) {
    row.resize(80, ' ');
    rows.push_back(row);
  }
  return rows;
}

std::string TmuxSession::Row(int row) {
  std::vector<std::string> rows = Screen();
  if (row < 1 || row > static_cast<int>(rows.size())) return "";
  std::string text = rows[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::pair<int, int> TmuxSession::Cursor() {
  int x = 0, y = 0;
  std::istringstream(Tmux("display -p '#{cursor_x} #{cursor_y}'")) >> x >> y;
  // tmux counts from 0 and prints the column first: "12 4" becomes {5, 13}.
  return {y + 1, x + 1};
}

bool TmuxSession::WaitForText(const std::string& text, double seconds) {
  return Poll([&] { return Tmux("capture-pane -p").find(text) != std::string::npos; }, seconds);
}

bool TmuxSession::WaitForRow(int row, const std::string& text, double seconds) {
  // Searching backwards from position 0 can match only at the row's start.
  return Poll([&] { return Row(row).rfind(text, 0) == 0; }, seconds);
}

void TmuxSession::Type(const std::string& text) { Tmux("send-keys -l " + ShellQuoted(text)); }

// The name is left unquoted, so "b Enter" sends two keys in one call.
void TmuxSession::Key(const std::string& name) { Tmux("send-keys " + name); }

std::optional<int> TmuxSession::WaitForExit(double seconds) {
  std::string status = scratch_ + "/status";
  if (!Poll([&] { return Exists(status); }, seconds)) return std::nullopt;
  // Stays -1 if the file cannot be opened.
  int code = -1;
  std::ifstream(status) >> code;
  return code;
}

}  // namespace zemp::e2e
