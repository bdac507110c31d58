#include "update/disk_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/test_run_files.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::TempDir;
using common::test::WriteFile;
using runtest::FileExists;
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

  FolderContents contents = disk.ListFolder(temp.path());
  EXPECT_EQ(contents.files, (std::vector<std::string>{"B", "a.txt", "b", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(contents.subfolders, (std::vector<std::string>{"Sub", "sub2"}));
}

TEST_F(DiskFileSystemTest, ListingFollowsTheFolderItselfWhenItIsALink) {
  WriteFile(temp / "real/file", "");
  std::filesystem::create_symlink(temp / "real", temp / "ep");
  EXPECT_EQ(disk.ListFolder(temp / "ep").files, std::vector<std::string>{"file"});
}

TEST_F(DiskFileSystemTest, ListingAMissingFolderFailsWithItsErrno) {
  try {
    disk.ListFolder(temp / "missing");
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.number(), ENOENT);
    EXPECT_EQ(error.description(), "No such file or directory");
    EXPECT_EQ(error.path(), temp / "missing");
  }
  WriteFile(temp / "plain", "");
  EXPECT_EQ(ErrorOf([&] { disk.ListFolder(temp / "plain"); }), ENOTDIR);
}

TEST_F(DiskFileSystemTest, MakeNormalSetsOnlyTheOwnersWriteBit) {
  WriteFile(temp / "ro", "x", 04550);
  WriteFile(temp / "rw", "x", 0640);
  disk.MakeNormal(temp / "ro");
  disk.MakeNormal(temp / "rw");
  EXPECT_EQ(ModeOf(temp / "ro"), 04750u);
  EXPECT_EQ(ModeOf(temp / "rw"), 0640u);
}

TEST_F(DiskFileSystemTest, MakeNormalFindsFilesInAndOutsideTheFolderListedLast) {
  WriteFile(temp / "a/f", "x", 0444);
  WriteFile(temp / "a/b/f", "x", 0444);
  WriteFile(temp / "ab/f", "x", 0444);
  disk.ListFolder(temp / "a/");
  disk.MakeNormal(temp / "a//f");
  disk.MakeNormal(temp / "a/b/f");
  disk.MakeNormal(temp / "ab/f");
  EXPECT_EQ(ModeOf(temp / "a/f"), 0644u);
  EXPECT_EQ(ModeOf(temp / "a/b/f"), 0644u);
  EXPECT_EQ(ModeOf(temp / "ab/f"), 0644u);
  EXPECT_EQ(ErrorOf([&] { disk.MakeNormal(temp / "a/missing"); }), ENOENT);
}

TEST_F(DiskFileSystemTest, MakeNormalLeavesWhatALinkNamesAlone) {
  WriteFile(temp / "target", "x", 0444);
  std::filesystem::create_symlink(temp / "target", temp / "link");
  disk.MakeNormal(temp / "link");
  EXPECT_EQ(ModeOf(temp / "target"), 0444u);
  EXPECT_EQ(ErrorOf([&] { disk.MakeNormal(temp / "gone"); }), ENOENT);
}

TEST_F(DiskFileSystemTest, EveryRegularFileExistsAndNothingElse) {
  WriteFile(temp / "plain", "", 0000);
  WriteFile(temp / ".hidden", "");
  std::filesystem::create_directory(temp / "folder");
  std::filesystem::create_symlink(temp / "plain", temp / "link");
  std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");
  EXPECT_TRUE(disk.Exists(temp / "plain"));
  EXPECT_TRUE(disk.Exists(temp / ".hidden"));
  EXPECT_TRUE(disk.Exists(temp / "link"));
  EXPECT_FALSE(disk.Exists(temp / "folder"));
  EXPECT_FALSE(disk.Exists(temp / "dangling"));
  EXPECT_FALSE(disk.Exists(temp / "missing"));
}

// A link that names nothing has no mode to keep: its own lstat bits are
// rwx for all, which a copy must not hand on to an installed file.
TEST_F(DiskFileSystemTest, ACopyOverALinkThatNamesNothingTakesTheSourcesMode) {
  WriteFile(temp / "from", "new", 0640);
  std::filesystem::create_directory(temp / "lib");
  std::filesystem::create_symlink("gone.so.1", temp / "lib/gone.so");
  disk.Copy(temp / "from", temp / "lib/gone.so", std::nullopt);
  EXPECT_EQ(ReadFile(temp / "lib/gone.so"), "new");
  EXPECT_EQ(ModeOf(temp / "lib/gone.so"), 0640u);
}

TEST_F(DiskFileSystemTest, ANewCopyTakesTheSourcesModeAndContent) {
  std::string content(3 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteFile(temp / "package/big.bin", content, 0751);
  std::filesystem::create_directory(temp / "target");
  disk.Copy(temp / "package/big.bin", temp / "target/big.bin", std::nullopt);
  EXPECT_EQ(ReadFile(temp / "target/big.bin"), content);
  EXPECT_EQ(ModeOf(temp / "target/big.bin"), 0751u);
  EXPECT_EQ(NamesIn(temp / "target"), std::vector<std::string>{"big.bin"});
}

TEST_F(DiskFileSystemTest, AReplacingCopyKeepsTheReplacedFilesOwnershipAndTheSourcesTimes) {
  WriteFile(temp / "new", "new content", 0600);
  WriteFile(temp / "old", "old", 0664);
  struct timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "new").c_str(), times, 0), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((temp / "old").c_str(), 1234, 5678), 0);
  }

  disk.Copy(temp / "new", temp / "old", std::nullopt);
  EXPECT_EQ(ReadFile(temp / "old"), "new content");
  EXPECT_EQ(ModeOf(temp / "old"), 0664u);
  if (root) {
    EXPECT_EQ(runtest::OwnerOf(temp / "old"), 1234u);
    EXPECT_EQ(runtest::GroupOf(temp / "old"), 5678u);
  }
  struct stat st;
  ASSERT_EQ(::stat((temp / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
}

TEST_F(DiskFileSystemTest, ACopyWithOwnershipTakesExactlyThat) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  WriteFile(temp / "from", "data", 0644);
  WriteFile(temp / "to", "old", 0600);
  disk.Copy(temp / "from", temp / "to", FileOwnership{06755, 4321, 8765});
  EXPECT_EQ(ModeOf(temp / "to"), 06755u);  // set after the owner, so kept
  EXPECT_EQ(runtest::OwnerOf(temp / "to"), 4321u);
  EXPECT_EQ(runtest::GroupOf(temp / "to"), 8765u);
}

TEST_F(DiskFileSystemTest, ACopyOntoAReadOnlyFileIsRefusedEvenForRoot) {
  WriteFile(temp / "from", "new");
  WriteFile(temp / "to", "old", 0444);
  EXPECT_EQ(ErrorOf([&] { disk.Copy(temp / "from", temp / "to", std::nullopt); }), EACCES);
  EXPECT_EQ(ReadFile(temp / "to"), "old");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"from", "to"}));
}

