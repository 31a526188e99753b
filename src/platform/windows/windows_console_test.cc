/*
 * Checks two things without needing a real console: the keys that hand-built input records become,
 * and the behaviour of the host console on anonymous pipes. Each table row goes through KeysOf,
 * and its keys are spelled as text to be compared. The pipe tests hand pipe ends to
 * OpenHostConsole, which picks the plain display and keyboard for them, then drive both through a
 * Console and look at what came out. The pending stop signal is shared by the whole process and is
 * cleared when a host opens, so a test must note its stop after opening. Pipes are declared before
 * the host, so their handles outlive it.
 */
#include "platform/windows/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console/plain_screen.h"
#include "platform/stop_signal.h"
#include "text/stop.h"

namespace zemp {
namespace {

// ---------------------------------------------------------------------
// The keys of console input records.

INPUT_RECORD KeyRecord(WORD virtualKey, wchar_t character, bool down = true, WORD repeat = 1,
                       DWORD modifiers = 0) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = modifiers;
  return record;
}

// The keys as text, as the key decoder's tests spell them.
std::string Spell(const std::vector<Key>& keys) {
  // Names in angle brackets let one string comparison check the kind, order and number of keys:
  // two ignored keys read as "<Ignored><Ignored>", while no key at all is the empty string.
  std::string text;
  for (const Key& key : keys) {
    switch (key.kind) {
      case Key::kCharacter: text.push_back(key.character); break;
      case Key::kEnter: text += "<Enter>"; break;
      case Key::kBackspace: text += "<BS>"; break;
      case Key::kEscape: text += "<Esc>"; break;
      case Key::kTab: text += "<Tab>"; break;
      case Key::kBreak: text += "<Break>"; break;
      case Key::kIgnored: text += "<Ignored>"; break;
    }
  }
  return text;
}

struct KeyCase {
  const char* what;
  INPUT_RECORD record;
  std::string keys;
};
// Googletest finds this by the argument's type and shows the description when a case fails,
// instead of the raw bytes of the structure.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

// The event data stays zero, which is enough because KeysOf returns before looking at it for any
// type but KEY_EVENT.
INPUT_RECORD OtherRecord(WORD type) {
  INPUT_RECORD record = {};
  record.EventType = type;
  return record;
}

// A nonzero character decides the key by itself; with character 0 the virtual key does. So
// VK_ESCAPE with 0 is still Esc, VK_LEFT with 0 falls through to kIgnored, and VK_CAPITAL with 0
// is among the keys that type nothing and gives an empty string. The repeat count multiplies the
// result: 'y' with 3 gives "yyy".
const KeyCase kKeys[] = {
    {"a letter", KeyRecord('A', L'a'), "a"},
    {"a shifted letter", KeyRecord('A', L'A', true, 1, SHIFT_PRESSED), "A"},
    {"a key held down", KeyRecord('Y', L'y', true, 3), "yyy"},
    {"a key let go", KeyRecord('A', L'a', false), ""},
    {"Enter", KeyRecord(VK_RETURN, L'\r'), "<Enter>"},
    {"Backspace", KeyRecord(VK_BACK, L'\b'), "<BS>"},
    {"Ctrl-Backspace", KeyRecord(VK_BACK, 0x7f, true, 1, LEFT_CTRL_PRESSED), "<BS>"},
    {"Tab", KeyRecord(VK_TAB, L'\t'), "<Tab>"},
    {"Esc", KeyRecord(VK_ESCAPE, 0x1b), "<Esc>"},
    {"Esc without its character, as Wine gives it", KeyRecord(VK_ESCAPE, 0), "<Esc>"},
    {"Enter without its character", KeyRecord(VK_RETURN, 0), "<Enter>"},
    {"Ctrl-C while a line is asked", KeyRecord('C', 3, true, 1, LEFT_CTRL_PRESSED), "<Break>"},
    {"a control as a character, as the decoder has it",
     KeyRecord('A', 1, true, 1, LEFT_CTRL_PRESSED), "\x01"},
    {"Left", KeyRecord(VK_LEFT, 0), "<Ignored>"},
    {"Up held down", KeyRecord(VK_UP, 0, true, 2), "<Ignored><Ignored>"},
    {"Home", KeyRecord(VK_HOME, 0), "<Ignored>"},
    {"End", KeyRecord(VK_END, 0), "<Ignored>"},
    {"Del", KeyRecord(VK_DELETE, 0), "<Ignored>"},
    {"F1", KeyRecord(VK_F1, 0), "<Ignored>"},
    {"Shift alone", KeyRecord(VK_SHIFT, 0, true, 1, SHIFT_PRESSED), ""},
    {"Ctrl alone", KeyRecord(VK_CONTROL, 0, true, 1, LEFT_CTRL_PRESSED), ""},
    {"Caps Lock", KeyRecord(VK_CAPITAL, 0), ""},
    {"Ctrl-Break, which the control handler takes", KeyRecord(VK_CANCEL, 0), ""},
    {"an accented letter is its PC byte", KeyRecord('E', L'\u00e9'), "\x82"},
    {"a box line is its PC byte", KeyRecord(0, L'\u2554'), "\xc9"},
    {"a character the PC lacks", KeyRecord(0, L'\u20ac'), "<Ignored>"},
    {"Alt and a keypad number, when Alt is let go", KeyRecord(VK_MENU, L'\u00e9', false), "\x82"},
    {"Alt let go after nothing", KeyRecord(VK_MENU, 0, false), ""},
    {"a mouse move", OtherRecord(MOUSE_EVENT), ""},
    {"a resize, which the keyboard takes itself", OtherRecord(WINDOW_BUFFER_SIZE_EVENT), ""},
    {"a change of focus", OtherRecord(FOCUS_EVENT), ""},
};

class KeysOfTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeysOfTest, AreTheKeysTheDecoderGivesForWhatATerminalSends) {
  EXPECT_EQ(Spell(KeysOf(GetParam().record)), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(WindowsConsole, KeysOfTest, testing::ValuesIn(kKeys));

// ---------------------------------------------------------------------
// The plain mode, on pipes.

// Forgets, when a test ends, the stop that it noted.
struct StopForgotten {
  // Declared first in a test, it is destroyed last, after the host and its stop watch have gone.
  ~StopForgotten() { ClearStopSignal(); }
};

// Owns both ends of an anonymous pipe. The constructor uses EXPECT_TRUE because googletest's fatal
// assertions return from the function, which a constructor does not allow.
struct Pipe {
  explicit Pipe(DWORD size = 0) { EXPECT_TRUE(CreatePipe(&read, &write, nullptr, size)); }
  ~Pipe() {
    CloseHandle(read);
    if (write != nullptr) CloseHandle(write);
  }
  void Write(std::string_view text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(write, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
  }
  void CloseWriter() {
    CloseHandle(write);
    // The null keeps the destructor from closing the handle a second time.
    write = nullptr;
  }
  // Everything waiting to be read, without waiting.
  std::string Drain() {
    std::string text;
    DWORD waiting = 0;
    // Peeking first matters: a plain ReadFile on an empty pipe would block for as long as the
    // write end is open.
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      std::string bytes(waiting, '\0');
      DWORD got = 0;
      if (!ReadFile(read, bytes.data(), waiting, &got, nullptr)) break;
      text.append(bytes, 0, got);
    }
    return text;
  }
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

TEST(WindowsConsole, WithoutAConsoleReadsLinesAndPrintsThePresentedScreens) {
  Pipe input, output;
  input.Write("AB\r\nC\nD");
  input.CloseWriter();
  std::string error;
  auto host = OpenHostConsole(input.read, output.write, error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());

  const std::string aboveTheQuestion(17, '\n');
  console.PlaceCursor(18, 1);
  EXPECT_EQ(console.AskLine("Q? "), "AB");
  // Only the 17 rows above row 18 are out at this point; the question's own row follows with the
  // next Present, once the answer is on it.
  EXPECT_EQ(output.Drain(), aboveTheQuestion);
  console.PutText("done", 19, 1);
  console.Present();
  EXPECT_EQ(output.Drain(), "Q? AB\ndone\n\n");
  EXPECT_EQ(console.AskLine("Q? "), "C") << "CR LF ends one line";
  EXPECT_EQ(console.AskLine("Q? "), "D") << "the end of input ends the last line";
  EXPECT_EQ(console.AskLine("Q? "), "") << "after the end, every line is empty";
  console.Finish();
  // Finish prints the screen from its top again. The questions fill rows 18 to 21, so "Q? C" has
  // replaced "done" on row 19, and the last question loses its trailing space.
  EXPECT_EQ(output.Drain(), aboveTheQuestion + "Q? AB\nQ? C\nQ? D\nQ?\n\n");
}

TEST(WindowsConsole, AnOutputWhoseReaderHasGoneIsAFailedWrite) {
  Pipe input, output;
  input.CloseWriter();
  CloseHandle(output.read);
  output.read = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // for the destructor to close
  std::string error;
  auto host = OpenHostConsole(input.read, output.write, error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  console.PutText("PAIR", 4, 1);
  console.Present();
  // The display keeps the error number of the failed write, and its WriteFailure gives only the
  // system's text for it; the words before the colon are added above the display.
  EXPECT_EQ(console.OutputFailure(), "Cannot write standard output: Broken pipe");
}

// A pipe that nobody reads never holds up the stop: the last screen is
// given up once the write would wait, whether the pipe waits while it is
// full or, left so by another program, takes nothing.
class FullPipeTest : public testing::TestWithParam<DWORD> {};

TEST_P(FullPipeTest, AWriteThatWouldWaitNeverHoldsUpAStop) {
  StopForgotten forgotten;
  Pipe input, output(4096);
  input.CloseWriter();
  // Filling is done in no-wait mode, where a write to a full pipe returns at once with nothing
  // written; in waiting mode the last write would block, as nobody reads yet. Single bytes leave
  // no room for even the shortest later write.
  DWORD noWait = PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(output.write, &noWait, nullptr, nullptr));
  DWORD written = 1;
  while (WriteFile(output.write, "x", 1, &written, nullptr) && written == 1) {
  }
  // The two modes reach different exits of WriteOut. With PIPE_WAIT the write blocks until the
  // stop watch, which looks every 50 ms, cancels it; with PIPE_NOWAIT it succeeds with 0 bytes,
  // and WriteOut then sees the pending stop.
  DWORD mode = GetParam();
  ASSERT_TRUE(SetNamedPipeHandleState(output.write, &mode, nullptr, nullptr));  // full now

  std::string error;
  auto host = OpenHostConsole(input.read, output.write, error);
  ASSERT_TRUE(host) << error;
  Console console(host->display(), host->keyboard());
  console.PutText("the last screen", 1, 1);
  // This must follow OpenHostConsole, whose host clears any pending stop as it is built.
  NoteStopSignal(SIGTERM);
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Written by the reader thread and read here after the join, so it needs no lock.
  bool drained = false;
  // Draining is a way out for a stuck write: the test then fails on `drained` instead of hanging.
  // It goes on until Finish returns, since one drain may not make room for everything.
  std::thread reader([&] {  // reads only when the write still waits after 10 s
    if (WaitForSingleObject(finished, 10000) == WAIT_OBJECT_0) return;
    drained = true;
    while (WaitForSingleObject(finished, 0) == WAIT_TIMEOUT) output.Drain();
  });
  console.Finish();
  // Must come before the join, or the reader would wait out its 10 s and then drain without end.
  SetEvent(finished);
  reader.join();
  CloseHandle(finished);
  EXPECT_FALSE(drained) << "the write waited for the reader";
  // A write given up for a stop returns 0 from WriteOut, so the display records no failure.
  EXPECT_EQ(console.OutputFailure(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowsConsole, FullPipeTest, testing::Values(PIPE_WAIT, PIPE_NOWAIT),
                         [](const testing::TestParamInfo<DWORD>& info) {
                           return info.param == PIPE_WAIT ? "Waiting" : "NoWait";
                         });

}  // namespace
}  // namespace zemp
