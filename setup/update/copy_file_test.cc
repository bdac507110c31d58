#include "update/copy_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "update/disk_file_system.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::TempDir;
using common::test::WriteFile;
using runtest::NamesIn;

// Root's copy in a folder the account can write: at every step of a backup
// and of an install, each name in the folder holds either nothing of the
// copy or a file that already has its final owner and mode, so that the
// account never finds root's half-made file under a name it could rename.
TEST(CopyFileTest, NoNameEverHoldsDataBeforeItsFinalOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files for another account";
  TempDir temp;
  const unsigned kAccount = 1234;
  WriteFile(temp / "A.dll", std::string(5000, 'a'), 0640);
  ASSERT_EQ(::chown((temp / "A.dll").c_str(), kAccount, kAccount), 0);
  WriteFile(temp / "new", std::string(5000, 'n'), 0644);
  ASSERT_EQ(::chown(temp.path().c_str(), kAccount, kAccount), 0);

  DiskFileSystem disk;
  disk.SetCopyChunk(1000);
  disk.SetBackupsByLink(false);  // the backup by copy
  int steps = 0;
  std::string bad;
  disk.SetStepCheckpoint([&] {
    ++steps;
    for (const std::string& name : NamesIn(temp.path())) {
      if (name == "A.dll" || name == "new") continue;
      struct stat st;
      ASSERT_EQ(::lstat((temp / name).c_str(), &st), 0);
      bool final = st.st_uid == kAccount && st.st_gid == kAccount && (st.st_mode & 07777) == 0640;
      if (st.st_size > 0 && !final) bad += name + " at step " + std::to_string(steps) + "\n";
    }
  });
  auto installation = disk.OpenInstallation(temp.path());
  Backup made;
  disk.BackUp({installation, "A.dll"}, {installation, "OLDA.dll"}, &made, nullptr);
  EXPECT_EQ(bad, "");
  EXPECT_GT(steps, 5) << "the copy went in chunks";
  EXPECT_EQ(ReadFile(temp / "OLDA.dll"), std::string(5000, 'a'));
  EXPECT_EQ(runtest::OwnerOf(temp / "OLDA.dll"), kAccount);
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"A.dll", "OLDA.dll", "new"}));
}

}  // namespace
}  // namespace setup
