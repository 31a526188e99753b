#include "platform/windows/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <thread>

#include "console/key_decoder.h"
#include "console/pc_glyphs.h"
#include "console/plain_screen.h"
#include "console/terminal_painter.h"
#include "platform/stop_signal.h"
#include "platform/windows/windows_error.h"
#include "text/printable_text.h"

namespace zemp {
namespace {

// While the scan runs, the console is brought up to date at most this often.
constexpr ULONGLONG kFrameMilliseconds = 40;
// Eight index lines take microseconds, far less than a frame.
constexpr unsigned kCallsPerClockRead = 16;
// While a stop is pending, a call that waits on another program is given
// up after at most this long.
constexpr DWORD kStopWatchMilliseconds = 50;
// How long a write waits before it tries a full pipe in no-wait mode again.
constexpr DWORD kFullPipeMilliseconds = 10;
// The most one write hands over.
constexpr size_t kWriteChunk = 1 << 16;
constexpr size_t kConsoleChunk = 8192;  // UTF-16 units

// A call that may wait on another program (a write to a pipe that nobody
// reads or to a console held by a selection, a read of a pipe) is made with
// its thread noted here, so that once a stop is pending the stop watch
// cancels it. The lock keeps the cancel to that call: no other I/O of the
// thread's, before or after it, can be cancelled.
SRWLOCK gBlockedLock = SRWLOCK_INIT;
HANDLE gBlockedThread = nullptr;

HANDLE ThisThread() {
  thread_local HANDLE handle = [] {
    HANDLE duplicate = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicate, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    return duplicate;
  }();
  return handle;
}

template <typename Call>
BOOL Cancellable(Call call) {
  AcquireSRWLockExclusive(&gBlockedLock);
  gBlockedThread = ThisThread();
  ReleaseSRWLockExclusive(&gBlockedLock);
  BOOL done = call();
  DWORD error = GetLastError();
  AcquireSRWLockExclusive(&gBlockedLock);
  gBlockedThread = nullptr;
  ReleaseSRWLockExclusive(&gBlockedLock);
  SetLastError(error);
  return done;
}

void CancelBlockedCall() {
  AcquireSRWLockExclusive(&gBlockedLock);
  if (gBlockedThread != nullptr) CancelSynchronousIo(gBlockedThread);
  ReleaseSRWLockExclusive(&gBlockedLock);
}

// Writes all of `bytes` to a file or pipe, waiting while it is full; once
// a stop is pending, what it takes at once is still written (the last
// screen), and a write that waits is given up, without a failure. Returns
// 0 or the error number.
int WriteOut(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kWriteChunk));
    DWORD written = 0;
    BOOL done = Cancellable([&] { return WriteFile(handle, bytes.data(), chunk, &written, nullptr); });
    if (!done) {
      DWORD error = GetLastError();
      if (error != ERROR_OPERATION_ABORTED) return ErrorNumberOf(error);
      if (PendingStopSignal() != 0) return 0;
    } else if (written == 0) {
      // A pipe that another program left in its no-wait mode takes nothing
      // while it is full: wait a little, as for any full pipe.
      if (PendingStopSignal() != 0) return 0;
      Sleep(kFullPipeMilliseconds);
    }
    bytes.remove_prefix(std::min<size_t>(written, bytes.size()));
  }
  return 0;
}

std::wstring Widen(std::string_view utf8) {
  std::wstring wide;
  if (utf8.empty()) return wide;
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   nullptr, 0);
  wide.resize(static_cast<size_t>(std::max(length, 0)));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Writes UTF-16 text to a console. False when the console cannot be written
// (it was closed); a write given up for a stop counts as written.
bool WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min(text.size(), kConsoleChunk));
    DWORD written = 0;
    BOOL done = Cancellable([&] { return WriteConsoleW(console, text.data(), chunk, &written, nullptr); });
    if (!done) return GetLastError() == ERROR_OPERATION_ABORTED && PendingStopSignal() != 0;
    text.remove_prefix(std::min<size_t>(written, text.size()));
  }
  return true;
}

// ---------------------------------------------------------------------
// What the console was found in, to be put back on every way out.

