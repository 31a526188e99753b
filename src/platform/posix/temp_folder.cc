/*
 * Makes a uniquely named folder on a POSIX host, works on entries inside it, and removes the whole
 * tree when the object dies. Paths given to the members are joined to the one stored root, with no
 * check that they stay below it. Free functions after the class do link, removal and mode work on
 * full host paths, so they need no folder object.
 */
#include "platform/testing/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace zemp {

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* base) {
  if (base == nullptr) base = std::getenv("TMPDIR");
  // A null or empty base ends at /tmp. mkdtemp overwrites the six X characters in place, so the
  // pattern must be a writable string.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zemp-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  // Links in the base are resolved here, so later paths start from the folder's real location.
  path_ = fs::canonical(pattern).string();
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempFolder::HostPath(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempFolder::Write(std::string_view relative, std::string_view bytes) const {
  std::string host = HostPath(relative);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return host;
}

std::string TempFolder::MakeFolder(std::string_view relative) const {
  std::string host = HostPath(relative);
  fs::create_directories(host);
  return host;
}

std::string TempFolder::Read(std::string_view relative) const {
  std::ifstream in(HostPath(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempFolder::Exists(std::string_view relative) const {
  std::error_code ignored;
  return fs::symlink_status(HostPath(relative), ignored).type() != fs::file_type::not_found;
}

void TempFolder::ChangeMode(std::string_view relative, unsigned mode) const {
  std::string path = HostPath(relative);
  struct stat before, after;
  if (stat(path.c_str(), &before) != 0) throw std::runtime_error("cannot stat " + path);
  for (;;) {
    if (chmod(path.c_str(), mode) != 0 || stat(path.c_str(), &after) != 0) {
      throw std::runtime_error("cannot chmod " + path);
    }
    // Both parts are compared because the nanoseconds alone could match in different seconds.
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
      return;
    }
    // The mask drops the file type bits: 0100644 becomes 0644.
    chmod(path.c_str(), before.st_mode & 07777);  // the same tick: try again
  }
}

const char* HostFaceName() { return "Posix"; }

bool MakeHostLink(const std::string& target, const std::string& path) {
  struct stat status;
  // lstat looks at the link itself, so a target that does not exist still counts as success.
  return symlink(target.c_str(), path.c_str()) == 0 && lstat(path.c_str(), &status) == 0 &&
         S_ISLNK(status.st_mode);
}

void RemoveHostTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void SetHostMode(const std::string& path, unsigned mode) {
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

const char* SecondFileSystemBase() { return "/dev/shm"; }

std::string OtherHostPathOf(const std::string&) { return {}; }

}  // namespace zemp
