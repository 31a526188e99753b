// The console's test face: a display that keeps what it was shown and a
// keyboard that types from a script.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace zemp {

class MemoryDisplay : public Display {
 public:
  void Show(const ScreenGrid& grid, Moment moment) override;
  void Bell() override { ++bells; }
  void Note(std::string_view message) override { notes.emplace_back(message); }

  int bells = 0;
  // The screen as it stood each time a line was asked, rows joined by "\n".
  std::vector<std::string> askedScreens;
  std::vector<std::string> notes;
};

class ScriptedKeyboard : public Keyboard {
 public:
  // Queues the characters of text as keys; Tab, Backspace (8 or 127), Esc,
  // CR or LF, and Ctrl-C (3) become those keys.
  void Type(std::string_view text);
  // Queues a whole answer: its characters, then Enter.
  void Answer(std::string_view text);
  // Queues keys as typed before the next question was on view: a discard
  // drops them (all but a Ctrl-C), and until then they come first.
  void TypeAhead(std::string_view text);
  // Makes the next screen write find this stop signal pending.
  void RaiseSignal(int signal) { pendingSignal_ = signal; }

  Key ReadKey() override;
  void DiscardTypedAhead() override;
  int PendingStopSignal() override { return pendingSignal_; }

  int linesAsked = 0;

 private:
  std::deque<Key> keys_;
  std::deque<Key> typedAhead_;
  int pendingSignal_ = 0;
};

// A console on the test faces, for unit tests.
struct MemoryConsole {
  MemoryDisplay display;
  ScriptedKeyboard keyboard;
  Console console{display, keyboard};

  // Row `row` of the screen, with its trailing blanks cut.
  std::string Row(int row) const;
};

}  // namespace zemp
