#include "update/disk_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_run_files.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::TempDir;
using common::test::WriteFile;
using runtest::CreateLinkOwnedBy;
using runtest::kStranger;
using runtest::ModeOf;
using runtest::NamesIn;

// Runs `operation` and returns the error number of the FileError it throws
// (0 when it throws none).
template <typename Operation>
int ErrorOf(Operation operation) {
  try {
    operation();
  } catch (const FileError& error) {
    return error.number();
  }
  return 0;
}

class DiskFileSystemTest : public ::testing::Test {
 protected:
  // A folder opened as the installation: its owner's links and root's are
  // trusted.
  std::shared_ptr<const Folder> Open(const std::string& path) {
    return disk.OpenInstallation(path);
  }
  // `name` in the folder at `folder`, opened as the installation.
  FileLocation At(const std::string& folder, const std::string& name) {
    return {Open(folder), name};
  }

  TempDir temp;
  DiskFileSystem disk;
};

TEST_F(DiskFileSystemTest, ListsRegularFilesAndFoldersInByteOrder) {
  WriteFile(temp / "b", "");
  WriteFile(temp / "B", "");
  WriteFile(temp / "a.txt", "");
  WriteFile(temp / "\xC3\xA9t\xC3\xA9", "");  // after every ASCII name
  WriteFile(temp / "Sub/x", "");
  WriteFile(temp / "sub2/y", "");
  std::filesystem::create_symlink("b", temp / "link-to-file");
  std::filesystem::create_symlink(temp.path(), temp / "link-to-self");
  ::mkfifo((temp / "pipe").c_str(), 0600);

  FolderContents contents = disk.ListFolder(*Open(temp.path()));
  EXPECT_EQ(contents.files, (std::vector<std::string>{"B", "a.txt", "b", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(contents.subfolders, (std::vector<std::string>{"Sub", "sub2"}));
}

TEST_F(DiskFileSystemTest, TheInstallationFolderIsFollowedWhenItIsALink) {
  WriteFile(temp / "real/file", "");
  std::filesystem::create_symlink(temp / "real", temp / "ep");
  EXPECT_EQ(disk.ListFolder(*Open(temp / "ep")).files, std::vector<std::string>{"file"});
}

TEST_F(DiskFileSystemTest, OpeningAMissingFolderFailsWithItsErrno) {
  try {
    Open(temp / "missing");
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.number(), ENOENT);
    EXPECT_EQ(error.description(), "No such file or directory");
    EXPECT_EQ(error.path(), temp / "missing");
  }
  WriteFile(temp / "plain", "");
  EXPECT_EQ(ErrorOf([&] { Open(temp / "plain"); }), ENOTDIR);
  EXPECT_EQ(ErrorOf([&] { disk.OpenFolder(*Open(temp.path()), "missing/deeper"); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { disk.OpenFolder(*Open(temp.path()), "plain"); }), ENOTDIR);
}

TEST_F(DiskFileSystemTest, MakeNormalSetsOnlyTheOwnersWriteBit) {
  WriteFile(temp / "ro", "x", 04550);
  WriteFile(temp / "rw", "x", 0640);
  disk.MakeNormal(At(temp.path(), "ro"));
  disk.MakeNormal(At(temp.path(), "rw"));
  EXPECT_EQ(ModeOf(temp / "ro"), 04750u);
  EXPECT_EQ(ModeOf(temp / "rw"), 0640u);
}

TEST_F(DiskFileSystemTest, MakeNormalWorksInTheFolderItIsGiven) {
  WriteFile(temp / "a/f", "x", 0444);
  WriteFile(temp / "a/b/f", "x", 0444);
  WriteFile(temp / "ab/f", "x", 0444);
  std::shared_ptr<const Folder> a = Open(temp / "a/");
  disk.MakeNormal({a, "f"});
  disk.MakeNormal({disk.OpenSubfolder(*a, "b"), "f"});
  disk.MakeNormal(At(temp / "ab", "f"));
  EXPECT_EQ(ModeOf(temp / "a/f"), 0644u);
  EXPECT_EQ(ModeOf(temp / "a/b/f"), 0644u);
  EXPECT_EQ(ModeOf(temp / "ab/f"), 0644u);
  EXPECT_EQ(ErrorOf([&] { disk.MakeNormal({a, "missing"}); }), ENOENT);
}

// The scan lists a folder and then sets the modes of its files: a file
// swapped for a link in between keeps what the link names as it is, even a
// link root made.
TEST_F(DiskFileSystemTest, MakeNormalLeavesWhatALinkNamesAlone) {
  WriteFile(temp / "target", "x", 0444);
  WriteFile(temp / "ep/link", "x", 0444);
  std::shared_ptr<const Folder> ep = Open(temp / "ep");
  ASSERT_EQ(disk.ListFolder(*ep).files, std::vector<std::string>{"link"});
  std::filesystem::remove(temp / "ep/link");
  std::filesystem::create_symlink(temp / "target", temp / "ep/link");
  disk.MakeNormal({ep, "link"});
  EXPECT_EQ(ModeOf(temp / "target"), 0444u);
  EXPECT_EQ(ErrorOf([&] { disk.MakeNormal({ep, "gone"}); }), ENOENT);
}

TEST_F(DiskFileSystemTest, EveryRegularFileIsLocatedAndNothingElse) {
  WriteFile(temp / "plain", "", 0000);
  WriteFile(temp / ".hidden", "");
  std::filesystem::create_directory(temp / "folder");
  std::filesystem::create_symlink(temp / "plain", temp / "link");
  std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");
  ::mkfifo((temp / "pipe").c_str(), 0600);
  std::shared_ptr<const Folder> folder = Open(temp.path());
  EXPECT_TRUE(disk.Locate(folder, "plain").exists);
  EXPECT_TRUE(disk.Locate(folder, ".hidden").exists);
  LocatedFile through_link = disk.Locate(folder, "link");
  EXPECT_TRUE(through_link.exists);
  EXPECT_EQ(through_link.at.Path(), temp / "plain");
  EXPECT_FALSE(disk.Locate(folder, "dangling").exists);
  EXPECT_FALSE(disk.Locate(folder, "missing").exists);
  EXPECT_EQ(ErrorOf([&] { disk.Locate(folder, "folder"); }), EISDIR);
  EXPECT_EQ(ErrorOf([&] { disk.Locate(folder, "pipe"); }), EINVAL);
}

// Run by root, a link is followed only when root made it and nobody else
// could have put it where it is: the installation's owner gains nothing by a
// link of its own, by moving root's link to another name, or by a hard link
// to root's link made elsewhere.
TEST_F(DiskFileSystemTest, AsRootOnlyLinksRootMadeWhereNobodyElseCouldMoveThemAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other owners need root";
  constexpr uid_t kOwner = 4343;
  struct Case {
    std::string what;
    uid_t link_owner;
    uid_t folder_owner;
    mode_t folder_mode;
    bool hard_linked;
    bool followed;
  };
  // clang-format off
  const Case kCases[] = {
      {"root's, in root's folder",             0,         0,      0755,  false, true},
      {"root's, in a folder anyone may write", 0,         0,      0777,  false, false},
      {"root's, in a sticky shared folder",    0,         0,      01777, false, true},
      {"root's, in the owner's folder",        0,         kOwner, 0755,  false, false},
      {"root's, with a second name",           0,         0,      0755,  true,  false},
      {"the owner's, in the owner's folder",   kOwner,    kOwner, 0755,  false, false},
      {"a stranger's",                         kStranger, 0,      0755,  false, false},
  };
  // clang-format on
  WriteFile(temp / "elsewhere/lib.so", "elsewhere");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir ep;
    CreateLinkOwnedBy(temp / "elsewhere", ep / "Lib", c.link_owner);
    CreateLinkOwnedBy(temp / "elsewhere/lib.so", ep / "lib.so", c.link_owner);
    if (c.hard_linked) {
      std::filesystem::create_hard_link(ep / "Lib", temp / "Lib-elsewhere");
      std::filesystem::create_hard_link(ep / "lib.so", temp / "lib.so-elsewhere");
    }
    ASSERT_EQ(::chown(ep.path().c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(ep.path().c_str(), c.folder_mode), 0);
    std::shared_ptr<const Folder> installation = Open(ep.path());
    int folder_error = ErrorOf([&] { disk.OpenFolder(*installation, "Lib"); });
    int file_error = ErrorOf([&] { disk.Locate(installation, "lib.so"); });
    EXPECT_EQ(folder_error, c.followed ? 0 : ELOOP);
    EXPECT_EQ(file_error, c.followed ? 0 : ELOOP);
    if (c.followed) {
      EXPECT_EQ(disk.Locate(installation, "lib.so").at.Path(), temp / "elsewhere/lib.so");
    }
    std::filesystem::remove(temp / "Lib-elsewhere");
    std::filesystem::remove(temp / "lib.so-elsewhere");
  }
}

// A file with a second name may be a hard link to a file outside the
// installation: the scan never gives it the write bit (it is refused, for
// the scan to skip), and a copy never replaces it; the located target says
// so, for the run to refuse it.
TEST_F(DiskFileSystemTest, AFileWithASecondNameIsNeverMadeWritableOrReplaced) {
  WriteFile(temp / "outside", "outside", 0444);
  std::filesystem::create_directory(temp / "ep");
  std::filesystem::create_hard_link(temp / "outside", temp / "ep/ro.dll");
  WriteFile(temp / "outside-rw", "outside", 0644);
  std::filesystem::create_hard_link(temp / "outside-rw", temp / "ep/rw.dll");
  WriteFile(temp / "ep/from", "new");
  std::shared_ptr<const Folder> ep = Open(temp / "ep");

  EXPECT_EQ(ErrorOf([&] { disk.HoldIfReadOnly({ep, "ro.dll"}); }), EMLINK);
  EXPECT_EQ(ModeOf(temp / "outside"), 0444u);
  EXPECT_TRUE(disk.Locate(ep, "rw.dll").other_names);
  EXPECT_FALSE(disk.Locate(ep, "from").other_names);
  EXPECT_EQ(ErrorOf([&] {
              disk.Install({ep, "from"}, {ep, "rw.dll"}, Placement::kReplace, nullptr);
            }),
            EMLINK);
  EXPECT_EQ(ReadFile(temp / "outside-rw"), "outside");
  EXPECT_EQ(ReadFile(temp / "ep/rw.dll"), "outside");
}

TEST_F(DiskFileSystemTest, ACopyOverALinkThatNamesNothingCreatesWhatItNames) {
  WriteFile(temp / "from", "new", 0640);
  std::filesystem::create_directory(temp / "lib");
  std::filesystem::create_symlink("gone.so.1", temp / "lib/gone.so");
  LocatedFile target = disk.Locate(Open(temp / "lib"), "gone.so");
  ASSERT_FALSE(target.exists);
  disk.Install(At(temp.path(), "from"), target.at, Placement::kNew, nullptr);
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "lib/gone.so"));
  EXPECT_EQ(ReadFile(temp / "lib/gone.so"), "new");
  EXPECT_EQ(ModeOf(temp / "lib/gone.so"), 0640u);
}

TEST_F(DiskFileSystemTest, ANewCopyTakesTheSourcesModeAndContent) {
  std::string content(3 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteFile(temp / "package/big.bin", content, 0751);
  std::filesystem::create_directory(temp / "target");
  disk.Install(At(temp / "package", "big.bin"), At(temp / "target", "big.bin"), Placement::kNew,
               nullptr);
  EXPECT_EQ(ReadFile(temp / "target/big.bin"), content);
  EXPECT_EQ(ModeOf(temp / "target/big.bin"), 0751u);
  EXPECT_EQ(NamesIn(temp / "target"), std::vector<std::string>{"big.bin"});
}

// A new file is the update's, not the package's: no set-id bit comes along,
// and it belongs to whoever owns the folder it lands in.
TEST_F(DiskFileSystemTest, ANewFileLosesItsSetIdBitsAndTakesItsFoldersOwner) {
  WriteFile(temp / "package/tool", "#!/bin/sh\n", 06777);
  std::filesystem::create_directory(temp / "target");
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((temp / "target").c_str(), 1234, 5678), 0);
  }
  disk.Install(At(temp / "package", "tool"), At(temp / "target", "tool"), Placement::kNew, nullptr);
  EXPECT_EQ(ModeOf(temp / "target/tool"), 0777u);
  if (root) {
    EXPECT_EQ(runtest::OwnerOf(temp / "target/tool"), 1234u);
    EXPECT_EQ(runtest::GroupOf(temp / "target/tool"), 5678u);
  }
}

