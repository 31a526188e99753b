// A host for one test, on either face of the seam: a fresh folder of the
// host's own face (POSIX or Windows, as built), or a MemoryHost with a folder of its own, so that one test shows that a
// service behaves the same on both.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/memory/memory_host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {

enum class Face { kHost, kMemory };
inline constexpr Face kBothFaces[] = {Face::kHost, Face::kMemory};
inline const char* NameOf(Face face) { return face == Face::kHost ? HostFaceName() : "Memory"; }
inline void PrintTo(Face face, std::ostream* out) { *out << NameOf(face); }

class ScratchHost {
 public:
  explicit ScratchHost(Face face);
  ScratchHost(const ScratchHost&) = delete;
  ScratchHost& operator=(const ScratchHost&) = delete;

  Host& host() { return *host_; }
  // The in-memory face, for its faults; nullptr on the host's face.
  MemoryHost* memory() { return memory_; }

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
  // The names in the test's folder, in byte order.
  std::vector<std::string> Names() const;

 private:
  std::unique_ptr<TempFolder> folder_;  // the host's face's
  std::unique_ptr<Host> host_;
  MemoryHost* memory_ = nullptr;
};

}  // namespace zemp
