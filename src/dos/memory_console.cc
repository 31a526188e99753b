/*
 * Plays the screen and the keyboard without a terminal: screens shown while a key is asked for are
 * kept as text, and keys come from a queue filled beforehand.
 */
#include "dos/memory_console.h"

namespace zemp {

void MemoryDisplay::Show(const ScreenGrid& grid, Moment moment) {
  if (moment != Moment::kAsking) return;
  std::string screen;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string_view text = grid.Row(row);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    screen.append(text);
    screen.push_back('\n');
  }
  // Asking again on an unchanged screen adds nothing; a screen that comes back after another one
  // is kept again.
  if (askedScreens.empty() || askedScreens.back() != screen) askedScreens.push_back(screen);
}

void ScriptedKeyboard::Type(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': keys_.push_back({Key::kTab}); break;
      case 8:
      case 127: keys_.push_back({Key::kBackspace}); break;
      case 27: keys_.push_back({Key::kEscape}); break;
      case '\r':
      case '\n': keys_.push_back({Key::kEnter}); break;
      case 3: keys_.push_back({Key::kBreak}); break;
      default: keys_.push_back({Key::kCharacter, c}); break;
    }
  }
}

void ScriptedKeyboard::Answer(std::string_view text) {
  Type(text);
  keys_.push_back({Key::kEnter});
}

Key ScriptedKeyboard::ReadKey() {
  // A script that has run out answers Enter for ever, so the program goes on; these do not count
  // in linesAsked.
  if (keys_.empty()) return {Key::kEnter};
  Key key = keys_.front();
  keys_.pop_front();
  if (key.kind == Key::kEnter) ++linesAsked;
  return key;
}

std::string MemoryConsole::Row(int row) const {
  std::string text(console.grid().Row(row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace zemp
