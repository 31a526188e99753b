// The faces of the host seam a test runs on, for every floor's tests, and a
// host for one test on either face: a fresh POSIX folder, or a MemoryHost
// with a folder of its own, so that one test shows that a service behaves
// the same on both.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/memory/memory_host.h"
#include "platform/posix/temp_folder.h"

namespace zemp {

enum class Face { kPosix, kMemory };
inline constexpr Face kBothFaces[] = {Face::kPosix, Face::kMemory};
inline const char* NameOf(Face face) { return face == Face::kPosix ? "Posix" : "Memory"; }
inline void PrintTo(Face face, std::ostream* out) { *out << NameOf(face); }
// For INSTANTIATE_TEST_SUITE_P over the faces: "Posix", "Memory".
inline std::string FaceName(const testing::TestParamInfo<Face>& info) {
  return NameOf(info.param);
}

class ScratchHost {
 public:
  explicit ScratchHost(Face face);
  ScratchHost(const ScratchHost&) = delete;
  ScratchHost& operator=(const ScratchHost&) = delete;

  Host& host() { return *host_; }
  // The in-memory face, for its faults; nullptr on the POSIX face.
  MemoryHost* memory() { return memory_; }

  // The host path of the test's folder, without a trailing "/".
  const std::string& path() const { return path_; }
  // The host path of `relative` ("/"-separated) in the test's folder.
  std::string HostPath(std::string_view relative) const;
  // Writes a file, making the folders on its way; returns its host path.
  std::string Write(std::string_view relative, std::string_view bytes = "");
  // Makes a folder and those on its way; returns its host path.
  std::string MakeFolder(std::string_view relative);
  // A symbolic link at `relative` whose target is `target`.
  void Link(std::string_view relative, const std::string& target);
  // The bytes of a file; empty when there is none.
  std::string Read(std::string_view relative) const;
  // Whether an entry of any kind stands at `relative` (a link not followed).
  bool Exists(std::string_view relative) const;
  // Takes the entry at `relative` away, a folder with what it holds.
  void Remove(std::string_view relative);
  // The names in the test's folder (or in its folder `relative`), in byte
  // order.
  std::vector<std::string> Names(std::string_view relative = {}) const;

 private:
  std::unique_ptr<TempFolder> folder_;  // the POSIX face's
  std::unique_ptr<Host> host_;
  MemoryHost* memory_ = nullptr;
  std::string path_;
};

}  // namespace zemp
