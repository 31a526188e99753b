#include "text/printable_text.h"

#include <cstdint>

namespace zemp {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text`, with
// its character in `code`; 0 when none starts there (an ASCII byte, a stray
// continuation byte, an overlong or cut-short sequence, a surrogate).
size_t Utf8Sequence(std::string_view text, uint32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t length;
  uint32_t smallest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, smallest = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, smallest = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, smallest = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) return 0;
    code = code << 6 | (byte & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = static_cast<unsigned char>(text[0]);
    size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      // A byte on its own: a raw C1 byte is a control to a terminal that
      // reads eight-bit controls.
      length = 1;
      code = static_cast<unsigned char>(text[0]);
      printable.push_back(IsControl(code) ? '?' : text[0]);
    } else if (IsControl(code)) {
      printable.push_back('?');
    } else {
      printable.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return printable;
}

}  // namespace zemp
