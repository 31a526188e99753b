// Host paths on Windows: "C:/LIB/GAMES/X.ZIP", a drive and "/"s (or
// "//server/share/..."), in UTF-8; the Win32 calls take them as UTF-16 with
// "\"s, in full and with the \\?\ prefix so that no length limit applies.
#pragma once

#include <string>
#include <string_view>

namespace zemp {

// UTF-8 to UTF-16. A lone surrogate, which Windows names may hold, comes
// as its own three bytes (as WideToUtf8 gives it), so that every name
// listed opens again. False for bytes that are no such text.
bool Utf8ToWide(std::string_view text, std::wstring& wide);

// UTF-16 to UTF-8, a lone surrogate as its own three bytes.
std::string WideToUtf8(std::wstring_view wide);

// The path the Win32 calls take for the host path `path`: "\"-separated,
// made full against the working folder, "." and ".." taken by the text as
// Windows takes them, and prefixed \\?\ (\\?\UNC\ for a share), so that it
// names the entry of exactly that name: never a device (CON, AUX.ZIP), and
// no trailing dot or space dropped. ENOENT for an empty path, one that is
// no text, or one with a ":" past the drive (a file's stream, no entry).
int Win32PathOf(const std::string& path, std::wstring& win32);

// The host path of a full Win32 path (as GetFinalPathNameByHandleW or
// GetCurrentDirectoryW give it): the prefix dropped, "/" for "\".
std::string HostPathOf(std::wstring_view win32);

}  // namespace zemp
