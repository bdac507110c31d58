#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "update/disk_file_system.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;
using runtest::kStranger;

class DiskJournalFileTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Folder> Open(const std::string& path) {
    return disk.OpenInstallation(path);
  }

  TempDir temp;
  DiskFileSystem disk;
};

// What the journal says is acted on as root: it must be a file only root or
// the installation's owner could have written.
TEST_F(DiskJournalFileTest, AJournalAnyoneElseCouldHaveWrittenIsNotTrusted) {
  std::string journal = temp / ".setup-journal";
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string why;  // empty: trusted
  };
  const Case kCases[] = {
      {"ours", [&] { WriteFile(journal, "x", 0600); }, ""},
      {"link", [&] { std::filesystem::create_symlink(temp / "elsewhere", journal); },
       "it is a symbolic link"},
      {"fifo", [&] { ::mkfifo(journal.c_str(), 0600); }, "it is not a regular file"},
      {"group-writable", [&] { WriteFile(journal, "x", 0620); }, "other accounts may write it"},
      {"hard link",
       [&] {
         WriteFile(temp / "elsewhere", "x", 0600);
         std::filesystem::create_hard_link(temp / "elsewhere", journal);
       },
       "it has other names (hard links)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    c.make();
    try {
      EXPECT_NE(disk.OpenJournal(Open(temp.path())), nullptr);
      EXPECT_EQ(c.why, "");
    } catch (const UntrustedJournal& error) {
      EXPECT_EQ(std::string(error.what()),
                "The journal " + journal + " cannot be trusted: " + c.why);
    }
    std::filesystem::remove(journal);
    std::filesystem::remove(temp / "elsewhere");
  }
  EXPECT_EQ(disk.OpenJournal(Open(temp.path())), nullptr);
  if (::geteuid() != 0) return;
  WriteFile(journal, "x", 0600);
  ASSERT_EQ(::chown(journal.c_str(), kStranger, kStranger), 0);
  EXPECT_THROW(disk.OpenJournal(Open(temp.path())), UntrustedJournal);
}

}  // namespace
}  // namespace setup
