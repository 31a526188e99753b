/*
 * Feeds byte strings to a KeyDecoder and compares the keys that come out, spelled as text. Decode
 * plays a list of reads and pauses through one decoder, and Spell empties its queue into a string.
 * The table covers input with escape sequences on; the last test covers them off.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemp {
namespace {

// The keys as text: characters as themselves, other keys by name.
std::string Spell(KeyDecoder& decoder) {
  // Takes the keys out of the decoder, so a second call spells only those finished since the
  // first.
  std::string text;
  while (std::optional<Key> key = decoder.Next()) {
    switch (key->kind) {
      case Key::kCharacter: text.push_back(key->character); break;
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

// An empty read stands for a pause long enough to end a pending Esc; the
// input ends with one too.
const std::string kPause;

struct DecodeCase {
  const char* what;
  std::vector<std::string> reads;
  std::string keys;
};
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

std::string Decode(bool escapeSequences, const std::vector<std::string>& reads) {
  KeyDecoder decoder(escapeSequences);
  std::string keys;
  for (const std::string& read : reads) {
    if (read.empty()) {
      decoder.Timeout();
    } else {
      decoder.Feed(read);
    }
    // Spelling after each step shows that a sequence split across reads is kept in the decoder's
    // state and not lost when the queue is emptied.
    keys += Spell(decoder);
  }
  // Without this last pause the Esc that ends "ab\x1b" would stay pending and be missing from the
  // result.
  decoder.Timeout();
  return keys + Spell(decoder);
}

// The reads of a case share one decoder, so "a\r" and then "\nb" must give a single Enter. Once a
// pause has made Esc a key, the "[A" after it is two plain characters. A literal such as "a\x7f"
// "b\b" is split because "b" is a hex digit and would join the escape before it.
const DecodeCase kTerminalInput[] = {
    {"characters", {"aZ 9~"}, "aZ 9~"},
    {"DEL and BS", {"a\x7f" "b\b"}, "a<BS>b<BS>"},
    {"CR, LF, and CR LF as one Enter", {"a\rb\nc\r\nd\n\n"},
     "a<Enter>b<Enter>c<Enter>d<Enter><Enter>"},
    {"CR and LF in separate reads", {"a\r", "\nb"}, "a<Enter>b"},
    {"tab and Ctrl-C", {"\t\x03"}, "<Tab><Break>"},
    {"high and control bytes are characters", {"\x01\xe9"}, "\x01\xe9"},
    {"lone Esc", {"ab\x1b"}, "ab<Esc>"},
    {"Esc, a pause, then a letter", {"\x1b", kPause, "[A"}, "<Esc>[A"},
    {"Esc then a key that starts no sequence", {"\x1bx"}, "<Esc>x"},
    {"Esc twice", {"\x1b\x1b", kPause}, "<Esc><Esc>"},
    {"arrows, CSI form", {"\x1b[A\x1b[B\x1b[C\x1b[Dz"},
     "<Ignored><Ignored><Ignored><Ignored>z"},
    {"arrows, SS3 form", {"\x1bOA\x1bOD"}, "<Ignored><Ignored>"},
    {"Delete and Home", {"\x1b[3~\x1b[1~\x1b[H"}, "<Ignored><Ignored><Ignored>"},
    {"function keys", {"\x1bOP\x1b[15~\x1b[24~\x1b[[A"},
     "<Ignored><Ignored><Ignored><Ignored>"},
    {"modified keys with parameters", {"\x1b[1;5C\x1b[3;2~\x1bO5P"},
     "<Ignored><Ignored><Ignored>"},
    {"a sequence split across reads", {"x\x1b", "[", "1;5", "Dy"}, "x<Ignored>y"},
    {"a sequence broken off by a control byte", {"\x1b[1\r"}, "<Ignored><Enter>"},
    {"a sequence cut short by a pause", {"\x1b[1", kPause, "5"}, "<Ignored>5"},
};

class TerminalBytesTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TerminalBytesTest, BecomeKeys) {
  EXPECT_EQ(Decode(true, GetParam().reads), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, TerminalBytesTest, testing::ValuesIn(kTerminalInput));

// With sequences off, Esc is queued at once and no state is entered, so the bytes after it are
// plain characters. CR LF is still one Enter, as that rule does not depend on the mode.
TEST(KeyDecoder, WithoutSequencesEscIsAlwaysTheKey) {
  EXPECT_EQ(Decode(false, {"\x1b[A\x1bOB\r\n"}), "<Esc>[A<Esc>OB<Enter>");
}

}  // namespace
}  // namespace zemp
