#include "platform/posix/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/key_decoder.h"
#include "console/plain_screen.h"
#include "console/terminal_painter.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/owned_descriptor.h"
#include "platform/posix/posix_host.h"
#include "platform/stop_signal.h"
#include "text/printable_text.h"

namespace zemp {
namespace {

// While the scan runs, the terminal is brought up to date at most this often.
constexpr long kFrameNanoseconds = 40'000'000;
// Eight index lines take microseconds, far less than a frame.
constexpr unsigned kCallsPerClockRead = 16;
// How long the rest of an escape sequence may lag behind its Esc.
constexpr int kEscapeMilliseconds = 50;

// How long a write waits for a full terminal before it looks at the stop
// signal again.
constexpr int kOutputWaitMilliseconds = 100;

// The most a write is given at once: a pipe that polls writable takes this
// much without blocking.
constexpr size_t kOutputChunk = PIPE_BUF;

// Writes all of `bytes`, waiting while the descriptor is full. The write
// itself never waits past a stop signal: before each chunk the descriptor
// is polled, a short while at a time and with the stop signal looked at in
// between; once a stop signal is pending, what the descriptor takes at
// once is still written (the last screen), and the rest is given up, without
// a failure, as soon as it would wait. So neither a terminal held by Ctrl-S
// nor a pipe that nobody reads holds up the stop. Returns 0, or the
// system's error number when the write fails.
int WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    bool stopping = PendingStopSignal() != 0;
    pollfd writable = {fd, POLLOUT, 0};
    int ready = poll(&writable, 1, stopping ? 0 : kOutputWaitMilliseconds);
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) {
      if (stopping) return 0;
      continue;
    }
    ssize_t written = write(fd, bytes.data(), std::min(bytes.size(), kOutputChunk));
    if (written >= 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

long long NowNanoseconds() {
  timespec now;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // a few nanoseconds, fine enough
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return Nanoseconds(now);
}

class HostDisplay : public Display {
 public:
  // `echoingKeyboard`: the keyboard is a terminal, which echoes what is
  // typed while no line is asked.
  HostDisplay(int fd, bool terminal, bool echoingKeyboard)
      : fd_(fd), terminal_(terminal), echoingKeyboard_(echoingKeyboard) {}

  void Show(const ScreenGrid& grid, Moment moment) override {
    if (failure_ != 0) return;
    if (!terminal_) {
      if (std::string text = plainReport_.Take(grid, moment); !text.empty()) Write(text);
      return;
    }
    if (moment == Moment::kScanning) {
      // Called once for every index line: most calls only count, and one
      // in kCallsPerClockRead reads the clock, which a scan of a million
      // lines would otherwise read a million times.
      if (scanningCalls_++ % kCallsPerClockRead != 0) return;
      long long now = NowNanoseconds();
      if (now < nextFrame_) return;
      nextFrame_ = now + kFrameNanoseconds;
    }
    if (TakeRedraw()) painter_.RepaintAll();
    // Keys typed during the scan were echoed over the screen: the first view
    // of a question and the last screen show the grid alone again.
    bool firstAsking = moment == Moment::kAsking && lastMoment_ != Moment::kAsking;
    if (echoingKeyboard_ && (firstAsking || moment == Moment::kEnd)) painter_.RedrawCells();
    lastMoment_ = moment;
    frame_.clear();
    painter_.Paint(grid, frame_);
    Write(frame_);
  }

  void Bell() override {
    if (terminal_ && failure_ == 0) Write("\a");
  }

  std::string WriteFailure() const override {
    return failure_ == 0 ? std::string() : std::strerror(failure_);
  }

  void Note(std::string_view message) override {
    if (!terminal_) WriteOut(STDERR_FILENO, "zemp: " + PrintableText(message) + "\n");
  }

  void LineAsked(int row) override { plainReport_.LineAsked(row); }

 private:
  void Write(std::string_view bytes) {
    failure_ = WriteOut(fd_, bytes);
    // A terminal that cannot take output has been hung up: the run ends as
    // that signal would end it.
    if (failure_ == EIO && terminal_) {
      failure_ = 0;
      NoteStopSignal(SIGHUP);
    }
  }

  int fd_;
  bool terminal_;
  bool echoingKeyboard_;
  Moment lastMoment_ = Moment::kScanning;
  TerminalPainter painter_;
  std::string frame_;
  long long nextFrame_ = 0;
  unsigned scanningCalls_ = 0;
  int failure_ = 0;  // the error number of the write that failed; nothing is written after it
  PlainReport plainReport_;
};

class HostKeyboard : public Keyboard {
 public:
  HostKeyboard(int fd, bool terminal, int wakeFd)
      : fd_(fd), terminal_(terminal), wakeFd_(wakeFd), decoder_(terminal) {}

  void BeginLine() override {
    if (terminal_) EnterRawMode();
  }
  void EndLine() override { RestoreTerminal(); }

  Key ReadKey() override;

  void DiscardTypedAhead() override {
    if (!terminal_) return;
    // Whatever the terminal holds now was typed before; what is typed from
    // here on is the operator's answer.
    char bytes[4096];
    for (;;) {
      pollfd fds = {fd_, POLLIN, 0};
      if (poll(&fds, 1, 0) <= 0 || (fds.revents & POLLIN) == 0) break;
      ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got <= 0) break;  // a hang-up is seen by the next read
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
    }
    if (decoder_.Discard()) decoder_.Feed("\x03");
  }

  int PendingStopSignal() override { return zemp::PendingStopSignal(); }

 private:
  void DrainWakes() {
    char bytes[64];
    while (read(wakeFd_, bytes, sizeof bytes) > 0) {
    }
  }

  int fd_;
  bool terminal_;
  int wakeFd_;
  KeyDecoder decoder_;
  bool atEnd_ = false;
};

// A signal returns kIgnored at once, so that the console sees a pending stop
// and redraws after a resize.
Key HostKeyboard::ReadKey() {
  for (;;) {
    if (std::optional<Key> key = decoder_.Next()) return *key;
    if (zemp::PendingStopSignal()) return {Key::kIgnored};
    if (atEnd_) return {Key::kEnter};

    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = poll(fds, 2, decoder_.pending() ? kEscapeMilliseconds : -1);
    if (ready < 0 && errno == EINTR) return {Key::kIgnored};
    if (fds[1].revents & POLLIN) {
      DrainWakes();
      return {Key::kIgnored};
    }
    if (ready == 0) {
      decoder_.Timeout();
      continue;
    }

    char bytes[4096];
    ssize_t got = ready < 0 ? -1 : read(fd_, bytes, sizeof bytes);
    if (got > 0) {
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
    } else if (got < 0 && errno == EINTR) {
      return {Key::kIgnored};
    } else if (terminal_) {
      // The terminal was hung up, whether or not SIGHUP came with it: the
      // run ends as that signal would end it.
      NoteStopSignal(SIGHUP);
      return {Key::kIgnored};
    } else {
      // The end of input, or a fault on it: every further line reads as
      // empty.
      decoder_.Timeout();
      atEnd_ = true;
    }
  }
}

class PosixHostConsole : public HostConsole {
 public:
  // Takes over both ends of `wakePipe`.
  PosixHostConsole(int input, int output, bool inputTerminal, bool outputTerminal,
                   const int wakePipe[2])
      : wakePipe_(wakePipe),
        display_(output, outputTerminal, inputTerminal),
        keyboard_(input, inputTerminal, wakePipe[0]),
        signals_(wakePipe[1]) {}

