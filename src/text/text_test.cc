#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace zemp {
namespace {

size_t ControlByByte(std::string_view text, size_t from) {
  for (size_t at = from; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) < 32) return at;
  }
  return text.size();
}

// Every byte value at every place of a text longer than two words, found
// from every start: the eight-byte steps must find the first control byte
// and no other, whatever stands around it (high bytes, 32 and 31, DEL).
TEST(FindControl, FindsTheFirstControlByteWhereverItStands) {
  const std::string filler = "AZaz09 ~\x7F\x80\xE9\xFF !@";
  for (int value = 0; value < 256; ++value) {
    for (size_t place = 0; place < filler.size() + 3; ++place) {
      std::string text = filler + filler;
      if (place < text.size()) text[place] = static_cast<char>(value);
      text += "\x1F";  // a second control byte after the first
      for (size_t from = 0; from <= text.size(); ++from) {
        ASSERT_EQ(FindControl(text, from), ControlByByte(text, from))
            << "byte " << value << " at " << place << " from " << from;
      }
    }
  }
  EXPECT_EQ(FindControl(""), 0u);
  EXPECT_EQ(FindControl("no control bytes here at all"), 28u);
}

// Each of the two bytes, and bytes next to them, at every place of texts
// shorter than one word and longer than two.
TEST(HoldsEither, FindsEitherByteAnywhere) {
  for (size_t size = 0; size <= 19; ++size) {
    for (size_t place = 0; place < size; ++place) {
      for (char c : {'*', '?', ')', '+', '>', '@', '\xAA', '\xBF'}) {
        std::string text(size, 'x');
        text[place] = c;
        bool holds = c == '*' || c == '?';
        EXPECT_EQ(HoldsEither(text, '*', '?'), holds) << size << " " << place << " " << c;
        EXPECT_EQ(HoldsEither(text, '\xAA', '\x00'), c == '\xAA') << size << " " << place;
      }
    }
    EXPECT_FALSE(HoldsEither(std::string(size, '\0'), '*', '?')) << size;
    EXPECT_EQ(HoldsEither(std::string(size, '\0'), '*', '\0'), size > 0) << size;
  }
}

}  // namespace
}  // namespace zemp
