#include "console/pc_glyphs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zemp {
namespace {

// The PC character set's glyphs for the control bytes (NUL shows blank) and
// for the bytes from 80h up.
constexpr char16_t kControlGlyphs[] =
    u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char16_t kDeleteGlyph = u'⌂';
constexpr char16_t kHighGlyphs[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
static_assert(sizeof(kControlGlyphs) / sizeof(char16_t) == 32 + 1);
static_assert(sizeof(kHighGlyphs) / sizeof(char16_t) == 128 + 1);

// Every glyph with its byte, in the order of the glyphs, for the look-up
// the other way; a blank is 20h, not NUL.
using GlyphTable = std::array<std::pair<char16_t, unsigned char>, 255>;
GlyphTable SortedGlyphs() {
  GlyphTable table;
  for (int byte = 1; byte < 256; ++byte) {
    table[byte - 1] = {PcGlyph(static_cast<unsigned char>(byte)), static_cast<unsigned char>(byte)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

char16_t PcGlyph(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7f) return byte;
  return byte < 0x20 ? kControlGlyphs[byte] : byte == 0x7f ? kDeleteGlyph : kHighGlyphs[byte - 0x80];
}

int PcByteOf(char16_t character) {
  static const GlyphTable kTable = SortedGlyphs();
  auto found = std::lower_bound(kTable.begin(), kTable.end(),
                                std::pair<char16_t, unsigned char>(character, 0));
  return found != kTable.end() && found->first == character ? found->second : -1;
}

}  // namespace zemp
