#include "update/recovery.h"

#include <sys/stat.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_faulty_file_system.h"
#include "testing/test_run_files.h"
#include "testing/test_scripted_front_end.h"
#include "update/update_run.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::WriteFile;
using runtest::FileExists;
using runtest::ModeOf;

// Ends a run where it stands, as a kill would: no rollback, no clearing,
// the journal left behind.
struct Killed {};

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() {
    ep = temp / "ep";
    config.ep_folder = ep;
    config.installer_folder = temp / "package";
    std::filesystem::create_directories(config.installer_folder);
  }

  // Runs the update of `entries` (section, folder, file) and kills it at
  // its failure dialog.
  void RunAndKillAtTheFailureDialog() {
    test::ScriptedFrontEnd front_end;
    front_end.on_message = [](const MessageBox& box) {
      if (box.title == "setup") throw Killed();
    };
    UpdateRun run(config, front_end, files);
    EXPECT_THROW(run.Run(), Killed);
    ASSERT_TRUE(FileExists(ep + "/.setup-journal"));
  }

  common::test::TempDir temp;
  std::string ep;
  Configuration config;
  test::FaultyFileSystem files;
};

// Restored with the original's owner and mode, a file planted in the
// backup's place would become the original: root's, set-id bits and all.
// It is neither restored nor deleted, and the recovery names the target.
TEST_F(RecoveryTest, ABackupSwappedAfterTheKillIsNeitherRestoredNorDeleted) {
  WriteFile(ep + "/Bin/A.dll", "the original", 04755);
  WriteFile(config.installer_folder + "/A.dll", "new A");
  config.entries = {{"Main", "Bin/", "A.dll"}, {"Main", "Bin/", "Missing.dll"}};
  RunAndKillAtTheFailureDialog();
  std::filesystem::rename(ep + "/Bin/OLDA.dll", temp / "moved");
  WriteFile(ep + "/Bin/OLDA.dll", "planted", 0644);

  test::ScriptedFrontEnd front_end;
  front_end.answers = {Button::kOk};
  EXPECT_EQ(RecoverInterruptedUpdate(files, front_end, ep), RecoveryOutcome::kIncomplete);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "planted");
  EXPECT_EQ(ModeOf(ep + "/Bin/OLDA.dll"), 0644u);
  EXPECT_FALSE(FileExists(ep + "/.setup-journal"));
  ASSERT_EQ(front_end.messages.size(), 2u);
  EXPECT_EQ(front_end.messages[0].text,
            "An earlier update of this installation was interrupted.\r\n\r\n"
            "setup will now put back every file that update changed.");
  const MessageBox& incomplete = front_end.messages[1];
  EXPECT_EQ(incomplete.icon, Icon::kCritical);
  EXPECT_EQ(incomplete.buttons, Buttons::kOk);
  EXPECT_EQ(incomplete.text,
            "The interrupted update could not be put back completely. These files could not be "
            "put back:\r\n\r\n" +
                ep + "/Bin/A.dll (its backup " + ep +
                "/Bin/OLDA.dll was replaced by another file)");
}

// The journal is the only record of the interrupted run: a recovery that
// cannot write to it still puts every file back, and a restore that fails
// keeps the backup, the only original left, and names it.
TEST_F(RecoveryTest, ARestoreThatFailsKeepsTheOriginalAndTheRestGoesOn) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B", 0444);
  WriteFile(config.installer_folder + "/A.dll", "new A");
  WriteFile(config.installer_folder + "/B.dll", "new B");
  config.entries = {{"Main", "Bin/", "A.dll"}, {"Main", "Bin/", "B.dll"}, {"Main", "Bin/", "C"}};
  RunAndKillAtTheFailureDialog();
  files.Fail("copy", "/Bin/A.dll", EIO);
  files.Fail("journal", "/.setup-journal", ENOSPC, 100);

  test::ScriptedFrontEnd front_end;
  front_end.answers = {Button::kOk};
  EXPECT_EQ(RecoverInterruptedUpdate(files, front_end, ep), RecoveryOutcome::kIncomplete);
  EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), "old B");
  EXPECT_EQ(ModeOf(ep + "/Bin/B.dll"), 0444u);
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDB.dll"));
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "old A");
  EXPECT_THAT(front_end.messages.back().text,
              ::testing::EndsWith("\r\n\r\n" + ep +
                                  "/Bin/A.dll (Input/output error; the original "
                                  "is kept as " +
                                  ep + "/Bin/OLDA.dll)"));
  EXPECT_FALSE(FileExists(ep + "/.setup-journal"));
}

}  // namespace
}  // namespace setup
