// zemp in a tmux pane, started by a shell that records zemp's process id
// and the terminal's settings before and after the run, so that a test can
// send it signals and see that the terminal is left as it was found.
#pragma once

#include <string>

#include "library.h"
#include "tmux_session.h"

namespace zemp::e2e {

class ZempPane {
 public:
  // Runs zemp with `arguments` (shell words) in `folder`, after the shell
  // commands `setup` (empty, or ending with ";"). The shell survives SIGINT
  // and SIGHUP, so that a Ctrl-C or a closed pane still has zemp's status
  // recorded; zemp itself gets them with their default actions.
  ZempPane(const std::string& folder, const std::string& arguments, const std::string& setup = "");
  ~ZempPane();
  ZempPane(const ZempPane&) = delete;
  ZempPane& operator=(const ZempPane&) = delete;

  TmuxSession& tmux() { return tmux_; }

  // zemp's process id, waited for; -1 when it did not start.
  int Pid();
  // Sends `signal` to zemp alone; false when there is no zemp to send it to.
  bool Signal(int signal);

  // What `stty -a` printed in the pane before zemp started and after it
  // ended; empty until then.
  std::string SttyBefore() const;
  std::string SttyAfter() const;

 private:
  // A folder of the shell's records, removed after the pane is gone.
  struct Scratch {
    Scratch();
    ~Scratch();
    std::string path;
  };
  Scratch scratch_;
  TmuxSession tmux_;
};

// A file index that never ends: FIDX.DEF in the library is a FIFO that a
// generator fills with `head` and then, for ever, with lines naming a file
// that does not exist. The generator ignores SIGINT; it is ended by its
// process id when this goes.
class EndlessFileIndex {
 public:
  explicit EndlessFileIndex(Library& library, const std::string& head = "");
  ~EndlessFileIndex();
  EndlessFileIndex(const EndlessFileIndex&) = delete;
  EndlessFileIndex& operator=(const EndlessFileIndex&) = delete;

  // The shell commands that start the generator, for ZempPane's `setup`.
  std::string Setup() const;

 private:
  Library& library_;
};

}  // namespace zemp::e2e
