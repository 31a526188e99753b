// The fixture of moving a file whole, on each face, on one file system and
// across two, for the cases every host runs and those of one host alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/host.h"
#include "platform/testing/scratch_host.h"

namespace zemp {

inline constexpr int64_t kLongAgo = 760'000'000LL * 1'000'000'000;

// The same cases on each face, on one file system and across two (a tmpfs
// on the host, at /dev/shm or Z:/dev/shm under Wine; a device of its own in
// memory), where the file is copied.
class MoveWholeTest : public ::testing::TestWithParam<std::tuple<Face, bool>> {
 protected:
  void SetUp() override {
    if (across() && !scratch_.MakeSecondDevice()) {
      GTEST_SKIP() << "this host has no second file system";
    }
  }
  bool across() const { return std::get<1>(GetParam()); }
  // Where the target lies, relative to the scratch folder.
  std::string To(std::string_view relative) const {
    return (across() ? std::string(ScratchHost::kSecondDevice) : std::string("to")) + "/" +
           std::string(relative);
  }

  ScratchHost scratch_{std::get<0>(GetParam())};
  Host& host_ = scratch_.host();
};

inline std::string WholeName(const testing::TestParamInfo<std::tuple<Face, bool>>& info) {
  return std::string(NameOf(std::get<0>(info.param))) + (std::get<1>(info.param) ? "Across" : "Within");
}

}  // namespace zemp
