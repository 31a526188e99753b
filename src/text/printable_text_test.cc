/*
 * Checks PrintableText on a table of labelled byte strings: controls in each encoding, characters
 * that must survive, and broken UTF-8 sequences.
 */
#include "text/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zemp {
namespace {

struct PrintableCase {
  const char* what;
  std::string text;
  std::string printable;
};
// GoogleTest finds this by the type and names a case by its label, not its raw bytes.
void PrintTo(const PrintableCase& c, std::ostream* out) { *out << c.what; }

// "\x9b" "2J" is split because a hex escape would otherwise take in the 2. The overlong E0 82 85
// decodes to 85h, below the 800h a three-byte sequence needs, so its bytes are judged singly.
const PrintableCase kTexts[] = {
    {"plain text", "GAME12.ZIP  1", "GAME12.ZIP  1"},
    {"C0 controls and DEL", "A\x1b[2J\aB\x7f", "A?[2J?B?"},
    {"raw C1 bytes", "A\x9b" "2J\x85\x80\x9f", "A?2J???"},
    {"UTF-8 C1 characters, one ? each", "A\xc2\x9b" "2J\xc2\x85\xc2\x80\xc2\x9f", "A?2J???"},
    {"UTF-8 characters stay whole", "\xc3\x84rger \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
     "\xc3\x84rger \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
    {"bytes of the PC character set above 9Fh stay", "\xa0\xe9\xff", "\xa0\xe9\xff"},
    {"an overlong C1 is no character", "\xe0\x82\x85", "\xe0??"},
    {"a cut-short sequence", "\xc2", "\xc2"},
    {"a lead byte before a control", "\xc2\x1b", "\xc2?"},
};

class PrintableTextTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, ReplacesEveryControlAndKeepsEveryCharacter) {
  EXPECT_EQ(PrintableText(GetParam().text), GetParam().printable);
}

INSTANTIATE_TEST_SUITE_P(Texts, PrintableTextTest, testing::ValuesIn(kTexts));

}  // namespace
}  // namespace zemp
