#include "console/pc_glyphs.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

// A character typed on a keyboard that sends Unicode is the byte whose
// glyph it is, so that its echo on the screen is the character typed.
TEST(PcGlyphs, EveryByteButNulIsTheByteOfItsOwnGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(PcByteOf(PcGlyph(static_cast<unsigned char>(byte))), byte) << byte;
  }
}

struct GlyphCase {
  char16_t glyph;
  int byte;
};

class PcByteOfTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(PcByteOfTest, FindsTheByteOrNone) {
  EXPECT_EQ(PcByteOf(GetParam().glyph), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(PcGlyphs, PcByteOfTest,
                         testing::Values(GlyphCase{u' ', 0x20}, GlyphCase{u'A', 0x41},
                                         GlyphCase{u'é', 0x82}, GlyphCase{u'╔', 0xc9},
                                         GlyphCase{u'☺', 0x01}, GlyphCase{u'\u00a0', 0xff},
                                         GlyphCase{u'€', -1}, GlyphCase{u'\u0000', -1},
                                         GlyphCase{u'\xd83d', -1}));

}  // namespace
}  // namespace zemp