struct KeptModes {
  HANDLE input = nullptr;
  DWORD inputFound = 0;
  DWORD inputRaw = 0;
  HANDLE output = nullptr;
  DWORD outputFound = 0;
};
KeptModes gKept;
volatile LONG gInputRaw = 0;
volatile LONG gOutputChanged = 0;

void RestoreInput() {
  if (InterlockedExchange(&gInputRaw, 0) != 0) SetConsoleMode(gKept.input, gKept.inputFound);
}

void RestoreConsole() {
  RestoreInput();
  if (InterlockedExchange(&gOutputChanged, 0) != 0) SetConsoleMode(gKept.output, gKept.outputFound);
}

bool EnterRawInput() {
  if (gKept.input == nullptr || !SetConsoleMode(gKept.input, gKept.inputRaw)) return false;
  InterlockedExchange(&gInputRaw, 1);
  return true;
}

LPTOP_LEVEL_EXCEPTION_FILTER gFoundCrashFilter = nullptr;

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  RestoreConsole();
  return gFoundCrashFilter != nullptr ? gFoundCrashFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

using SignalHandler = void (*)(int);
SignalHandler gFoundAbort = SIG_DFL;

void OnAbort(int) {
  RestoreConsole();
  std::signal(SIGABRT, gFoundAbort == SIG_IGN ? SIG_DFL : gFoundAbort);
  std::raise(SIGABRT);
}

// Ctrl-C, Ctrl-Break and the console's close: each is the run's stop signal
// (see windows_console.h), seen at the next index line or key.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: NoteStopSignal(SIGINT); return TRUE;
    case CTRL_BREAK_EVENT: NoteStopSignal(SIGBREAK); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT: NoteStopSignal(kHangUpSignal); break;
    default: NoteStopSignal(SIGTERM); break;
  }
  // The system ends the process as soon as this returns (or a few seconds
  // after the event): the run ends itself first, as for any stop, and its
  // exit ends this thread.
  for (;;) Sleep(INFINITE);
}

// ---------------------------------------------------------------------
// Keys.

bool TypesNothing(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_PAUSE:
    case VK_CANCEL:  // Ctrl-Break comes to the control handler
      return true;
    default:
      return false;
  }
}

std::optional<Key> NamedKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_RETURN: return Key{Key::kEnter};
    case VK_BACK: return Key{Key::kBackspace};
    case VK_TAB: return Key{Key::kTab};
    case VK_ESCAPE: return Key{Key::kEscape};
    default: return std::nullopt;
  }
}

Key CharacterKey(wchar_t character) {
  if (character < 0x80) return KeyForByte(static_cast<unsigned char>(character));
  int byte = PcByteOf(static_cast<char16_t>(character));
  if (byte < 0) return {Key::kIgnored};
  return {Key::kCharacter, static_cast<char>(byte)};
}

// ---------------------------------------------------------------------
// The display.

class WindowsDisplay : public Display {
 public:
  enum class Face { kPlain, kVirtualTerminal, kCells };

  WindowsDisplay(HANDLE output, Face face) : output_(output), face_(face) {
    for (auto& row : shown_) row.fill(' ');
  }

