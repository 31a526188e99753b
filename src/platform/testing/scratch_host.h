// The faces of the host seam a test runs on, for every floor's tests, and a
// host for one test on either face: a fresh POSIX folder, or a MemoryHost
// with a folder of its own, so that one test shows that a service behaves
// the same on both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {

// The host's own face (POSIX, or Windows in a Windows build) over a temp
// folder, or the in-memory host. Every test over both runs on each; a case
// whose tree the host cannot hold (a symbolic link, two names that differ
// only in letter case: see ScratchHost::CanLink) skips there, saying why.
enum class Face { kHost, kMemory };
inline constexpr Face kBothFaces[] = {Face::kHost, Face::kMemory};
inline const char* NameOf(Face face) {
  return face == Face::kHost ? HostFaceName() : "Memory";
}
inline void PrintTo(Face face, std::ostream* out) { *out << NameOf(face); }
// For INSTANTIATE_TEST_SUITE_P over the faces: "Posix" (or "Windows"),
// "Memory".
inline std::string FaceName(const testing::TestParamInfo<Face>& info) {
  return NameOf(info.param);
}

class ScratchHost {
 public:
  explicit ScratchHost(Face face);
  ScratchHost(const ScratchHost&) = delete;
  ScratchHost& operator=(const ScratchHost&) = delete;

  Face face() const { return face_; }
  Host& host() { return *host_; }
  // The in-memory face, for its faults; nullptr on the host's own face.
  MemoryHost* memory() { return memory_; }

  // What the host can hold, found by trying it once in a test folder (the
  // memory face holds everything): a symbolic link, and two names that
  // differ only in letter case side by side. A case that needs one skips
  // where it is missing, with the message below.
  bool CanLink();
  bool HoldsCaseTwins();
  static constexpr char kNoLinks[] = "this host makes no symbolic links";
  static constexpr char kNoCaseTwins[] =
      "this host holds no two names that differ only in letter case";

  // From now on the folder `kSecondDevice` of the test's folder lies on a
  // device of its own, so that a rename into it gives EXDEV: on the host's
  // face a folder of the tmpfs at /dev/shm (Z:/dev/shm under Wine), proved
  // by a rename that fails so; on the memory face a device of
  // MemoryHost::MakeDevice. False when the host has no second file system.
  static constexpr char kSecondDevice[] = "other";
  bool MakeSecondDevice();

  // The host path of the test's folder, without a trailing "/".
  const std::string& path() const { return path_; }
  // The host path of `relative` ("/"-separated) in the test's folder.
  std::string HostPath(std::string_view relative) const;
  // Writes a file, making the folders on its way; returns its host path.
  // A file that stands there is written over and stays the same file.
  std::string Write(std::string_view relative, std::string_view bytes = "");
  // Writes `bytes` into the file at `offset`, the file staying the same
  // file.
  void WriteInto(std::string_view relative, int64_t offset, std::string_view bytes);
  // Makes a folder and those on its way; returns its host path.
  std::string MakeFolder(std::string_view relative);
  // A symbolic link at `relative` whose target is `target`; a test fails
  // where the host makes none (ask CanLink first).
  void Link(std::string_view relative, const std::string& target);
  // The permission bits (07777) and the modification time (nanoseconds
  // since 1970) of a file; each returns once the file's change time shows
  // the change.
  void SetMode(std::string_view relative, uint32_t mode);
  void SetModified(std::string_view relative, int64_t modified);
  // The bytes of a file; empty when there is none.
  std::string Read(std::string_view relative) const;
  // Whether an entry of any kind stands at `relative` (a link not followed).
  bool Exists(std::string_view relative) const;
  // The facts of the entry at `relative` (a link not followed); all zero
  // when there is none.
  HostFacts FactsOf(std::string_view relative);
  // Takes the entry at `relative` away, a folder with what it holds.
  void Remove(std::string_view relative);
  // The names in the test's folder (or in its folder `relative`), in byte
  // order.
  std::vector<std::string> Names(std::string_view relative = {}) const;

 private:
  // Does `change`, again while the change time of `path` has not moved (a
  // coarse clock may take a tick to show it).
  void UntilChanged(const std::string& path, const std::function<void()>& change);

  Face face_;
  std::unique_ptr<TempFolder> folder_;  // the host face's
  std::unique_ptr<TempFolder> second_;  // the host face's second device
  std::unique_ptr<Host> host_;
  MemoryHost* memory_ = nullptr;
  std::string path_;
};

}  // namespace zemp
