#include "update/copy_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// Content the copies write in whole blocks straight to the disk, and the
// rest through the cache: every size, around a block and around a buffer,
// comes out byte for byte, with the digest of its bytes, whether installed
// at once or written ahead first.
TEST(CopyEngineTest, AHashedCopyOfAnySizeIsTheSourceByteForByte) {
  TempDir temp;
  DiskFileSystem disk;
  auto folder = disk.OpenInstallation(temp.path());
  constexpr std::size_t kBlock = 4096;
  constexpr std::size_t kBuffer = std::size_t{8} << 20;
  const std::size_t sizes[] = {0, 1, kBlock - 1, kBlock, 3 * kBlock + 17, kBuffer,
                               kBuffer + kBlock + 1, 2 * kBuffer + 123};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    std::uint32_t state = static_cast<std::uint32_t>(size) + 1;
    for (char& byte : content) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    common::test::WriteFile(temp / "source", content);
    const std::string digest = DigestOfFile(temp / "source").sha256;
    EXPECT_EQ(disk.Install({folder, "source"}, {folder, "installed"}, Placement::kNew, nullptr),
              digest);
    EXPECT_EQ(ReadFile(temp / "installed"), content);

    std::unique_ptr<StagedCopy> ahead = disk.Stage({folder, "source"}, {folder, "ahead"});
    ASSERT_TRUE(ahead) << "this file system makes no files without names";
    EXPECT_EQ(ahead->sha256(), digest);
    EXPECT_EQ(ahead->size(), size);
    EXPECT_FALSE(std::filesystem::exists(temp / "ahead"));
    InstallRule rule(Placement::kNew);
    rule.staged = ahead.get();
    // The package file changed since: what was written ahead is installed.
    common::test::WriteFile(temp / "source", "other");
    EXPECT_EQ(disk.Install({folder, "source"}, {folder, "ahead"}, rule, nullptr), digest);
    EXPECT_EQ(ReadFile(temp / "ahead"), content);
    for (const char* name : {"installed", "ahead"}) std::filesystem::remove(temp / name);
  }
}

// A file written ahead and never installed leaves no trace in its folder.
TEST(CopyEngineTest, AFileWrittenAheadAndDroppedLeavesNothing) {
  TempDir temp;
  DiskFileSystem disk;
  auto folder = disk.OpenInstallation(temp.path());
  common::test::WriteFile(temp / "source", std::string(100000, 'x'));
  disk.Stage({folder, "source"}, {folder, "target"}).reset();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"source"});
}

}  // namespace
}  // namespace setup