TEST_F(DiskFileSystemTest, AReplacingCopyKeepsTheReplacedFilesOwnershipAndTheSourcesTimes) {
  WriteFile(temp / "new", "new content", 0600);
  WriteFile(temp / "old", "old", 06764);
  struct timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "new").c_str(), times, 0), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((temp / "old").c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod((temp / "old").c_str(), 06764), 0);
  }

  disk.Install(At(temp.path(), "new"), At(temp.path(), "old"), Placement::kReplace, nullptr);
  EXPECT_EQ(ReadFile(temp / "old"), "new content");
  EXPECT_EQ(ModeOf(temp / "old"), 06764u);
  if (root) {
    EXPECT_EQ(runtest::OwnerOf(temp / "old"), 1234u);
    EXPECT_EQ(runtest::GroupOf(temp / "old"), 5678u);
  }
  struct stat st;
  ASSERT_EQ(::stat((temp / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
}

TEST_F(DiskFileSystemTest, ARestoreGivesBackTheOriginalsOwnershipFromItsOwnBackupOnly) {
  disk.SetBackupsByLink(false);  // the backup by copy
  WriteFile(temp / "A.dll", "original", 0640);
  Backup made;
  disk.BackUp(At(temp.path(), "A.dll"), At(temp.path(), "OLDA.dll"), &made, nullptr);
  WriteFile(temp / "A.dll", "new", 0644);
  if (::geteuid() == 0) made.original = {06755, 4321, 8765};
  disk.Restore(At(temp.path(), "OLDA.dll"), At(temp.path(), "A.dll"), made, nullptr);
  EXPECT_EQ(ReadFile(temp / "A.dll"), "original");
  EXPECT_EQ(ModeOf(temp / "A.dll"), made.original.mode);  // set after the owner, so kept
  EXPECT_EQ(runtest::OwnerOf(temp / "A.dll"), made.original.owner);
  EXPECT_EQ(runtest::GroupOf(temp / "A.dll"), made.original.group);

  // Another file put in the backup's place is not taken for it (the backup
  // is kept elsewhere, so that the new file cannot have its inode).
  WriteFile(temp / "A.dll", "new", 0644);
  std::filesystem::rename(temp / "OLDA.dll", temp / "moved");
  WriteFile(temp / "OLDA.dll", "planted");
  EXPECT_EQ(ErrorOf([&] {
              disk.Restore(At(temp.path(), "OLDA.dll"), At(temp.path(), "A.dll"), made, nullptr);
            }),
            ESTALE);
  EXPECT_EQ(ErrorOf([&] { disk.Delete(At(temp.path(), "OLDA.dll"), made.copy); }), ESTALE);
  EXPECT_EQ(ReadFile(temp / "A.dll"), "new");
  EXPECT_EQ(ReadFile(temp / "OLDA.dll"), "planted");
}

// Put back "exactly as it was": content, owner, group, mode, modification
// time, and every extended attribute (here a user attribute, and an ACL
// where the file system keeps them), through the backup and back.
TEST_F(DiskFileSystemTest, ABackupAndItsRestoreKeepEverythingOfTheOriginal) {
  disk.SetBackupsByLink(false);  // the backup by copy
  WriteFile(temp / "A.dll", "original", 0640);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((temp / "A.dll").c_str(), 1234, 5678), 0);
  }
  runtest::SetAttribute(temp / "A.dll", "user.origin", "tarnwick");
  runtest::AddAclEntry(temp / "A.dll", kStranger);
  runtest::SetModified(temp / "A.dll", 1500000000);
  std::vector<runtest::FileState> before = runtest::Snapshot(temp.path());

  Backup made;
  disk.BackUp(At(temp.path(), "A.dll"), At(temp.path(), "OLDA.dll"), &made, nullptr);
  std::vector<runtest::FileState> backed_up = runtest::Snapshot(temp.path());
  ASSERT_EQ(backed_up.size(), 2u);
  runtest::FileState backup = backed_up[1];
  EXPECT_EQ(backup.path, "OLDA.dll");
  backup.path = "A.dll";
  EXPECT_EQ(backup, before[0]);

  std::filesystem::remove(temp / "A.dll");
  WriteFile(temp / "A.dll", "new", 0644);
  disk.Restore(At(temp.path(), "OLDA.dll"), At(temp.path(), "A.dll"), made, nullptr);
  disk.Delete(At(temp.path(), "OLDA.dll"), made.copy);
  EXPECT_EQ(runtest::Snapshot(temp.path()), before);
}

struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A backup by link is the original's second name: the install replaces the
// first name only because the second is that backup (any other second name
// is refused as before), and the restore renames the original back, with
// everything it had, its attributes and times included.
TEST_F(DiskFileSystemTest, ABackupByLinkIsASecondNameAndGoesBackByRename) {
  WriteFile(temp / "A.dll", "original", 0640);
  runtest::SetAttribute(temp / "A.dll", "user.origin", "tarnwick");
  runtest::AddAclEntry(temp / "A.dll", kStranger);
  runtest::SetModified(temp / "A.dll", 1500000000);
  WriteFile(temp / "pkg/A.dll", "new");
  const std::vector<runtest::FileState> before = runtest::Snapshot(temp.path());
  const ino_t inode = StatOf(temp / "A.dll").st_ino;
  std::shared_ptr<const Folder> folder = Open(temp.path());

  Backup made;
  disk.BackUp({folder, "A.dll"}, {folder, "OLDA.dll"}, &made, nullptr);
  EXPECT_TRUE(made.linked);
  EXPECT_EQ(made.copy.inode, inode);
  EXPECT_EQ(StatOf(temp / "OLDA.dll").st_ino, inode);
  EXPECT_EQ(StatOf(temp / "A.dll").st_nlink, 2u);
  // Without the backup named, the second name is anybody's.
  EXPECT_EQ(ErrorOf([&] {
              disk.Install(At(temp / "pkg", "A.dll"), {folder, "A.dll"}, Placement::kReplace,
                           nullptr);
            }),
            EMLINK);
  InstallRule rule(Placement::kReplace);
  rule.linked_backup = made.copy;
  disk.Install(At(temp / "pkg", "A.dll"), {folder, "A.dll"}, rule, nullptr);
  EXPECT_EQ(ReadFile(temp / "A.dll"), "new");
  EXPECT_EQ(StatOf(temp / "OLDA.dll").st_nlink, 1u);

  disk.Restore({folder, "OLDA.dll"}, {folder, "A.dll"}, made, nullptr);
  EXPECT_EQ(StatOf(temp / "A.dll").st_ino, inode);
  EXPECT_EQ(runtest::Snapshot(temp.path()), before);
  // Done again after a rollback cut short just after it: nothing to do.
  disk.Restore({folder, "OLDA.dll"}, {folder, "A.dll"}, made, nullptr);
  EXPECT_EQ(runtest::Snapshot(temp.path()), before);
}

