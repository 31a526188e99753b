#include "platform/windows/windows_host.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/native_host.h"
#include "platform/stop_signal.h"
#include "platform/windows/windows_error.h"
#include "platform/windows/windows_path.h"

namespace zemp {
namespace {

// Every file and folder is opened letting others read, write, rename and
// remove it meanwhile, as on POSIX, where an open file can be renamed or
// removed under its reader.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A FILETIME counts 100-nanosecond ticks from 1601; the seam counts
// nanoseconds from 1970.
constexpr int64_t kTicksTo1970 = 116444736000000000;

int64_t NanosecondsOf(int64_t ticks) { return (ticks - kTicksTo1970) * 100; }

int64_t NanosecondsOf(const FILETIME& time) {
  return NanosecondsOf(static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime));
}

FILETIME FileTimeOf(int64_t nanoseconds) {
  int64_t ticks = nanoseconds / 100;
  if (nanoseconds % 100 < 0) --ticks;  // down, as a POSIX time is cut
  const auto value = static_cast<uint64_t>(ticks + kTicksTo1970);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// A handle with one owner.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A listing's handle with one owner.
class OwnedFind {
 public:
  explicit OwnedFind(HANDLE handle) : handle_(handle) {}
  OwnedFind(const OwnedFind&) = delete;
  OwnedFind& operator=(const OwnedFind&) = delete;
  ~OwnedFind() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// What is a link here: a symbolic link or a junction (a mount point).
bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

bool IsLink(HANDLE handle, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         IsLinkTag(tag.ReparseTag);
}

int FactsOfHandle(HANDLE handle, HostFacts& facts) {
  facts = HostFacts{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    // A console, a pipe, a device: no file of a volume.
    facts.kind = HostFacts::Kind::kOther;
    facts.mode = 0666;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastErrorNumber();
  facts.device = info.dwVolumeSerialNumber;
  facts.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  facts.modified = NanosecondsOf(info.ftLastWriteTime);
  FILE_BASIC_INFO basic;
  facts.changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                      ? NanosecondsOf(basic.ChangeTime.QuadPart)
                      : facts.modified;
  if (IsLink(handle, info.dwFileAttributes)) {
    facts.kind = HostFacts::Kind::kLink;
    facts.mode = 0777;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Windows keeps a folder's read-only attribute for the shell and lets
    // files be made in it all the same: a folder is always writable.
    facts.kind = HostFacts::Kind::kFolder;
    facts.mode = 0777;
  } else {
    facts.kind = HostFacts::Kind::kFile;
    facts.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  }
  return 0;
}

// The length of the root of a full \\?\ path: "\\?\C:\" or
// "\\?\UNC\server\share\".
size_t RootLength(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    size_t server = path.find(L'\\', 8);
    size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path.size() : share + 1;
  }
  return std::min<size_t>(path.size(), 7);  // the drive's, seven characters
}

bool IsRoot(const std::wstring& path) { return path.size() <= RootLength(path); }

// The status of the system's last failed call, behind the error code that
// GetLastError gives; found once, at the start, so that no look-up
// between a failure and its reading changes it.
using LastStatus = LONG(NTAPI*)();
const LastStatus kLastStatus = reinterpret_cast<LastStatus>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));

// True when the last call failed on a name that was removed while its file
// is still open somewhere, and that goes when the last handle closes: to
// the seam it is no entry any more.
bool DeletePending() {
  constexpr LONG kDeletePending = static_cast<LONG>(0xC0000056);
  return kLastStatus != nullptr && kLastStatus() == kDeletePending;
}

// The error number of a call on `path` that failed with `error`. Windows
// says "path not found" both for a folder missing on the way and for a file
// in its place; the first entry on the way that stands tells which.
int PathError(DWORD error, const std::wstring& path) {
  if (error == ERROR_ACCESS_DENIED && DeletePending()) return ENOENT;
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND && error != ERROR_INVALID_NAME &&
      error != ERROR_DIRECTORY) {
    return ErrorNumberOf(error);
  }
  const size_t root = RootLength(path);
  std::wstring on = path;
  while (on.size() > root) {
    size_t cut = on.rfind(L'\\');
    if (cut == std::wstring::npos || cut + 1 < root) break;
    on.resize(std::max(cut, root));
    DWORD attributes = GetFileAttributesW(on.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ErrorNumberOf(error) : ENOTDIR;
    }
  }
  return ErrorNumberOf(error);
}