  void Show(const ScreenGrid& grid, Moment moment) override {
    if (failure_ != 0) return;
    if (face_ == Face::kPlain) {
      if (std::string text = plainReport_.Take(grid, moment); !text.empty()) {
        failure_ = WriteOut(output_, text);
      }
      return;
    }
    if (moment == Moment::kScanning) {
      // Called once for every index line: most calls only count, and one
      // in kCallsPerClockRead reads the clock.
      if (scanningCalls_++ % kCallsPerClockRead != 0) return;
      ULONGLONG now = GetTickCount64();
      if (now < nextFrame_) return;
      nextFrame_ = now + kFrameMilliseconds;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return HungUp();
    // A window moved or resized lost what it showed: all of it is drawn anew.
    if (std::memcmp(&info.srWindow, &window_, sizeof window_) != 0) {
      window_ = info.srWindow;
      painter_.RepaintAll();
      repaintCells_ = true;
    }
    bool written;
    if (face_ == Face::kVirtualTerminal) {
      frame_.clear();
      painter_.Paint(grid, frame_);
      written = frame_.empty() || WriteConsoleText(output_, Widen(frame_));
    } else {
      written = PaintCells(grid, info);
    }
    if (!written) HungUp();
  }

  void Bell() override {
    if (face_ != Face::kPlain && failure_ == 0 && !WriteConsoleText(output_, L"\a")) HungUp();
  }

  std::string WriteFailure() const override {
    return failure_ == 0 ? std::string() : std::strerror(failure_);
  }

  void Note(std::string_view message) override {
    if (face_ == Face::kPlain) {
      WriteOut(GetStdHandle(STD_ERROR_HANDLE), "zemp: " + PrintableText(message) + "\n");
    }
  }

  void LineAsked(int row) override { plainReport_.LineAsked(row); }

 private:
  // A console that cannot be written has been closed: the run ends as a
  // terminal's hang-up ends it.
  void HungUp() { NoteStopSignal(kHangUpSignal); }

  // Brings the cells of rows 1 to 24 of the window, and the cursor, from
  // the last frame to `grid`, as the terminal painter does with its
  // sequences; false when the console cannot be written.
  bool PaintCells(const ScreenGrid& grid, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SHORT left = window_.Left;
    const SHORT top = window_.Top;
    DWORD done;
    bool anything = false;
    if (repaintCells_ || grid.clears() != clears_) {
      // Whole rows of the window, in the console's colours, as a terminal
      // erases a line.
      DWORD width = static_cast<DWORD>(window_.Right - left + 1);
      for (int row = 1; row < kScreenRows; ++row) {
        COORD at = {left, static_cast<SHORT>(top + row - 1)};
        if (!FillConsoleOutputCharacterW(output_, L' ', width, at, &done) ||
            !FillConsoleOutputAttribute(output_, info.wAttributes, width, at, &done)) {
          return false;
        }
        shown_[row - 1].fill(' ');
      }
      clears_ = grid.clears();
      repaintCells_ = false;
      anything = true;
    }
    for (int row = 1; row < kScreenRows; ++row) {
      std::string_view want = grid.Row(row);
      auto& have = shown_[row - 1];
      int first = 0;
      while (first < kScreenColumns && want[first] == have[first]) ++first;
      if (first == kScreenColumns) continue;
      int last = kScreenColumns - 1;
      while (want[last] == have[last]) --last;
      wchar_t text[kScreenColumns];
      for (int column = first; column <= last; ++column) {
        text[column - first] = PcGlyph(static_cast<unsigned char>(want[column]));
        have[column] = want[column];
      }
      COORD at = {static_cast<SHORT>(left + first), static_cast<SHORT>(top + row - 1)};
      if (!WriteConsoleOutputCharacterW(output_, text, static_cast<DWORD>(last - first + 1), at,
                                        &done)) {
        return false;
      }
      anything = true;
    }
    if (anything || grid.cursorRow() != cursorRow_ || grid.cursorColumn() != cursorColumn_) {
      cursorRow_ = grid.cursorRow();
      cursorColumn_ = grid.cursorColumn();
      COORD at = {static_cast<SHORT>(left + cursorColumn_ - 1),
                  static_cast<SHORT>(top + cursorRow_ - 1)};
      if (!SetConsoleCursorPosition(output_, at)) return false;
    }
    return true;
  }

  HANDLE output_;
  Face face_;
  int failure_ = 0;  // the error number of the write that failed; nothing is written after it
  PlainReport plainReport_;
  ULONGLONG nextFrame_ = 0;
  unsigned scanningCalls_ = 0;
  SMALL_RECT window_ = {-1, -1, -1, -1};  // the console window's place when last drawn
  TerminalPainter painter_;
  std::string frame_;
  // The cells as drawn last, for the cell face.
  std::array<std::array<char, kScreenColumns>, kScreenRows - 1> shown_;
  unsigned clears_ = 0;
  bool repaintCells_ = false;
  int cursorRow_ = 0;  // where the cursor was last put; 0 before the first frame
  int cursorColumn_ = 0;
};

// ---------------------------------------------------------------------
// The keyboards.

// A console on the input: its key records, read while a line is asked.
// `wake` is set while a stop is pending, so that a wait for a key ends.
class ConsoleKeyboard : public Keyboard {
 public:
  ConsoleKeyboard(HANDLE input, HANDLE wake) : input_(input), wake_(wake) {}

