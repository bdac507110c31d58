/*
 * Tests CheckBeforeTheFirstChange in temporary trees that hold a package folder "pkg" and an
 * installation folder "ep". The fixture's third entry reaches the same target as the first through
 * "Bin/./". That lets the listing test show that a target is listed once and that sizes are read
 * from both the package file and the installed file. The refusal test spoils one file or folder
 * per case in a fresh tree and compares the whole message. The user test runs the permission check
 * as a non-root account even when the suite itself runs as root.
 */
#include "config/pre_flight.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

class PreFlightTest : public testing::Test {
 protected:
  PreFlightTest() {
    config_.ep_folder = dir_ / "ep";
    config_.installer_folder = dir_ / "pkg";
    // Entry fields are section, folder and file. Once normalised, the third entry names the same
    // target as the first, so only the first is kept.
    config_.entries = {
        {"Main", "Bin/", "A.dll"}, {"Main", "Bin/", "New.dll"}, {"Again", "Bin/./", "A.dll"}};
    // The byte counts matter to the listing test: "new A, longer" is 13 bytes, "new" is 3 and the
    // installed "old A" is 5.
    WriteFile(dir_ / "pkg/A.dll", "new A, longer");
    WriteFile(dir_ / "pkg/New.dll", "new");
    WriteFile(dir_ / "ep/Bin/A.dll", "old A");
  }
  // Returns the message of the ConfigurationError the check throws, or "" when it passes. Any
  // other exception still propagates out of the test.
  std::string ErrorOf() {
    try {
      CheckBeforeTheFirstChange(config_);
    } catch (const ConfigurationError& error) {
      return error.what();
    }
    return "";
  }
  // Gives the spelling of a path under the fixture's temporary folder, to compare with the
  // targets, sources and messages the check reports.
  std::string Path(const std::string& relative) const { return dir_ / relative; }

  TempDir dir_;
  Configuration config_;
};

TEST_F(PreFlightTest, ListsEachTargetOnceWithWhatItReplaces) {
  std::vector<PlannedChange> changes = CheckBeforeTheFirstChange(config_);
  // There are three entries but two changes, because the "Again" entry's target normalises to the
  // first entry's. The first one seen is kept, in update-list order.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].target, Path("ep/Bin/A.dll"));
  EXPECT_TRUE(changes[0].replaces);
  EXPECT_EQ(changes[0].old_size, 5u);
  EXPECT_EQ(changes[0].new_size, 13u);
  EXPECT_EQ(changes[1].target, Path("ep/Bin/New.dll"));
  // No installed New.dll exists, so lstat fails with ENOENT: replaces stays false and old_size
  // stays 0.
  EXPECT_FALSE(changes[1].replaces);
  EXPECT_EQ(changes[1].new_size, 3u);
  EXPECT_EQ(changes[1].source, Path("pkg/New.dll"));
}

// Each of these would otherwise be found only after earlier files were
// replaced.
TEST_F(PreFlightTest, RefusesAMissingOrOddPackageFileOrTargetFolder) {
  struct Case {
    std::function<void(const TempDir&)> spoil;
    std::string error;
  };
  // Package files are checked before the target folder of each entry. So in the first two cases
  // the A.dll entry passes and the New.dll entry fails, while in the last two the first entry, of
  // section Main, already fails on its folder.
  const Case cases[] = {
      {[](const TempDir& d) { std::filesystem::remove(d / "pkg/New.dll"); },
       "The package file " + Path("pkg/New.dll") + " cannot be found: No such file or directory"},
      {[](const TempDir& d) {
         std::filesystem::remove(d / "pkg/New.dll");
         // A folder in the package file's place passes stat but fails the regular-file test.
         std::filesystem::create_directory(d / "pkg/New.dll");
       },
       "The package file " + Path("pkg/New.dll") + " is not a regular file"},
      {[](const TempDir& d) { std::filesystem::remove_all(d / "ep/Bin"); },
       "The target folder " + Path("ep") +
           "/Bin/ of section Main cannot be found: No such file "
           "or directory"},
      {[](const TempDir& d) {
         std::filesystem::remove_all(d / "ep/Bin");
         // With a file at ep/Bin, stat of the trimmed path succeeds but it is not a folder. The
         // message still shows the folder as written, with its closing "/".
         WriteFile(d / "ep/Bin", "a file");
       },
       "The target folder " + Path("ep") + "/Bin/ of section Main is not a folder"},
  };
  for (const Case& c : cases) {
    // Each case gets its own tree, so one spoiled tree cannot affect the next case. config_ is
    // pointed at it, and the fixture's own files are not used here.
    TempDir dir;
    config_.ep_folder = dir / "ep";
    config_.installer_folder = dir / "pkg";
    WriteFile(dir / "pkg/A.dll", "a");
    WriteFile(dir / "pkg/New.dll", "n");
    std::filesystem::create_directories(dir / "ep/Bin");
    c.spoil(dir);
    std::string error = ErrorOf();
    // The temporary folder differs per case: compare from the folder on.
    std::string expected = c.error;
    // The expected text was built with Path(), from the fixture's folder, so that folder's part is
    // swapped for this case's folder.
    expected.replace(expected.find(dir_.path().string()), dir_.path().string().size(),
                     dir.path().string());
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

// Run by anyone but root, a target folder the user may not write is said
// to need root, rather than ending in " 13 Permission denied" half way.
// As root the check runs in a child that has become an unprivileged user.
TEST(PreFlightUserTest, AFolderTheUserMayNotWriteNeedsRoot) {
  TempDir dir;
  // The temporary folder, pkg and ep get 0755 so the unprivileged child can reach them. ep/Bin at
  // 0555 lacks write, so access(W_OK | X_OK) fails for anyone but root.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  Configuration config;
  config.ep_folder = dir / "ep";
  config.installer_folder = dir / "pkg";
  config.entries = {{"Main", "Bin/", "A.dll"}};
  WriteFile(dir / "pkg/A.dll", "new A");
  std::filesystem::create_directories(dir / "ep/Bin");
  std::filesystem::permissions(dir / "pkg", std::filesystem::perms(0755));
  std::filesystem::permissions(dir / "ep", std::filesystem::perms(0755));
  std::filesystem::permissions(dir / "ep/Bin", std::filesystem::perms(0555));
  auto check = [&]() -> std::string {
    try {
      CheckBeforeTheFirstChange(config);
    } catch (const ConfigurationError& error) {
      return error.what();
    }
    return "";
  };
  // The user's name in the message depends on who runs the test, so only the start of the message
  // is compared.
  const std::string expected_start = "Root is needed to update " + dir / "ep/Bin/" + ": user ";
  if (::geteuid() != 0) {
    EXPECT_TRUE(check().starts_with(expected_start)) << check();
    return;
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped before the user, because once the uid is no longer root setgid would be
    // refused. _exit ends the child without running the parent's test teardown.
    bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && check().starts_with(expected_start) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child passes only when dropping privileges worked and the message matched. Afterwards the
  // parent, still root, passes because CheckUserMayChange returns at once for effective uid 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Root itself may.
  EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace setup