// Where the link is refused (here a backup in a folder of another file
// system), or the original is read-only, the backup is a copy as before.
TEST_F(DiskFileSystemTest, ABackupIsACopyWhereItCannotBeALink) {
  WriteFile(temp / "A.dll", "original", 0640);
  WriteFile(temp / "ro.dll", "read-only", 0444);
  std::shared_ptr<const Folder> folder = Open(temp.path());
  Backup made;
  disk.BackUp({folder, "ro.dll"}, {folder, "OLDro.dll"}, &made, nullptr);
  EXPECT_FALSE(made.linked);
  EXPECT_NE(StatOf(temp / "OLDro.dll").st_ino, StatOf(temp / "ro.dll").st_ino);
  EXPECT_EQ(ReadFile(temp / "OLDro.dll"), "read-only");

  TempDir elsewhere("/dev/shm");
  if (StatOf(elsewhere.path()).st_dev == StatOf(temp.path()).st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  Backup copied;
  disk.BackUp({folder, "A.dll"}, At(elsewhere.path(), "OLDA.dll"), &copied, nullptr);
  EXPECT_FALSE(copied.linked);
  EXPECT_EQ(ReadFile(elsewhere / "OLDA.dll"), "original");
  EXPECT_EQ(StatOf(temp / "A.dll").st_nlink, 1u);
}

// What the administrator gave the replaced file stays with its name: its
// user attributes and its ACL, with its owner, group and mode. A file
// capability, given to the program replaced, does not pass to the new one.
TEST_F(DiskFileSystemTest, AReplacingCopyKeepsTheReplacedFilesAttributesAndAcl) {
  WriteFile(temp / "A.dll", "old", 0640);
  WriteFile(temp / "pkg/A.dll", "new", 0755);
  runtest::SetAttribute(temp / "pkg/A.dll", "user.from", "package");
  ASSERT_TRUE(runtest::SetAttribute(temp / "A.dll", "user.note", "set by the administrator"));
  bool acl = runtest::AddAclEntry(temp / "A.dll", kStranger);
  // Where root may give one (setcap is there), a capability.
  if (::geteuid() == 0) {
    (void)std::system(("setcap cap_net_bind_service+ep '" + (temp / "A.dll") + "' 2>/dev/null").c_str());
  }
  std::vector<std::string> kept = runtest::Snapshot(temp.path())[0].attributes;
  std::erase_if(kept, [](const std::string& a) { return a.starts_with("security.capability="); });
  const mode_t mode = ModeOf(temp / "A.dll");

  disk.Install(At(temp / "pkg", "A.dll"), At(temp.path(), "A.dll"), Placement::kReplace, nullptr);
  runtest::FileState replaced = runtest::Snapshot(temp.path())[0];
  EXPECT_EQ(replaced.path, "A.dll");
  EXPECT_EQ(replaced.content, "new");
  EXPECT_EQ(replaced.attributes, kept);
  EXPECT_EQ(replaced.mode & 07777, mode);
  EXPECT_THAT(kept, ::testing::Contains("user.note=set by the administrator"));
  if (acl) EXPECT_THAT(kept, ::testing::Contains(::testing::StartsWith("system.posix_acl_access=")));
}

// The scan's change is put back only where it is still the scan's: a mode
// changed since, a link, a missing file are left as they are.
TEST_F(DiskFileSystemTest, PutBackModeClearsOnlyTheWriteBitTheScanSet) {
  WriteFile(temp / "scanned", "", 0644);
  WriteFile(temp / "changed", "", 0600);
  WriteFile(temp / "outside", "", 0644);
  std::filesystem::create_symlink(temp / "outside", temp / "link");
  for (const char* name : {"scanned", "changed", "link", "missing"}) {
    disk.PutBackMode(At(temp.path(), name), 0444);
  }
  EXPECT_EQ(ModeOf(temp / "scanned"), 0444u);
  EXPECT_EQ(ModeOf(temp / "changed"), 0600u);
  EXPECT_EQ(ModeOf(temp / "outside"), 0644u);
}

TEST_F(DiskFileSystemTest, ACopyOntoAReadOnlyFileIsRefusedEvenForRoot) {
  WriteFile(temp / "from", "new");
  WriteFile(temp / "to", "old", 0444);
  EXPECT_EQ(ErrorOf([&] {
              disk.Install(At(temp.path(), "from"), At(temp.path(), "to"), Placement::kReplace,
                           nullptr);
            }),
            EACCES);
  EXPECT_EQ(ReadFile(temp / "to"), "old");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"from", "to"}));
}