  void BeginLine() override { EnterRawInput(); }
  void EndLine() override { RestoreInput(); }

  // A stop, a resize and a console that can no longer be read return
  // kIgnored at once, so that the console sees the stop, or redraws.
  Key ReadKey() override {
    for (;;) {
      if (!keys_.empty()) {
        Key key = keys_.front();
        keys_.pop_front();
        return key;
      }
      if (zemp::PendingStopSignal()) return {Key::kIgnored};
      HANDLE waits[2] = {input_, wake_};
      DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 + 1) return {Key::kIgnored};
      if (woken != WAIT_OBJECT_0 || !TakeRecords()) {
        NoteStopSignal(kHangUpSignal);
        return {Key::kIgnored};
      }
    }
  }

  void DiscardTypedAhead() override {
    // Whatever the console holds now was typed before; what is typed from
    // here on is the operator's answer. A Ctrl-C among it still counts.
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0 && TakeRecords()) {
    }
    bool breakTyped = std::any_of(keys_.begin(), keys_.end(),
                                  [](const Key& key) { return key.kind == Key::kBreak; });
    keys_.clear();
    if (breakTyped) keys_.push_back({Key::kBreak});
  }

  int PendingStopSignal() override { return zemp::PendingStopSignal(); }

 private:
  // Reads the records waiting, as keys; false when the console cannot be
  // read.
  bool TakeRecords() {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) return false;
    if (waiting == 0) return true;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, 64), &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) keys_.push_back({Key::kIgnored});
      for (const Key& key : KeysOf(records[i])) keys_.push_back(key);
    }
    return true;
  }

  HANDLE input_;
  HANDLE wake_;
  std::deque<Key> keys_;
};

// A file or pipe on the input: one line read at a time, as on POSIX.
class PlainKeyboard : public Keyboard {
 public:
  explicit PlainKeyboard(HANDLE input) : input_(input), decoder_(false) {}

  Key ReadKey() override {
    for (;;) {
      if (std::optional<Key> key = decoder_.Next()) return *key;
      if (zemp::PendingStopSignal()) return {Key::kIgnored};
      if (atEnd_) return {Key::kEnter};
      char bytes[4096];
      DWORD got = 0;
      BOOL done = Cancellable([&] { return ReadFile(input_, bytes, sizeof bytes, &got, nullptr); });
      if (done && got > 0) {
        decoder_.Feed(std::string_view(bytes, got));
      } else if (!done && GetLastError() == ERROR_OPERATION_ABORTED) {
        return {Key::kIgnored};
      } else {
        // The end of input, or a fault on it: every further line reads as
        // empty.
        decoder_.Timeout();
        atEnd_ = true;
      }
    }
  }

  int PendingStopSignal() override { return zemp::PendingStopSignal(); }

 private:
  HANDLE input_;
  KeyDecoder decoder_;
  bool atEnd_ = false;
};

// ---------------------------------------------------------------------
// The console.

