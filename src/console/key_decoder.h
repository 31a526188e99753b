// Turns the bytes that a keyboard sends into the keys of the console.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "console/console.h"

namespace zemp {

// The key that one byte is on its own: Ctrl-C is kBreak, BS and DEL are
// kBackspace, Tab, Esc, CR and LF are their keys, and every other byte is a
// character.
Key KeyForByte(unsigned char byte);

// Decodes a stream of bytes into keys: Ctrl-C is kBreak, BS and DEL are
// kBackspace, Tab, Esc, CR and LF are their keys (a CR followed by an LF is
// one Enter), and every other byte is a character.
// With escape sequences on (a terminal), the sequences that arrows, function
// keys, Home or Delete send (ESC [ ... or ESC O ...) are taken whole and read
// as one kIgnored key, and a lone Esc is told from the start of a sequence by
// the pause after it: the caller waits a short time for more bytes while
// pending() and calls Timeout() when none came. An Esc followed by a byte
// that starts no sequence is the Esc key, then that byte's key.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool escapeSequences) : escapeSequences_(escapeSequences) {}

  // Takes bytes as they arrive; a sequence may be split across calls.
  void Feed(std::string_view bytes);

  // The next complete key, if any.
  std::optional<Key> Next();

  // An Esc or an unfinished escape sequence waits for its next byte.
  bool pending() const { return state_ != kGround; }

  // No further byte came in time: a lone Esc becomes kEscape, an unfinished
  // sequence kIgnored.
  void Timeout();

  // Drops every key decoded and not yet taken, and any sequence under way.
  // True when a Ctrl-C was among them.
  bool Discard();

 private:
  enum State {
    kGround,
    kEscape,      // after ESC
    kCsiStart,    // after ESC [
    kCsi,         // in the parameters of ESC [
    kCsiBracket,  // after ESC [ [ (the Linux console's F1 to F5)
    kSs3,         // after ESC O
  };

  void Take(unsigned char byte);
  // Ends the sequence under way as one kIgnored key.
  void EndSequence();

  bool escapeSequences_;
  State state_ = kGround;
  bool afterCr_ = false;
  std::deque<Key> keys_;
};

}  // namespace zemp