// A package entry that is no regular file is refused at once: a FIFO would
// hold an open for reading until somebody wrote to it.
TEST_F(DiskFileSystemTest, CopyFailuresNameTheirCauseAndLeaveNothing) {
  WriteFile(temp / "from", "new");
  std::filesystem::create_directory(temp / "folder");
  std::filesystem::create_symlink(temp / "from", temp / "link");
  ::mkfifo((temp / "pipe").c_str(), 0600);
  auto install = [&](const std::string& from, const std::string& to) {
    return ErrorOf([&] {
      disk.Install(At(temp.path(), from), At(temp.path(), to), Placement::kReplace, nullptr);
    });
  };
  EXPECT_EQ(install("missing", "to"), ENOENT);
  EXPECT_EQ(install("folder", "to"), EISDIR);
  EXPECT_EQ(install("pipe", "to"), EINVAL);
  EXPECT_EQ(install("link", "to"), ELOOP);
  EXPECT_EQ(install("from", "folder"), EISDIR);
  EXPECT_EQ(install("from", "link"), ELOOP);
  EXPECT_EQ(install("from", "pipe"), EINVAL);
  EXPECT_EQ(ErrorOf([&] {
              disk.Install(At(temp.path(), "from"), At(temp.path(), "folder"), Placement::kNew,
                           nullptr);
            }),
            EEXIST);
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"folder", "from", "link", "pipe"}));
  EXPECT_TRUE(NamesIn(temp / "folder").empty());
}

