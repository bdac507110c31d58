#include "update/extended_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "update/disk_file_system.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;
using runtest::FileState;

std::vector<std::string> AttributesOf(const std::string& folder, const std::string& name) {
  for (const FileState& file : runtest::Snapshot(folder)) {
    if (file.path == name) return file.attributes;
  }
  ADD_FAILURE() << name << " is not in " << folder;
  return {};
}

// The account's folder gives every new file an ACL entry for the account: a
// backup of root's file made there, and the original put back from it after
// a cancel, must carry only what the original carried, with or without an
// ACL of its own.
TEST(ExtendedAttributesTest, ABackupAndARestoreCarryExactlyTheOriginalsAttributes) {
  TempDir temp;
  if (!runtest::AddDefaultAclEntry(temp.path(), 1234)) GTEST_SKIP() << "no ACLs here";
  struct Case {
    std::string what;
    bool own_acl;
  };
  for (const Case& c : {Case{"no ACL", false}, Case{"an ACL of its own", true}}) {
    SCOPED_TRACE(c.what);
    WriteFile(temp / "A.dll", "root's secret", 0640);
    // What the folder gave it at creation goes; with a case's own entry.
    ASSERT_EQ(std::system(("setfacl -b '" + (temp / "A.dll") + "'").c_str()), 0);
    ASSERT_EQ(::chmod((temp / "A.dll").c_str(), 0640), 0);
    if (c.own_acl) ASSERT_TRUE(runtest::AddAclEntry(temp / "A.dll", 4242));
    std::vector<std::string> original = AttributesOf(temp.path(), "A.dll");
    mode_t original_mode = runtest::ModeOf(temp / "A.dll");

    DiskFileSystem disk;
    disk.SetBackupsByLink(false);  // the backup by copy
    auto folder = disk.OpenInstallation(temp.path());
    Backup made;
    disk.BackUp({folder, "A.dll"}, {folder, "OLDA.dll"}, &made, nullptr);
    EXPECT_EQ(AttributesOf(temp.path(), "OLDA.dll"), original);
    WriteFile(temp / "A.dll", "new", 0644);
    disk.Restore({folder, "OLDA.dll"}, {folder, "A.dll"}, made, nullptr);
    EXPECT_EQ(AttributesOf(temp.path(), "A.dll"), original);
    EXPECT_EQ(runtest::ModeOf(temp / "A.dll"), original_mode);
    ::unlink((temp / "OLDA.dll").c_str());
  }
}

}  // namespace
}  // namespace setup
