// The folder tests' trees, on each face of the host seam: a folder of the
// host made for one test, with the files, folders and links the test puts
// there behind the back of the code under test.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/testing/temp_folder.h"

namespace zemp {

// The host's own face (POSIX or Windows, as built), or the memory face.
enum class Face { kHost, kMemory };

class TestTree {
 public:
  virtual ~TestTree() = default;

  // The host the tree stands on.
  virtual Host& host() = 0;
  // The host path of the tree's folder, without a trailing "/".
  virtual const std::string& path() const = 0;
  std::string HostPath(std::string_view relative) const {
    return path() + "/" + std::string(relative);
  }

  // Each of these makes the folders on its way ("/"-separated, relative to
  // the tree).
  virtual void Write(std::string_view relative, std::string_view bytes = "") = 0;
  virtual void MakeFolder(std::string_view relative) = 0;
  virtual void Link(std::string_view target, std::string_view relative) = 0;
  virtual void Remove(std::string_view relative) = 0;
  virtual void Rename(std::string_view from, std::string_view to) = 0;

  // Has every listing give each entry's type as kUnknown, as some file
  // systems do; false when the face cannot.
  virtual bool ListWithoutTypes() { return false; }
  // Has the next listing of the folder `relative` fail with `error` once
  // it handed `entries` entries; false when the face cannot.
  virtual bool FailListing(std::string_view /*relative*/, size_t /*entries*/, int /*error*/) {
    return false;
  }
};

std::unique_ptr<TestTree> NewTestTree(Face face);

// Every face a tree can stand on, for testing::ValuesIn.
std::vector<Face> TestFaces();

inline void PrintTo(Face face, std::ostream* out) {
  *out << (face == Face::kHost ? HostFaceName() : "Memory");
}

// For INSTANTIATE_TEST_SUITE_P: "Posix" (or "Windows"), "Memory".
std::string FaceName(const testing::TestParamInfo<Face>& info);

}  // namespace zemp