TEST_F(DiskFileSystemTest, CopyFailuresNameTheirCauseAndLeaveNothing) {
  WriteFile(temp / "from", "new");
  std::filesystem::create_directory(temp / "folder");
  EXPECT_EQ(ErrorOf([&] { disk.Copy(temp / "missing", temp / "to", std::nullopt); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { disk.Copy(temp / "from", temp / "nofolder/to", std::nullopt); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { disk.Copy(temp / "folder", temp / "to", std::nullopt); }), EISDIR);
  EXPECT_EQ(ErrorOf([&] { disk.Copy(temp / "from", temp / "folder", std::nullopt); }), EISDIR);
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"folder", "from"}));
  EXPECT_TRUE(NamesIn(temp / "folder").empty());
}

TEST_F(DiskFileSystemTest, ACopyIntoALinkReplacesTheFileItNames) {
  WriteFile(temp / "from", "new");
  WriteFile(temp / "lib/real.so.1", "old", 0755);
  std::filesystem::create_symlink("real.so.1", temp / "lib/real.so");
  disk.Copy(temp / "from", temp / "lib/real.so", std::nullopt);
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
    bool stopped = ErrorOf([&] { disk.Copy(temp / "from", temp / "to", std::nullopt); }) != 0;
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
      disk.Copy(temp / "from", temp / "to", std::nullopt);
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
  EXPECT_EQ(ErrorOf([&] { disk.Delete(temp / "ro"); }), EACCES);
  EXPECT_EQ(ErrorOf([&] { disk.Delete(temp / "missing"); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { disk.Delete(temp / "folder"); }), EISDIR);
  disk.Delete(temp / "rw");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"folder", "ro"}));
}

}  // namespace
}  // namespace setup
