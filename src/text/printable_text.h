// Text that may be shown on a terminal whatever it holds: a message can
// quote an index line or a file name, and no byte of one may act on the
// terminal as a control.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// `text` with every control replaced by "?": the C0 controls and DEL, the C1
// controls as raw bytes (80h to 9Fh) and as UTF-8 encodings of U+0080 to
// U+009F (each such character one "?"). Every other byte stays, and so does
// every other UTF-8 character whole.
std::string PrintableText(std::string_view text);

}  // namespace zemp
