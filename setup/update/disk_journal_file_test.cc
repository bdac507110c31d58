/*
 * Checks that OpenJournal believes only a regular file of the running account with mode 0600 and a
 * single name, and refuses a link, a FIFO, a wider mode or a hard link with an UntrustedJournal
 * that gives the reason. Each case plants something under the journal's name in a state folder
 * opened through DiskFileSystem, tries to open it, then removes what it planted, so that every
 * case starts from a free name.
 */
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
  TempDir temp;
  DiskFileSystem disk;
};

// What the journal says is acted on as root: it must be a file of the running
// account's, in its own state folder, as setup makes it.
TEST_F(DiskJournalFileTest, AJournalAnyoneElseCouldHaveWrittenIsNotTrusted) {
  std::shared_ptr<const Folder> state = disk.OpenStateFolder(temp / "state");
  const std::string name = "journal-1-2";
  std::string journal = temp / ("state/" + name);
  // A case whose `why` is empty must open; any other must throw with exactly that reason after the
  // journal's path.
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
      {"group-writable", [&] { WriteFile(journal, "x", 0620); }, "its mode is not 0600"},
      {"readable by others", [&] { WriteFile(journal, "x", 0644); }, "its mode is not 0600"},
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
    // An open that succeeds for a case with a reason fails the check on `why`, and a refusal of
    // the trusted case fails on the message, since its reason is not empty.
    try {
      EXPECT_NE(disk.OpenJournal(state, name), nullptr);
      EXPECT_EQ(c.why, "");
    } catch (const UntrustedJournal& error) {
      EXPECT_EQ(std::string(error.what()),
                "The journal " + journal + " cannot be trusted: " + c.why);
    }
    // The target of the link and the second name of the hard link go too; removing a name that is
    // not there is no error.
    std::filesystem::remove(journal);
    std::filesystem::remove(temp / "elsewhere");
  }
  // With nothing under the name, the journal is simply absent: nullptr, not a refusal.
  EXPECT_EQ(disk.OpenJournal(state, name), nullptr);
  // Only root can give the file to another account, so the owner check is tried only as root.
  if (::geteuid() != 0) return;
  WriteFile(journal, "x", 0600);
  ASSERT_EQ(::chown(journal.c_str(), kStranger, kStranger), 0);
  EXPECT_THROW(disk.OpenJournal(state, name), UntrustedJournal);
}

}  // namespace
}  // namespace setup