int LastPathError(const std::wstring& path) { return PathError(GetLastError(), path); }

// Opens an entry only to look at it: a file, a folder or (not following
// it) a link.
int OpenToLook(const std::wstring& path, Links links, OwnedHandle& handle) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::kDoNotFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  handle = OwnedHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
  return handle ? 0 : LastPathError(path);
}

int FactsOfPath(const std::wstring& path, Links links, HostFacts& facts) {
  OwnedHandle handle;
  if (int error = OpenToLook(path, links, handle)) return error;
  return FactsOfHandle(handle.get(), facts);
}

// The OVERLAPPED of a read or write at `offset` of a file opened for
// synchronous calls: the call still waits, and goes from that offset.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// No single call moves more than this.
constexpr size_t kMostPerCall = size_t{1} << 30;

// The lock is one byte far past the end of any file: a Windows lock keeps
// other processes from reading and writing the bytes it covers, and the
// holder of this one leaves every real byte readable, as a POSIX lock does.
constexpr uint64_t kLockedByte = (uint64_t{1} << 62);

// A lock that another process holds is asked for again at this pace, so
// that a stop signal ends the wait as it ends an interrupted call on POSIX:
// a lock that waits cannot be interrupted on Windows.
constexpr DWORD kLockRetryMilliseconds = 20;

class WindowsFile final : public HostFile {
 public:
  WindowsFile(OwnedHandle handle, bool writable, bool append, bool folder)
      : handle_(std::move(handle)),
        writable_(writable),
        append_(append),
        folder_(folder),
        disk_(GetFileType(handle_.get()) == FILE_TYPE_DISK) {}
  ~WindowsFile() override { Unlock(); }

  int Read(char* buffer, size_t capacity, size_t& got) override {
    int error = ReadFrom(position_, buffer, capacity, got);
    position_ += got;
    return error;
  }

  int ReadAt(int64_t offset, char* buffer, size_t capacity, size_t& got) override {
    if (offset < 0) return got = 0, EINVAL;
    return ReadFrom(offset, buffer, capacity, got);
  }

  int Write(std::string_view bytes, size_t& written) override {
    written = 0;
    // Offset all ones: at the end of the file, as it stands at each write.
    OVERLAPPED overlapped = At(append_ ? ~uint64_t{0} : static_cast<uint64_t>(position_));
    DWORD done = 0;
    if (!WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kMostPerCall)),
                   &done, disk_ ? &overlapped : nullptr)) {
      // A handle only for reading takes no write, as a POSIX descriptor.
      return !writable_ && GetLastError() == ERROR_ACCESS_DENIED ? EBADF : LastErrorNumber();
    }
    written = done;
    if (append_) {
      LARGE_INTEGER size;
      if (GetFileSizeEx(handle_.get(), &size)) position_ = size.QuadPart;
    } else {
      position_ += done;
    }
    return 0;
  }

  // A file of a volume never keeps a read or a write waiting.
  int Wait(bool, int) override { return 0; }

  int Sync() override {
    if (FlushFileBuffers(handle_.get())) return 0;
    DWORD error = GetLastError();
    // Nothing was written through a handle only for reading.
    if (error == ERROR_ACCESS_DENIED && !writable_) return 0;
    return ErrorNumberOf(error);
  }

  int Truncate(int64_t length) override {
    LARGE_INTEGER at;
    at.QuadPart = length;
    if (length < 0) return EINVAL;
    if (!SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_.get())) {
      return !writable_ && GetLastError() == ERROR_ACCESS_DENIED ? EINVAL : LastErrorNumber();
    }
    return 0;
  }

  int Rewind() override {
    position_ = 0;
    return 0;
  }

  int Facts(HostFacts& facts) override { return FactsOfHandle(handle_.get(), facts); }

  int Lock() override {
    if (locked_) return 0;
    for (;;) {
      OVERLAPPED overlapped = At(kLockedByte);
      if (LockFileEx(handle_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &overlapped)) {
        locked_ = true;
        return 0;
      }
      DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return ErrorNumberOf(error);
      if (PendingStopSignal()) return EINTR;
      Sleep(kLockRetryMilliseconds);
    }
  }

  void Unlock() override {
    if (!locked_) return;
    OVERLAPPED overlapped = At(kLockedByte);
    UnlockFileEx(handle_.get(), 0, 1, 0, &overlapped);
    locked_ = false;
  }

  // Windows files have no owner and group of this kind: every file shows
  // 0 and 0, and keeps them.
  int SetOwner(uint32_t owner, uint32_t group) override {
    return owner == 0 && group == 0 ? 0 : EPERM;
  }

  // The owner's write bit is the read-only attribute.
  int SetMode(uint32_t mode) override {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return LastErrorNumber();
    }
    DWORD attributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (!(mode & 0200) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return 0;
    FILE_BASIC_INFO change{};  // times of 0 stay as they are
    change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &change, sizeof change)) {
      return LastErrorNumber();
    }
    return 0;
  }

  int SetModified(int64_t modified) override {
    FILETIME time = FileTimeOf(modified);
    return SetFileTime(handle_.get(), nullptr, nullptr, &time) ? 0 : LastErrorNumber();
  }

 private:
  int ReadFrom(int64_t offset, char* buffer, size_t capacity, size_t& got) {
    got = 0;
    if (folder_) return EISDIR;
    OVERLAPPED overlapped = At(static_cast<uint64_t>(offset));
    DWORD done = 0;
    if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(std::min(capacity, kMostPerCall)), &done,
                  disk_ ? &overlapped : nullptr)) {
      DWORD error = GetLastError();
      // The end of the file, or of a pipe whose writer has gone.
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      return ErrorNumberOf(error);
    }
    got = done;
    return 0;
  }

  OwnedHandle handle_;
  const bool writable_;
  const bool append_;
  const bool folder_;  // a folder opened for reading: no bytes to read
  const bool disk_;
  int64_t position_ = 0;
  bool locked_ = false;
};

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  if (folder.ends_with(L'\\')) return folder + name;
  return folder + L'\\' + name;
}

