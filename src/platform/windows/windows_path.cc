#include "platform/windows/windows_path.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <vector>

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

namespace {

// The working folder, as GetCurrentDirectoryW gives it (or, with `drive`,
// that drive's own working folder); empty when it cannot be told.
std::wstring WorkingFolderOf(std::wstring_view drive = {}) {
  std::wstring folder(MAX_PATH, L'\0');
  std::wstring of(drive);
  for (;;) {
    DWORD length = drive.empty()
                       ? GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data())
                       : GetFullPathNameW(of.c_str(), static_cast<DWORD>(folder.size()), folder.data(), nullptr);
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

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
  // The root that the path starts from, and the rest after it.
  std::wstring root;  // "C:\" or "\\server\share\"
  std::wstring rest;
  if (wide.size() >= 2 && IsDriveLetter(wide[0]) && wide[1] == L':') {
    if (wide.size() >= 3 && wide[2] == L'\\') {
      root = wide.substr(0, 3);
      rest = wide.substr(3);
    } else {
      // "C:GAMES": from that drive's working folder.
      std::wstring folder = WorkingFolderOf(wide.substr(0, 2));
      if (folder.size() < 3) return ENOENT;
      root = folder.substr(0, 3);
      rest = folder.substr(3) + L'\\' + wide.substr(2);
    }
  } else if (wide.starts_with(L"\\\\")) {
    size_t server = wide.find(L'\\', 2);
    size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
    if (server == std::wstring::npos || server == 2 || share == server + 1) return ENOENT;
    root = share == std::wstring::npos ? wide + L'\\' : wide.substr(0, share + 1);
    rest = share == std::wstring::npos ? std::wstring() : wide.substr(share + 1);
  } else {
    std::wstring folder = WorkingFolderOf();
    if (folder.size() < 3) return ENOENT;
    size_t rootLength = 3;
    if (folder.starts_with(L"\\\\")) {
      size_t server = folder.find(L'\\', 2);
      size_t share = server == std::wstring::npos ? server : folder.find(L'\\', server + 1);
      rootLength = share == std::wstring::npos ? folder.size() : share + 1;
      if (share == std::wstring::npos) folder += L'\\', ++rootLength;
    }
    root = folder.substr(0, rootLength);
    // "\GAMES" is from the working drive's root; "GAMES" from the folder.
    rest = wide.starts_with(L'\\') ? wide : folder.substr(rootLength) + L'\\' + wide;
  }
  // "." and ".." go by the text, as Windows takes them, and ".." never
  // passes the root. Nothing else is changed: no name becomes a device
  // (CON, AUX.ZIP) and no trailing dot or space is dropped, so that a path
  // names the entry of exactly that name or none; a ":" would name a
  // stream of a file, not an entry, and names nothing.
  std::vector<std::wstring_view> names;
  std::wstring_view text = rest;
  while (!text.empty()) {
    size_t cut = text.find(L'\\');
    std::wstring_view name = text.substr(0, cut);
    text = cut == std::wstring_view::npos ? std::wstring_view() : text.substr(cut + 1);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (name.find(L':') != std::wstring_view::npos) return ENOENT;
    names.push_back(name);
  }
  win32 = root.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + root.substr(2) : L"\\\\?\\" + root;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) win32 += L'\\';
    win32 += names[i];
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
