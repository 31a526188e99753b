/*
 * Runs each form of host path, absolute and relative, through the root, trimming and parent rules,
 * one table row per form. A separate test covers containment and joining, where a root's own final
 * "/" needs care.
 */
#include "text/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace zemp {
namespace {

// Each host path form: its root, the path without its final "/"s, and the
// folder that holds it.
struct HostPathCase {
  const char* path;
  size_t root;
  const char* trimmed;
  // Left empty in the rows with root 0, where it is not compared.
  const char* parent;
};

class HostPathTest : public testing::TestWithParam<HostPathCase> {};

TEST_P(HostPathTest, KnowsTheRootOfEachFormAndNeverClimbsAboveIt) {
  const HostPathCase& c = GetParam();
  EXPECT_EQ(HostRootLength(c.path), c.root);
  EXPECT_EQ(WithoutFinalSlashes(c.path), c.trimmed);
  // HostParent takes absolute paths only; "files/GAMES" would give "files", not the empty text of
  // its row.
  if (c.root > 0) {
    EXPECT_EQ(HostParent(c.path), c.parent);
  }
}

// "//server/share/" has root 15: 2 slashes, 6 for the server, a slash, 5 for the share and the
// last slash. "//" has nothing after its slashes and falls back to the plain root of 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, HostPathTest,
    testing::Values(HostPathCase{"/", 1, "/", "/"}, HostPathCase{"//", 1, "/", "/"},
                    HostPathCase{"/srv", 1, "/srv", "/"},
                    HostPathCase{"/srv/files/", 1, "/srv/files", "/srv"},
                    HostPathCase{"C:/", 3, "C:/", "C:/"}, HostPathCase{"d:/GAMES", 3, "d:/GAMES", "d:/"},
                    HostPathCase{"D:/GAMES/A//", 3, "D:/GAMES/A", "D:/GAMES"},
                    HostPathCase{"//server/share", 14, "//server/share", "//server/share"},
                    HostPathCase{"//server/share/", 15, "//server/share/", "//server/share/"},
                    HostPathCase{"//server/share/LIB", 15, "//server/share/LIB", "//server/share/"},
                    HostPathCase{"C:", 0, "C:", ""}, HostPathCase{"1:/x", 0, "1:/x", ""},
                    HostPathCase{"files/GAMES/", 0, "files/GAMES", ""}));

// "/srvx" starts with "/srv", but the next byte is "x" and not "/", so the prefix alone does not
// count.
TEST(HostPath, APathIsWithinAFolderOnlyAtAComponentAndEveryPathWithinItsRoot) {
  EXPECT_TRUE(HostPathWithin("/srv/files", "/"));
  EXPECT_TRUE(HostPathWithin("/srv/files", "/srv"));
  EXPECT_TRUE(HostPathWithin("/srv", "/srv"));
  EXPECT_FALSE(HostPathWithin("/srvx", "/srv"));
  EXPECT_TRUE(HostPathWithin("C:/LIB/GAMES", "C:/"));
  EXPECT_TRUE(HostPathWithin("C:/LIB/GAMES", "C:/LIB"));
  EXPECT_FALSE(HostPathWithin("D:/LIB", "C:/"));
  EXPECT_FALSE(HostPathWithin("C:/LIBRARY", "C:/LIB"));
  EXPECT_EQ(JoinHostPath("C:/", "LIB"), "C:/LIB");
  EXPECT_EQ(JoinHostPath("/", "srv"), "/srv");
  EXPECT_EQ(JoinHostPath("/srv", "files"), "/srv/files");
}

}  // namespace
}  // namespace zemp
