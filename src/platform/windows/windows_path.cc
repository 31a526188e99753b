#include "platform/windows/windows_path.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace zemp {

bool Utf8ToWide(std::string_view text, std::wstring& wide) {
  wide.clear();
  wide.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    uint32_t point;
    size_t length;
    if (byte < 0x80) {
      point = byte, length = 1;
    } else if (byte >= 0xC2 && byte < 0xE0) {
      point = byte & 0x1F, length = 2;
    } else if (byte >= 0xE0 && byte < 0xF0) {
      point = byte & 0x0F, length = 3;
    } else if (byte >= 0xF0 && byte < 0xF5) {
      point = byte & 0x07, length = 4;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The shortest form only, and nothing past U+10FFFF.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(point));
    }
    at += length;
  }
  return true;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (size_t at = 0; at < wide.size(); ++at) {
    uint32_t point = static_cast<uint16_t>(wide[at]);
    if (point >= 0xD800 && point < 0xDC00 && at + 1 < wide.size()) {
      const uint32_t low = static_cast<uint16_t>(wide[at + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if (point < 0x80) {
      text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (point >> 6)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (point >> 12)));
      text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (point >> 18)));
      text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return text;
}

int Win32PathOf(const std::string& path, std::wstring& win32) {
  std::wstring wide;
  if (path.empty() || !Utf8ToWide(path, wide)) return ENOENT;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Already prefixed: the host takes it as it stands.
  if (wide.starts_with(L"\\\\?\\")) {
    win32 = std::move(wide);
    return 0;
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return ENOENT;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(L"\\\\.\\")) {
    // A device (CON, NUL, COM1): no prefix makes it longer.
    win32 = std::move(full);
  } else if (full.starts_with(L"\\\\")) {
    win32 = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    win32 = L"\\\\?\\" + full;
  }
  return 0;
}

std::string HostPathOf(std::wstring_view win32) {
  std::wstring path;
  if (win32.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\\\" + std::wstring(win32.substr(8));
  } else if (win32.starts_with(L"\\\\?\\")) {
    path = win32.substr(4);
  } else {
    path = win32;
  }
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return WideToUtf8(path);
}

}  // namespace zemp