TEST_F(DiskFileSystemTest, ACopyIntoALinkReplacesTheFileItNames) {
  WriteFile(temp / "from", "new");
  WriteFile(temp / "lib/real.so.1", "old", 0755);
  std::filesystem::create_symlink("real.so.1", temp / "lib/real.so");
  LocatedFile target = disk.Locate(Open(temp / "lib"), "real.so");
  ASSERT_TRUE(target.exists);
  disk.Install(At(temp.path(), "from"), target.at, Placement::kReplace, nullptr);
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "lib/real.so"));
  EXPECT_EQ(ReadFile(temp / "lib/real.so.1"), "new");
  EXPECT_EQ(ModeOf(temp / "lib/real.so.1"), 0755u);
}

// A copy interrupted at any of its steps either has not replaced the
// destination yet or has replaced it whole, and leaves no temporary file.
TEST_F(DiskFileSystemTest, ACopyStoppedAtAnyStepLeavesTheOldOrTheNewFileAndNoTemporary) {
  WriteFile(temp / "from", "the new content");
  for (int stop_at = 1;; ++stop_at) {
    WriteFile(temp / "to", "old");
    int changes = 0;
    disk.SetCheckpoint([&] {
      if (++changes == stop_at) throw FileError(EIO, "stopped", "");
    });
    bool stopped = ErrorOf([&] {
                     disk.Install(At(temp.path(), "from"), At(temp.path(), "to"),
                                  Placement::kReplace, nullptr);
                   }) != 0;
    std::string now = ReadFile(temp / "to");
    EXPECT_TRUE(now == "old" || now == "the new content") << now;
    EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"from", "to"}))
        << "stopped at step " << stop_at;
    if (!stopped) {
      EXPECT_EQ(now, "the new content");
      EXPECT_GE(stop_at, 4) << "a copy has at least four steps";
      break;
    }
  }
}

