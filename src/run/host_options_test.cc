#include "run/host_options.h"

#include <gtest/gtest.h>

namespace zemp {
namespace {

TEST(HostOptions, SplitsHostFlagsFromTheCommandTail) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({"--drive", "d=/srv/lib", "--drive=E=/mnt", "my.cfg", "--drive",
                                "/LIDX=A"},
                               options, error));
  EXPECT_EQ(options.commandTail, "my.cfg --drive /LIDX=A");
  ASSERT_NE(options.drives.Folder('D'), nullptr);
  EXPECT_EQ(*options.drives.Folder('d'), "/srv/lib");
  EXPECT_EQ(*options.drives.Folder('E'), "/mnt");
  EXPECT_EQ(*options.drives.Folder('C'), "/");
  EXPECT_EQ(options.drives.Folder('F'), nullptr);

  HostOptions dashed;
  ASSERT_TRUE(ParseHostOptions({"--", "--weird.cfg"}, dashed, error));
  EXPECT_EQ(dashed.commandTail, "--weird.cfg");
}

TEST(HostOptions, RefusesUnknownFlagsAndMalformedDrives) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--frobnicate"}, {"--drive"}, {"--drive", "DD=/x"},
        {"--drive", "1=/x"}, {"--drive=C"}, {"--drive", "C="}}) {
    HostOptions options;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(arguments, options, error)) << arguments[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zemp
