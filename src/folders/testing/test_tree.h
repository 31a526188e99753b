// The folder tests' trees, on each face of the host seam: a folder of the
// host made for one test, with the files, folders and links the test puts
// there behind the back of the code under test.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {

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
  // Whether the face makes symbolic links (ScratchHost::CanLink); Link
  // fails the test where it does not.
  virtual bool CanLink() { return true; }
  // Whether it holds two names that differ only in letter case side by side
  // (ScratchHost::HoldsCaseTwins).
  virtual bool HoldsCaseTwins() { return true; }
  virtual void Link(std::string_view target, std::string_view relative) = 0;
  virtual void Remove(std::string_view relative) = 0;
  virtual void Rename(std::string_view from, std::string_view to) = 0;

  // Has every listing give each entry's type as kUnknown, as some file
  // systems do; false when the face cannot.
  virtual bool ListWithoutTypes() { return false; }
  // Has every listing of the folder `relative` from now on fail with
  // `error` once it handed `entries` entries (error 0: none fails any
  // more); false when the face cannot.
  virtual bool FailListing(std::string_view /*relative*/, size_t /*entries*/, int /*error*/) {
    return false;
  }
};

// A tree on `face` (one of kBothFaces).
std::unique_ptr<TestTree> NewTestTree(Face face);

}  // namespace zemp