// The folder's flush comes after the rename: a copy that fails there has
// already replaced its destination, and the caller must know it.
TEST_F(DiskFileSystemTest, ACopyThatFailsSaysWhetherItHadReplacedTheDestination) {
  WriteFile(temp / "from", "the new content");
  for (int stop_at = 1;; ++stop_at) {
    WriteFile(temp / "to", "old");
    int changes = 0;
    disk.SetCheckpoint([&] {
      if (++changes == stop_at) throw FileError(EIO, "stopped", "");
    });
    try {
      disk.Install(At(temp.path(), "from"), At(temp.path(), "to"), Placement::kReplace, nullptr);
      break;
    } catch (const FileError& error) {
      EXPECT_EQ(error.destination_replaced(), ReadFile(temp / "to") == "the new content")
          << "stopped at step " << stop_at;
    }
  }
}

TEST_F(DiskFileSystemTest, DeleteRefusesReadOnlyMissingAndFolders) {
  WriteFile(temp / "ro", "x", 0444);
  WriteFile(temp / "rw", "x", 0644);
  std::filesystem::create_directory(temp / "folder");
  auto remove = [&](const std::string& name) {
    return ErrorOf([&] { disk.Delete(At(temp.path(), name), std::nullopt); });
  };
  EXPECT_EQ(remove("ro"), EACCES);
  EXPECT_EQ(remove("missing"), ENOENT);
  EXPECT_EQ(remove("folder"), EISDIR);
  EXPECT_EQ(remove("rw"), 0);
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"folder", "ro"}));
}

}  // namespace
}  // namespace setup