class WindowsFolder final : public HostFolder {
 public:
  WindowsFolder(std::wstring path, OwnedHandle handle) : path_(std::move(path)), handle_(std::move(handle)) {}

  int Facts(HostFacts& facts) override { return FactsOfHandle(handle_.get(), facts); }

  int List(const std::function<void(std::string_view name, ListedType type)>& take) override {
    WIN32_FIND_DATAW found;
    OwnedFind find(FindFirstFileExW(Joined(path_, L"*").c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // The root of a drive lists neither "." nor "..": empty, it has none.
      return error == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumberOf(error);
    }
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      ListedType type = ListedType::kFile;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(found.dwReserved0)) {
        type = ListedType::kLink;
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        type = ListedType::kFolder;
      }
      take(WideToUtf8(name), type);
    } while (FindNextFileW(find.get(), &found));
    DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : ErrorNumberOf(error);
  }

  int FactsOf(std::string_view name, Links links, HostFacts& facts) override {
    std::wstring wide;
    if (name.empty() || !Utf8ToWide(name, wide)) return ENOENT;
    return FactsOfPath(Joined(path_, wide), links, facts);
  }

  // A folder's entries are flushed through a handle that may write it.
  int Sync() override {
    OwnedHandle writable(CreateFileW(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!writable) return LastErrorNumber();
    return FlushFileBuffers(writable.get()) ? 0 : LastErrorNumber();
  }

 private:
  const std::wstring path_;
  OwnedHandle handle_;
};

// The link's target as it is written: its print name, else its substitute
// name less the \??\ of the object manager.
int TargetOfReparsePoint(HANDLE handle, std::string& target) {
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    return LastErrorNumber();
  }
  // The layout of REPARSE_DATA_BUFFER, which only the driver kit declares.
  struct Header {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
  };
  if (got < sizeof(Header)) return EINVAL;
  Header header;
  memcpy(&header, buffer.data(), sizeof header);
  size_t names = sizeof(Header);
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    names += sizeof(ULONG);  // the flags
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return EINVAL;
  }
  auto name = [&](USHORT offset, USHORT length) {
    std::wstring text(length / sizeof(wchar_t), L'\0');
    if (names + offset + length <= got) memcpy(text.data(), buffer.data() + names + offset, length);
    return text;
  };
  std::wstring written = name(header.printOffset, header.printLength);
  if (written.empty()) {
    written = name(header.substituteOffset, header.substituteLength);
    if (written.starts_with(L"\\??\\")) written.replace(0, 4, L"\\\\?\\");
  }
  target = HostPathOf(written);
  return 0;
}

