// The PC character set (code page 437) as Unicode: how a screen cell's byte
// looks, and which byte a typed character is.
#pragma once

namespace zemp {

// The glyph that the byte shows on a PC text screen: the byte itself from
// 20h to 7Eh, the PC's pictures for the controls and for 7Fh, the accented
// letters, box lines and symbols from 80h up. NUL shows as a blank.
char16_t PcGlyph(unsigned char byte);

// The byte whose glyph `character` is (PcGlyph's inverse; a blank is 20h),
// or -1 when the PC character set has none.
int PcByteOf(char16_t character);

}  // namespace zemp
