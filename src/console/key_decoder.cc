/*
 * Turns a stream of bytes into a queue of keys with a small state machine. Feed passes bytes to
 * Take, which either queues a key or moves state_ along an escape sequence, and Next hands the
 * keys out in order. state_ and afterCr_ last between calls, so the bytes may be split anywhere.
 */
#include "console/key_decoder.h"

namespace zemp {
namespace {

constexpr unsigned char kEsc = 27;

bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

}  // namespace

Key KeyForByte(unsigned char byte) {
  switch (byte) {
    case 3: return {Key::kBreak};
    case 8:
    case 127: return {Key::kBackspace};
    case '\t': return {Key::kTab};
    case '\r':
    case '\n': return {Key::kEnter};
    case kEsc: return {Key::kEscape};
    default: return {Key::kCharacter, static_cast<char>(byte)};
  }
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char c : bytes) Take(static_cast<unsigned char>(c));
}

std::optional<Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

// Looks for a Ctrl-C before the queue is cleared, so the caller can still act on it. With afterCr_
// reset, an LF that comes next is an Enter of its own.
bool KeyDecoder::Discard() {
  bool breakTyped = false;
  for (const Key& key : keys_) breakTyped = breakTyped || key.kind == Key::kBreak;
  keys_.clear();
  state_ = kGround;
  afterCr_ = false;
  return breakTyped;
}

void KeyDecoder::Timeout() {
  if (state_ == kEscape) {
    keys_.push_back({Key::kEscape});
    state_ = kGround;
  } else if (state_ != kGround) {
    EndSequence();
  }
}

void KeyDecoder::EndSequence() {
  keys_.push_back({Key::kIgnored});
  state_ = kGround;
}

void KeyDecoder::Take(unsigned char byte) {
  switch (state_) {
    case kGround:
      // The CR has already given its Enter, so an LF straight after it is swallowed. Any other
      // byte clears the flag and is handled as usual.
      if (afterCr_) {
        afterCr_ = false;
        if (byte == '\n') return;
      }
      if (byte == kEsc && escapeSequences_) {
        state_ = kEscape;
        return;
      }
      afterCr_ = byte == '\r';
      keys_.push_back(KeyForByte(byte));
      return;

    case kEscape:
      if (byte == '[') {
        state_ = kCsiStart;
      } else if (byte == 'O') {
        state_ = kSs3;
      } else {
        // Esc and then a key that starts no sequence: both keys count.
        keys_.push_back({Key::kEscape});
        state_ = kGround;
        Take(byte);
      }
      return;

    case kCsiStart:
      if (byte == '[') {
        state_ = kCsiBracket;
        return;
      }
      // The byte after ESC [ may already be the final one, as in ESC [ A, so it is judged as a
      // kCsi byte at once.
      state_ = kCsi;
      [[fallthrough]];
    case kCsi:
      // Parameter and intermediate bytes, then one final byte.
      if (byte >= 0x20 && byte <= 0x3f) return;
      if (IsFinalByte(byte)) return EndSequence();
      break;

    // Needs its own state: "[" is itself in the final-byte range, so ESC [ [ A would otherwise end
    // early and leave "A" as a typed character.
    case kCsiBracket:
      if (IsFinalByte(byte)) return EndSequence();
      break;

    case kSs3:
      if (byte >= 0x30 && byte <= 0x3f) return;  // a modifier, as in ESC O 5 P
      if (IsFinalByte(byte)) return EndSequence();
      break;
  }
  // A byte that cannot go on the sequence breaks it off and counts on its own.
  EndSequence();
  // EndSequence has set state_ back to kGround, so this call goes no deeper: ESC [ 1 CR gives
  // kIgnored, then kEnter.
  Take(byte);
}

}  // namespace zemp
