/*
 * Tests how the state folder and run log paths are chosen from uid and environment, how
 * OpenStateFolder makes, refuses and follows links inside temporary trees, and the journal and
 * lock names. The steps that chown or lchown a file or link to account 1234 need a privileged run.
 * Each refusal case first builds a good tree with one call and then changes one thing, so the
 * refusal comes from that change alone.
 */
#include "config/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/configuration.h"

namespace setup {
namespace {

using common::test::TempDir;

// Uses lstat, so a link reports its own mode. The mask keeps the permission, set-id and sticky
// bits.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(StateFolderForTest, RootAndOtherAccountsEachHaveTheirOwn) {
  struct Case {
    uid_t uid;
    const char* xdg;
    const char* home;
    std::string folder;
  };
  // In order: root ignores the environment; an absolute XDG_STATE_HOME wins; a null one falls back
  // to home; no absolute home gives "".
  const Case kCases[] = {
      {0, "/home/x/.state", "/root", "/var/lib/tarnwick-setup"},
      {1000, "/home/x/.state", "/home/x", "/home/x/.state/tarnwick-setup"},
      {1000, nullptr, "/home/x", "/home/x/.local/state/tarnwick-setup"},
      // A relative XDG_STATE_HOME is not to be used.
      {1000, "state", "/home/x", "/home/x/.local/state/tarnwick-setup"},
      {1000, "", "/home/x", "/home/x/.local/state/tarnwick-setup"},
      {1000, nullptr, nullptr, ""},
      {1000, nullptr, "home", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(StateFolderFor(c.uid, c.xdg, c.home), c.folder) << c.uid << " " << c.home;
}

TEST(RunLogPathForTest, RootLogsWithTheSystemAndOthersBesideTheirStateFolder) {
  struct Case {
    uid_t uid;
    const char* xdg;
    const char* home;
    std::string log;
  };
  const Case kCases[] = {
      {0, "/home/x/.state", "/root", "/var/log/tarnwick-setup.log"},
      {1000, "/home/x/.state", "/home/x", "/home/x/.state/tarnwick-setup.log"},
      {1000, "state", "/home/x", "/home/x/.local/state/tarnwick-setup.log"},
      {1000, nullptr, nullptr, ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(RunLogPathFor(c.uid, c.xdg, c.home), c.log) << c.uid << " " << c.home;
}

TEST(OpenStateFolderTest, MakesWhatIsMissingPrivate) {
  TempDir temp;
  std::string state = temp / "var/lib/tarnwick-setup";
  common::UniqueFd fd = OpenStateFolder(state);
  EXPECT_GE(fd.get(), 0);
  EXPECT_EQ(ModeOf(state), 0700u);
  // The folders made on the way also get 0700 from mkdirat, since a umask can only clear bits.
  EXPECT_EQ(ModeOf(temp / "var/lib"), 0700u);
  // One that is there but open to reading is made private again.
  ASSERT_EQ(::chmod(state.c_str(), 0755), 0);
  // fchmod resets the 0755 of a folder that already exists.
  OpenStateFolder(state);
  EXPECT_EQ(ModeOf(state), 0700u);
}

// Whoever could rename a folder on the way could put their own journal in
// root's place.
TEST(OpenStateFolderTest, RefusesWhatAnotherAccountCouldChange) {
  struct Case {
    const char* what;
    void (*plant)(const TempDir& temp);
    bool refused;
  };
  // A chown of lib/state trips the final owner check. A chown of lib, and modes 0777 and 0770 on
  // lib, trip the check of folders on the way. 01777 passes because of the sticky bit.
  const Case kCases[] = {
      {"the state folder owned by another account",
       [](const TempDir& t) { ASSERT_EQ(::chown((t / "lib/state").c_str(), 1234, 1234), 0); },
       true},
      {"a folder on the way owned by another account",
       [](const TempDir& t) { ASSERT_EQ(::chown((t / "lib").c_str(), 1234, 1234), 0); }, true},
      {"a folder on the way anyone may write",
       [](const TempDir& t) { ASSERT_EQ(::chmod((t / "lib").c_str(), 0777), 0); }, true},
      {"a folder on the way its group may write",
       [](const TempDir& t) { ASSERT_EQ(::chmod((t / "lib").c_str(), 0770), 0); }, true},
      {"a folder on the way anyone may write, with the sticky bit",
       [](const TempDir& t) { ASSERT_EQ(::chmod((t / "lib").c_str(), 01777), 0); }, false},
  };
  for (const Case& c : kCases) {
    TempDir temp;
    // Builds lib/state first, so the plant step has something to change.
    OpenStateFolder(temp / "lib/state");
    c.plant(temp);
    if (c.refused) {
      EXPECT_THROW(OpenStateFolder(temp / "lib/state"), ConfigurationError) << c.what;
    } else {
      EXPECT_NO_THROW(OpenStateFolder(temp / "lib/state")) << c.what;
    }
  }
}

TEST(OpenStateFolderTest, FollowsOnlyLinksATrustedAccountMade) {
  TempDir temp;
  std::filesystem::create_directories(temp / "real");
  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "ours").c_str()), 0);
  // The absolute link is owned by the running account, so its text replaces "ours", the walk
  // restarts at "/", and state is made inside real.
  EXPECT_NO_THROW(OpenStateFolder(temp / "ours/state"));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "real/state"));
  // A relative link too.
  ASSERT_EQ(::symlink("real", (temp / "relative").c_str()), 0);
  // The relative text "real" is walked from the temporary folder that holds the link.
  EXPECT_NO_THROW(OpenStateFolder(temp / "relative/state"));

  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "theirs").c_str()), 0);
  ASSERT_EQ(::lchown((temp / "theirs").c_str(), 1234, 1234), 0);
  // The link owned by 1234 is refused before its text is read, so nothing is made under real.
  EXPECT_THROW(OpenStateFolder(temp / "theirs/other"), ConfigurationError);
  EXPECT_FALSE(std::filesystem::exists(temp / "real/other"));
}

TEST(StateFolderNamesTest, EachInstallationHasItsOwnJournalAndLock) {
  // Swapped numbers, a different inode and the other kind of name each give a different name. No
  // name holds a '/', so each stays a single entry in the state folder.
  EXPECT_NE(JournalNameFor(1, 2), JournalNameFor(2, 1));
  EXPECT_NE(JournalNameFor(1, 2), JournalNameFor(1, 3));
  EXPECT_NE(JournalNameFor(1, 2), LockNameFor(1, 2));
  EXPECT_EQ(JournalNameFor(1, 2).find('/'), std::string::npos);
}

}  // namespace
}  // namespace setup
