#include "zemp_pane.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zemp::e2e {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `trap :` rather than ignoring: a signal set to be ignored would stay
// ignored in zemp too. The traps go once zemp has ended, so that the shell
// ends with its pane again. No core file is left by a fatal signal.
std::string Command(const std::string& scratch, const std::string& arguments,
                    const std::string& setup) {
  return "echo $$ > " + scratch + "/shell.pid; trap : INT HUP; ulimit -c 0; " + setup +
         " stty -a > " + scratch + "/stty.before; " + UnderTimeLimit("sh") + " -c 'echo $$ > " +
         scratch + "/pid; exec \"$0\" \"$@\"' " + ZempCommand() + " " + arguments +
         "; s=$?; trap - INT HUP; stty -a > " + scratch + "/stty.after 2>/dev/null; (exit $s)";
}

}  // namespace

ZempPane::Scratch::Scratch() {
  char pattern[] = "/tmp/zemp-e2e-pane-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ZempPane::Scratch::~Scratch() { Shell("rm -rf '" + path + "'"); }

ZempPane::ZempPane(const std::string& folder, const std::string& arguments,
                   const std::string& setup)
    : tmux_(folder, Command(scratch_.path, arguments, setup)) {}

// A pane closed by its test leaves the shell waiting with no one to end it.
ZempPane::~ZempPane() {
  int pid = -1;
  std::ifstream(scratch_.path + "/shell.pid") >> pid;
  if (pid > 0) kill(pid, SIGTERM);
}

int ZempPane::Pid() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int pid = -1;
    std::ifstream(scratch_.path + "/pid") >> pid;
    if (pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool ZempPane::Signal(int signal) {
  int pid = Pid();
  return pid > 0 && kill(pid, signal) == 0;
}

std::string ZempPane::SttyBefore() const { return Slurp(scratch_.path + "/stty.before"); }
std::string ZempPane::SttyAfter() const { return Slurp(scratch_.path + "/stty.after"); }

EndlessFileIndex::EndlessFileIndex(Library& library, const std::string& head) : library_(library) {
  library.WriteText("fidx.head", head);
  if (mkfifo(library.Path("FIDX.DEF").c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed");
  }
}

EndlessFileIndex::~EndlessFileIndex() {
  int pid = -1;
  std::ifstream(library_.Path("generator.pid")) >> pid;
  if (pid > 0) kill(pid, SIGTERM);
}

// Opened for reading and writing, the FIFO never blocks the generator's
// start and never makes it die while zemp opens and closes its end.
std::string EndlessFileIndex::Setup() const {
  return "L=$(printf 'NOFILE.ZIP  1\\r'); (trap '' INT; cat fidx.head; exec yes \"$L\") "
         "1<>FIDX.DEF & echo $! > generator.pid;";
}

}  // namespace zemp::e2e
