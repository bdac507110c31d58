#include "update/file_digest.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/manifest.h"
#include "update/disk_file_system.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

class FileDigestTest : public ::testing::Test {
 protected:
  FileDigestTest() {
    std::filesystem::create_directory(temp / "ep");
    folder = disk.OpenInstallation(temp / "ep");
  }
  // The digest of `content`, from a file outside the folder looked at.
  std::string DigestOf(const std::string& content) {
    WriteFile(temp / "reference", content);
    return DigestOfFile(temp / "reference").sha256;
  }
  TempDir temp;
  DiskFileSystem disk;
  std::shared_ptr<const Folder> folder;
};

// The log names the file that was replaced, not the one that took its
// name while the digest was being read.
TEST_F(FileDigestTest, TheDigestIsOfTheFileAsItWasWhenAskedFor) {
  WriteFile(temp / "ep/A.dll", "old A");
  WriteFile(temp / "ep/new", "new A, longer than the old");
  std::shared_future<std::optional<std::string>> old = Sha256OfAlongside({folder, "A.dll"});
  ASSERT_EQ(std::rename((temp / "ep/new").c_str(), (temp / "ep/A.dll").c_str()), 0);
  EXPECT_EQ(old.get(), DigestOf("old A"));
  EXPECT_EQ(Sha256Of({folder, "A.dll"}), DigestOf("new A, longer than the old"));
}

TEST_F(FileDigestTest, NothingButARegularFileIsRead) {
  WriteFile(temp / "secret", "root only");
  std::filesystem::create_symlink(temp / "secret", temp / "ep/link.dll");
  ASSERT_EQ(::mkfifo((temp / "ep/fifo.dll").c_str(), 0644), 0);
  std::filesystem::create_directory(temp / "ep/folder.dll");
  for (const char* name : {"link.dll", "fifo.dll", "folder.dll", "missing.dll"}) {
    EXPECT_EQ(Sha256Of({folder, name}), std::nullopt) << name;
    EXPECT_EQ(Sha256OfAlongside({folder, name}).get(), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace setup