// Whether a host path ends in a separator: it then names a folder, or
// nothing, as on POSIX.
bool Slashed(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}


// The path of a call, and for a path that ends in a separator, whether
// what stands there is a folder: ENOTDIR when it is not.
int CheckedPath(const std::string& path, std::wstring& wide) {
  if (int error = Win32PathOf(path, wide)) return error;
  if (!Slashed(path) || IsRoot(wide)) return 0;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastPathError(wide);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

// Removes the name at once, as POSIX does, where the volume can (NTFS on
// Windows 10 and later); elsewhere the name goes when the last handle to
// the file closes. A read-only file is kept, as Windows keeps it.
int RemoveName(const std::wstring& path) {
  OwnedHandle handle(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return LastPathError(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastErrorNumber();
  // A link to a folder is removed as the link it is, its target left; a
  // folder itself is not removed here.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(handle.get(), info.dwFileAttributes)) {
    return EISDIR;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  struct {
    DWORD flags;
  } disposition{0x1 | 0x2};  // FILE_DISPOSITION_FLAG_DELETE | _POSIX_SEMANTICS
  constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  if (SetFileInformationByHandle(handle.get(), kDispositionInfoEx, &disposition, sizeof disposition)) return 0;
  DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
    return PathError(error, path);
  }
  FILE_DISPOSITION_INFO classic{TRUE};
  return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &classic, sizeof classic)
             ? 0
             : LastPathError(path);
}

class WindowsHost final : public Host {
 public:
  int Open(const std::string& path, const OpenMode& mode, std::unique_ptr<HostFile>& file) override {
    std::wstring wide;
    if (int error = Win32PathOf(path, wide)) return error;
    DWORD standing = GetFileAttributesW(wide.c_str());
    if (Slashed(path)) {
      // Only a folder stands at a path that ends in a separator, and none
      // is made by an opening.
      if (standing == INVALID_FILE_ATTRIBUTES) {
        int error = LastPathError(wide);
        return error == ENOENT && mode.create ? EISDIR : error;
      }
      if (!(standing & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    }
    bool folder = standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_DIRECTORY);
    if (folder) {
      if (!mode.followLink && (standing & FILE_ATTRIBUTE_REPARSE_POINT)) return ELOOP;
      if (mode.write) return EISDIR;
    }
    DWORD access = GENERIC_READ | (mode.write ? GENERIC_WRITE : 0);
    DWORD disposition = OPEN_EXISTING;
    if (mode.create) disposition = mode.exclusive ? CREATE_NEW : OPEN_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (mode.create && !(mode.createMode & 0200)) flags = FILE_ATTRIBUTE_READONLY;
    if (!mode.followLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    // A folder opens for reading as on POSIX; its reads give EISDIR.
    if (folder) flags |= FILE_FLAG_BACKUP_SEMANTICS;
    OwnedHandle handle(CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
    if (!handle) return LastPathError(wide);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastErrorNumber();
    if (!mode.followLink && IsLink(handle.get(), info.dwFileAttributes)) return ELOOP;
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file = std::make_unique<WindowsFile>(std::move(handle), mode.write, mode.append, folder);
    return 0;
  }

  int OpenFolder(const std::string& path, std::unique_ptr<HostFolder>& folder) override {
    std::wstring wide;
    if (int error = CheckedPath(path, wide)) return error;
    OwnedHandle handle(CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return LastPathError(wide);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastErrorNumber();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    folder = std::make_unique<WindowsFolder>(std::move(wide), std::move(handle));
    return 0;
  }

  int Facts(const std::string& path, Links links, HostFacts& facts) override {
    std::wstring wide;
    if (int error = CheckedPath(path, wide)) return error;
    // A path that ends in a separator leads through a link to its folder.
    return FactsOfPath(wide, Slashed(path) ? Links::kFollow : links, facts);
  }

  int Remove(const std::string& path) override {
    std::wstring wide;
    if (int error = CheckedPath(path, wide)) return error;
    if (Slashed(path)) return EISDIR;  // what stands there is a folder
    return RemoveName(wide);
  }

  int Rename(const std::string& from, const std::string& to) override {
    std::wstring wideFrom, wideTo;
    if (int error = CheckedPath(from, wideFrom)) return error;
    if (int error = Win32PathOf(to, wideTo)) return error;
    if (IsRoot(wideFrom)) return EBUSY;
    // Nothing to move is told first, as POSIX tells it, whatever stands at
    // `to`.
    DWORD moved = GetFileAttributesW(wideFrom.c_str());
    if (moved == INVALID_FILE_ATTRIBUTES) return LastPathError(wideFrom);
    // Nothing that stands at `to` is replaced, the same file under another
    // letter case, or itself, included.
    if (GetFileAttributesW(wideTo.c_str()) != INVALID_FILE_ATTRIBUTES) return EEXIST;
    if (Slashed(to) && !(moved & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    // Without MOVEFILE_REPLACE_EXISTING nothing that stands at `to` is
    // replaced, and without MOVEFILE_COPY_ALLOWED nothing is copied to
    // another volume.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0)) return 0;
    DWORD error = GetLastError();
    if (GetFileAttributesW(wideFrom.c_str()) == INVALID_FILE_ATTRIBUTES) return PathError(error, wideFrom);
    return PathError(error, wideTo);
  }

  int Replace(const std::string& from, const std::string& to) override {
    std::wstring wideFrom, wideTo;
    if (int error = CheckedPath(from, wideFrom)) return error;
    if (int error = Win32PathOf(to, wideTo)) return error;
    DWORD standing = GetFileAttributesW(wideTo.c_str());
    if (standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
    // MOVEFILE_WRITE_THROUGH: the new name is durable before the call returns.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    DWORD error = GetLastError();
    if (GetFileAttributesW(wideFrom.c_str()) == INVALID_FILE_ATTRIBUTES) return PathError(error, wideFrom);
    return PathError(error, wideTo);
  }

  int MakeFolder(const std::string& path) override {
    std::wstring wide;
    if (int error = Win32PathOf(path, wide)) return error;
    return CreateDirectoryW(wide.c_str(), nullptr) ? 0 : LastPathError(wide);
  }

  int RealPath(const std::string& path, std::string& real) override {
    std::wstring wide;
    if (int error = CheckedPath(path, wide)) return error;
    OwnedHandle handle;
    if (int error = OpenToLook(wide, Links::kFollow, handle)) return error;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
      DWORD length = GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) return LastErrorNumber();
      if (length < final.size()) {
        final.resize(length);
        break;
      }
      final.resize(length);
    }
    real = HostPathOf(final);
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    std::wstring wide;
    if (int error = Win32PathOf(path, wide)) return error;
    OwnedHandle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return LastPathError(wide);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastErrorNumber();
    if (!IsLink(handle.get(), info.dwFileAttributes)) return EINVAL;  // no link
    return TargetOfReparsePoint(handle.get(), target);
  }

  // Windows lists no mounts that a path could be matched against: where a
  // folder really lies is told by its volume and file index.
  std::vector<HostMount> Mounts() override { return {}; }

  std::string WorkingFolder() override {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
      DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
      if (length == 0) return {};
      if (length < folder.size()) {
        folder.resize(length);
        break;
      }
      folder.resize(length);
    }
    return HostPathOf(folder);
  }

  // Windows sets no limit of open files below the handles a process may
  // hold, some sixteen million.
  size_t RaiseOpenLimit() override { return size_t{1} << 24; }

  uint64_t ProcessId() override { return GetCurrentProcessId(); }

  // Console control events come on a thread of their own, never on these.
  std::thread StartWorker(const char* /*name*/, std::function<void()> work) override {
    return std::thread(std::move(work));
  }

  bool ProcessRuns(uint64_t process) override {
    if (process > MAXDWORD) return false;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (!handle) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    OwnedHandle owned(handle);
    DWORD code = 0;
    if (!GetExitCodeProcess(handle, &code)) return true;
    return code == STILL_ACTIVE;
  }
};

}  // namespace

std::unique_ptr<Host> NewWindowsHost() { return std::make_unique<WindowsHost>(); }

std::unique_ptr<Host> NewHost() { return NewWindowsHost(); }

}  // namespace zemp