// Wine's console takes the control sequences, but keeps its own picture of
// the screen, which they leave out, and draws over them from it now and
// then: there the grid is drawn cell by cell, which its picture holds.
bool WineConsole() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsHostConsole : public HostConsole {
 public:
  WindowsHostConsole(HANDLE input, bool inputConsole, HANDLE output, WindowsDisplay::Face face)
      : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        quit_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        display_(output, face) {
    if (inputConsole) {
      keyboard_ = std::make_unique<ConsoleKeyboard>(input, wake_);
    } else {
      keyboard_ = std::make_unique<PlainKeyboard>(input);
    }
    ClearStopSignal();
    gFoundCrashFilter = SetUnhandledExceptionFilter(OnCrash);
    gFoundAbort = std::signal(SIGABRT, OnAbort);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // The stop watch: once a stop is pending, it ends every wait on the
    // keyboard or on another program, over and over, until the run ends.
    stopWatch_ = std::thread([this] {
      while (WaitForSingleObject(quit_, kStopWatchMilliseconds) == WAIT_TIMEOUT) {
        if (PendingStopSignal() == 0) continue;
        SetEvent(wake_);
        CancelBlockedCall();
      }
    });
  }

  ~WindowsHostConsole() override {
    SetEvent(quit_);
    stopWatch_.join();
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    RestoreConsole();
    std::signal(SIGABRT, gFoundAbort == SIG_ERR ? SIG_DFL : gFoundAbort);
    SetUnhandledExceptionFilter(gFoundCrashFilter);
    gKept = KeptModes();
    CloseHandle(quit_);
    CloseHandle(wake_);
  }

  Display& display() override { return display_; }
  Keyboard& keyboard() override { return *keyboard_; }

 private:
  HANDLE wake_;
  HANDLE quit_;
  WindowsDisplay display_;
  std::unique_ptr<Keyboard> keyboard_;
  std::thread stopWatch_;
};

}  // namespace

std::vector<Key> KeysOf(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return {};
  const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
  wchar_t character = event.uChar.UnicodeChar;
  if (!event.bKeyDown) {
    // Alt held while a number is typed on the keypad types its character
    // as Alt is let go.
    if (event.wVirtualKeyCode == VK_MENU && character != 0) return {CharacterKey(character)};
    return {};
  }
  Key key;
  if (character != 0) {
    key = CharacterKey(character);
  } else if (std::optional<Key> named = NamedKey(event.wVirtualKeyCode)) {
    key = *named;  // as Wine's console gives them, without their character
  } else if (TypesNothing(event.wVirtualKeyCode)) {
    return {};
  } else {
    key = {Key::kIgnored};
  }
  return std::vector<Key>(std::max<WORD>(event.wRepeatCount, 1), key);
}

std::unique_ptr<HostConsole> OpenHostConsole(HANDLE input, HANDLE output, std::string& error,
                                             ConsoleDrawing drawing) {
  DWORD outputMode = 0;
  bool outputConsole = GetConsoleMode(output, &outputMode) != 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (outputConsole && GetConsoleScreenBufferInfo(output, &info)) {
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns < kScreenColumns || rows < kScreenRows - 1) {
      error = "the terminal must be at least 80 columns by 24 rows; this one has " +
              std::to_string(columns) + " by " + std::to_string(rows);
      return nullptr;
    }
  }

  static bool atExitSet = false;
  if (!atExitSet) atExitSet = std::atexit(RestoreConsole) == 0;

  DWORD inputMode = 0;
  bool inputConsole = GetConsoleMode(input, &inputMode) != 0;
  gKept = KeptModes();
  if (inputConsole) {
    gKept.input = input;
    gKept.inputFound = inputMode;
    // Keys one by one, with no echo, no line editing and Ctrl-C as a key;
    // a resize comes as a record.
    gKept.inputRaw = (inputMode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                    ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                     ENABLE_WINDOW_INPUT;
  }

  WindowsDisplay::Face face = WindowsDisplay::Face::kPlain;
  if (outputConsole) {
    gKept.output = output;
    gKept.outputFound = outputMode;
    face = WindowsDisplay::Face::kCells;
    bool sequences = drawing == ConsoleDrawing::kSequences ||
                     (drawing == ConsoleDrawing::kAsAllowed && !WineConsole());
    if (sequences && SetConsoleMode(output, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      InterlockedExchange(&gOutputChanged, 1);
      face = WindowsDisplay::Face::kVirtualTerminal;
    }
  }
  return std::make_unique<WindowsHostConsole>(input, inputConsole, output, face);
}

std::unique_ptr<HostConsole> OpenHostConsole(std::string& error) {
  return OpenHostConsole(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), error);
}

bool WriteStandardOutput(std::string_view text, std::string& reason) {
  int error = WriteOut(GetStdHandle(STD_OUTPUT_HANDLE), text);
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

}  // namespace zemp
