#include "update/copy_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "config/manifest.h"
#include "testing/test_run_files.h"
#include "update/disk_file_system.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::TempDir;

struct stat StatOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The account's sparse file takes a few KiB on the disk: its backup, the
// file installed from it and the file restored must not take its size.
TEST(CopyEngineTest, ACopyOfASparseFileKeepsItsHoles) {
  TempDir temp;
  constexpr off_t kSize = off_t{64} << 20;
  const std::string data(4096, 'x');
  {
    int fd = ::open((temp / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A hole first, data in the middle, a hole at the end.
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), off_t{1} << 20), 4096);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), off_t{40} << 20), 4096);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  const struct stat source = StatOf(temp / "sparse");
  ASSERT_LT(source.st_blocks * 512, kSize / 100) << "this file system keeps no holes";

  DiskFileSystem disk;
  disk.SetCopyChunk(1 << 20);
  disk.SetBackupsByLink(false);  // the backup by copy
  auto folder = disk.OpenInstallation(temp.path());
  Backup made;
  disk.BackUp({folder, "sparse"}, {folder, "OLDsparse"}, &made, nullptr);
  // Hashed as written, its holes as the zeros they read as.
  const std::string digest = DigestOfFile(temp / "sparse").sha256;
  EXPECT_EQ(made.sha256, digest);
  EXPECT_EQ(disk.Install({folder, "sparse"}, {folder, "installed"}, Placement::kNew, nullptr),
            digest);
  disk.Restore({folder, "OLDsparse"}, {folder, "sparse"}, made, nullptr);
  const std::string content = ReadFile(temp / "OLDsparse");
  for (const char* name : {"OLDsparse", "installed", "sparse"}) {
    SCOPED_TRACE(name);
    const struct stat copy = StatOf(temp / name);
    EXPECT_EQ(copy.st_size, kSize);
    EXPECT_LE(copy.st_blocks, source.st_blocks + 16);
    EXPECT_EQ(ReadFile(temp / name), content);
  }
  EXPECT_EQ(content.substr(off_t{40} << 20, 4096), data);
  EXPECT_EQ(content.substr(0, 4096), std::string(4096, '\0'));
}

}  // namespace
}  // namespace setup
