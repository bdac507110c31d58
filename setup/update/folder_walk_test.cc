#include "update/folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "update/file_system.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;
using runtest::CreateLinkOwnedBy;
using runtest::kStranger;

class FolderWalkTest : public ::testing::Test {
 protected:
  FolderWalkTest() : start(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

  // The error number of the walk to `path` from the test's folder, 0 when it
  // arrives; then `found` names the one file of the folder it arrived in.
  int Walk(const std::string& path, std::string* found = nullptr) {
    int links_left = kMaxLinks;
    try {
      UniqueFd folder =
          OpenFolderAlong(start.get(), path, LinkTrust{::geteuid()}, &links_left, path);
      if (found) *found = runtest::NamesIn("/proc/self/fd/" + std::to_string(folder.get()))[0];
    } catch (const FileError& error) {
      return error.number();
    }
    return 0;
  }

  TempDir temp;
  UniqueFd start;
};

// Links on the way, however their text is written, as the kernel follows
// them: relative to the folder that holds them, or from the root.
TEST_F(FolderWalkTest, TrustedLinksOnTheWayAreFollowedAsTheKernelFollowsThem) {
  WriteFile(temp / "disk2/real/lib/x.so", "x");
  std::filesystem::create_directories(temp / "ep/Bin");
  std::filesystem::create_symlink(temp / "disk2/real", temp / "ep/Abs");
  std::filesystem::create_symlink("../../disk2/real/lib", temp / "ep/Bin/Rel");
  std::filesystem::create_symlink("Abs/lib", temp / "ep/Chain");
  for (const char* path : {"disk2/real/lib", "ep/Abs/lib", "ep/Bin/Rel", "ep/Chain",
                           "./ep/Bin/../Chain/", "ep/Chain/."}) {
    std::string found;
    EXPECT_EQ(Walk(path, &found), 0) << path;
    EXPECT_EQ(found, "x.so") << path;
  }
  std::string absolute = temp / "ep/Chain";
  std::string found;
  EXPECT_EQ(Walk(absolute, &found), 0);
  EXPECT_EQ(found, "x.so");
}

// As many links in one walk as the kernel takes, and not one more.
TEST_F(FolderWalkTest, AWalkTakesAtMostFortyLinks) {
  WriteFile(temp / "end/x", "");
  std::filesystem::create_symlink("end", temp / "link0");
  for (int i = 1; i <= kMaxLinks; ++i) {
    std::filesystem::create_symlink("link" + std::to_string(i - 1),
                                    temp / ("link" + std::to_string(i)));
  }
  EXPECT_EQ(Walk("link" + std::to_string(kMaxLinks - 1)), 0);
  EXPECT_EQ(Walk("link" + std::to_string(kMaxLinks)), ELOOP);
}

// Neither the path nor the text of a trusted link may lead through a link
// of another account.
TEST_F(FolderWalkTest, ALinkOfAnotherAccountIsRefusedAnywhereOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other owners need root";
  WriteFile(temp / "outside/x", "");
  std::filesystem::create_directories(temp / "ep/Bin");
  CreateLinkOwnedBy(temp / "outside", temp / "ep/Bin/Theirs", kStranger);
  std::filesystem::create_symlink("Bin/Theirs", temp / "ep/Mine");
  EXPECT_EQ(Walk("ep/Bin/Theirs"), ELOOP);
  EXPECT_EQ(Walk("ep/Bin/Theirs/.."), ELOOP);
  EXPECT_EQ(Walk("ep/Mine"), ELOOP);
  EXPECT_EQ(Walk("outside"), 0);
}

}  // namespace
}  // namespace setup
