/*
 * Keeps screens and keys in memory, so that a test can script a session and look at what was
 * shown. Text becomes keys in one of two queues, and ReadKey empties the typed-ahead queue before
 * it turns to the scripted one. Show copies the grid as text only at the moment a line is asked.
 */
#include "platform/memory/memory_console.h"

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
  // The same screen shown twice running is kept once.
  if (askedScreens.empty() || askedScreens.back() != screen) askedScreens.push_back(screen);
}

namespace {
void QueueKeys(std::string_view text, std::deque<Key>& keys) {
  for (char c : text) {
    switch (c) {
      case '\t': keys.push_back({Key::kTab}); break;
      case 8:
      case 127: keys.push_back({Key::kBackspace}); break;
      case 27: keys.push_back({Key::kEscape}); break;
      case '\r':
      case '\n': keys.push_back({Key::kEnter}); break;
      case 3: keys.push_back({Key::kBreak}); break;
      default: keys.push_back({Key::kCharacter, c}); break;
    }
  }
}
}  // namespace

void ScriptedKeyboard::Type(std::string_view text) { QueueKeys(text, keys_); }

void ScriptedKeyboard::TypeAhead(std::string_view text) { QueueKeys(text, typedAhead_); }

void ScriptedKeyboard::DiscardTypedAhead() {
  bool breakTyped = false;
  for (const Key& key : typedAhead_) breakTyped = breakTyped || key.kind == Key::kBreak;
  typedAhead_.clear();
  // Several Ctrl-Cs come back as one.
  if (breakTyped) typedAhead_.push_back({Key::kBreak});
}

void ScriptedKeyboard::Answer(std::string_view text) {
  Type(text);
  keys_.push_back({Key::kEnter});
}

Key ScriptedKeyboard::ReadKey() {
  std::deque<Key>& keys = typedAhead_.empty() ? keys_ : typedAhead_;
  // A script that has run out answers Enter, so a question still gets its end; linesAsked does not
  // count it.
  if (keys.empty()) return {Key::kEnter};
  Key key = keys.front();
  keys.pop_front();
  if (key.kind == Key::kEnter) ++linesAsked;
  return key;
}

std::string MemoryConsole::Row(int row) const {
  std::string text(console.grid().Row(row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace zemp