  ~PosixHostConsole() override { RestoreTerminal(); }

  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }

 private:
  // Closed last, once no signal handler writes to it.
  struct WakePipe {
    explicit WakePipe(const int ends[2]) : read(ends[0]), write(ends[1]) {}
    OwnedDescriptor read;
    OwnedDescriptor write;
  };

  WakePipe wakePipe_;
  HostDisplay display_;
  HostKeyboard keyboard_;
  HostSignals signals_;
};

}  // namespace

std::unique_ptr<HostConsole> OpenHostConsole(int input, int output, std::string& error) {
  bool outputTerminal = isatty(output);
  winsize size = {};
  if (outputTerminal && ioctl(output, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0 && (size.ws_col < kScreenColumns || size.ws_row < kScreenRows - 1)) {
    error = "the terminal must be at least 80 columns by 24 rows; this one has " +
            std::to_string(size.ws_col) + " by " + std::to_string(size.ws_row);
    return nullptr;
  }

  termios found;
  bool inputTerminal = isatty(input) && tcgetattr(input, &found) == 0;
  if (inputTerminal) {
    termios raw = found;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | INPCK | PARMRK);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    KeepTerminalModes(input, found, raw);
  }

  int wakePipe[2];
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("Cannot open the console: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixHostConsole>(input, output, inputTerminal, outputTerminal,
                                            wakePipe);
}

bool WriteStandardOutput(std::string_view text, std::string& reason) {
  int error = WriteOut(STDOUT_FILENO, text);
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

std::unique_ptr<HostConsole> OpenHostConsole(std::string& error) {
  // A standard stream that was closed is opened on /dev/null for reading
  // only, so that no file the program opens later (the wake pipe, an index)
  // takes its number, while it still acts as closed: a closed input reads
  // as the end of input, and a write to a closed output fails.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) close(opened);
    }
  }
  return OpenHostConsole(STDIN_FILENO, STDOUT_FILENO, error);
}

}  // namespace zemp
