// The program's text conventions: texts are byte strings, compared byte by
// byte; a blank is character 32 only; upper-casing touches a to z only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zemp {

inline constexpr char kBlank = ' ';

// True for the digits 0 to 9 only.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The upper-case letter of a to z; every other byte as it is.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Turns every letter a to z into A to Z; every other byte stays.
void UpperCase(std::string& text);
std::string UpperCased(std::string_view text);

// A hash of `text` (FNV-1a) that is blind to letter case as Upper is: texts
// that differ only in that hash alike.
uint32_t CaseBlindHash(std::string_view text);

// The position of the first control byte (below 32: CR, LF, Tab, Ctrl-Z,
// NUL...) in `text` at or after `from`, or text.size() when there is none.
// Eight bytes at a time: the scan looks for the end of every index line.
size_t FindControl(std::string_view text, size_t from = 0);

// True when `text` holds the byte `a` or the byte `b`.
bool HoldsEither(std::string_view text, char a, char b);

// Removes trailing blanks (character 32 only).
void TrimTrailingBlanks(std::string& text);

// Position (counted from 1) of the first occurrence of `needle` in
// `haystack`, or 0. Searching an empty text gives 0; searching for the empty
// text gives 1 in any non-empty text.
int FindText(std::string_view haystack, std::string_view needle);

// A number as the program writes it: one sign character (a blank for zero
// and positive values, "-" for negative ones), then the decimal digits.
std::string NumberText(int64_t value);

}  // namespace zemp
