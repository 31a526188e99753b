/*
 * Joins the screen grid, the display and the keyboard. The writing methods change grid_ and then
 * hand it to display_ with a Moment that says why, so the display can decide what to do with it.
 * AskLine runs the line editor on the same grid, echoing keys at the cursor. A Ctrl-C or stop
 * signal leaves as a ProgramStop that carries the exit status from EndFor.
 */
#include "console/console.h"

#include <csignal>

#include "text/stop.h"

namespace zemp {
namespace {
constexpr int kBreakStatus = 128 + SIGINT;
}

Console::Console(Display& display, Keyboard& keyboard)
    : display_(display), keyboard_(keyboard) {}

void Console::PutText(std::string_view text, int row, int column) {
  if (text.empty()) return;
  grid_.Put(text, row, column);
  display_.Show(grid_, Moment::kScanning);
}

void Console::PutText(std::initializer_list<PlacedText> texts) {
  bool written = false;
  for (const PlacedText& placed : texts) {
    if (placed.text.empty()) continue;
    grid_.Put(placed.text, placed.row, placed.column);
    written = true;
  }
  if (written) display_.Show(grid_, Moment::kScanning);
}

void Console::ClearScreen() {
  grid_.ClearRows1To24();
  display_.Show(grid_, Moment::kScanning);
}

void Console::PlaceCursor(int row, int column) {
  grid_.PlaceCursor(row, column);
  display_.Show(grid_, Moment::kScanning);
}

void Console::PrintText(std::string_view text) {
  grid_.Print(text);
  display_.Show(grid_, Moment::kScanning);
}

void Console::PrintLine(std::string_view text) {
  grid_.Print(text);
  grid_.NewLine();
  display_.Show(grid_, Moment::kScanning);
}

void Console::StopIfSignalled() {
  // The signal is asked first, so it decides how the run ends when the output has failed as well.
  if (int signal = keyboard_.PendingStopSignal()) throw ProgramStop{StoppedBy(signal)};
  if (std::string failure = OutputFailure(); !failure.empty()) throw FileFailure(failure);
}

int Console::StoppedBy(int signal) {
  // EndFor prints "*Break*" wherever the cursor stands, so the cursor has to be at row 21 before
  // the call.
  grid_.PlaceCursor(21, 1);
  return EndFor(signal);
}

std::string Console::OutputFailure() const {
  std::string reason = display_.WriteFailure();
  return reason.empty() ? reason : "Cannot write standard output: " + reason;
}

void Console::Present() { display_.Show(grid_, Moment::kReported); }

void Console::ShowNow() { display_.Show(grid_, Moment::kWaiting); }

void Console::Finish() { display_.Show(grid_, Moment::kEnd); }

void Console::Stop(int signal) { throw ProgramStop{EndFor(signal)}; }

// Changes the grid without showing it; a later Show brings the result on view. SIGTERM, for
// example, is 15 and gives status 143.
int Console::EndFor(int signal) {
  if (signal == SIGINT) {
    grid_.Print("*Break*");
    grid_.NewLine();
    return kBreakStatus;
  }
  grid_.PlaceCursor(21, 1);
  return 128 + signal;
}

std::string Console::AskLine(std::string_view prompt, TypedAhead typedAhead) {
  // Must come before the prompt is printed, since printing can wrap and move the cursor off the
  // question's row.
  display_.LineAsked(grid_.cursorRow());
  grid_.Print(prompt);
  std::string entry;

  // The destructor ends the line on every way out of AskLine, including the exception from Stop.
  struct LineMode {
    Keyboard& keyboard;
    explicit LineMode(Keyboard& k) : keyboard(k) { keyboard.BeginLine(); }
    ~LineMode() { keyboard.EndLine(); }
  } lineMode(keyboard_);

  auto type = [&](char c) {
    entry.push_back(c);
    grid_.Print(std::string_view(&c, 1));
  };
  auto rubOut = [&] {
    // Needs a non-empty entry. Put leaves the cursor alone, so the next character lands on the
    // blanked cell.
    entry.pop_back();
    grid_.CursorBack();
    grid_.Put(" ", grid_.cursorRow(), grid_.cursorColumn());
  };

  for (;;) {
    display_.Show(grid_, Moment::kAsking);
    if (typedAhead == TypedAhead::kDiscarded) {
      keyboard_.DiscardTypedAhead();
      // Only the first pass discards; keys typed while the line is on view must count.
      typedAhead = TypedAhead::kKept;
    }
    Key key = keyboard_.ReadKey();
    // Asked before the key is used, so a signal that came during the wait wins even over Enter.
    if (int signal = keyboard_.PendingStopSignal()) Stop(signal);
    switch (key.kind) {
      case Key::kCharacter:
        if (entry.size() < kMaxEntry) {
          type(key.character);
        } else {
          display_.Bell();
        }
        break;
      case Key::kTab:
        if (entry.size() >= kMaxEntry) display_.Bell();
        // Adds at least one blank: 3 characters grow to 8, and 8 grow to 16. From 250 it stops at
        // 255, short of 256.
        do {
          if (entry.size() >= kMaxEntry) break;
          type(' ');
        } while (entry.size() % 8 != 0);
        break;
      case Key::kBackspace:
        if (!entry.empty()) rubOut();
        break;
      case Key::kEscape:
        while (!entry.empty()) rubOut();
        break;
      case Key::kBreak:
        Stop(SIGINT);
      case Key::kEnter:
        grid_.NewLine();
        display_.Show(grid_, Moment::kAnswered);
        return entry;
      case Key::kIgnored:
        break;
    }
  }
}

}  // namespace zemp
