/*
 * Tests the recovery of an interrupted update through its public call, with a scripted front end
 * and a file system that can be made to fail. RecoveryTest makes a real run stop at its failure
 * dialog, which leaves the journal behind, and may change the disk before calling the recovery.
 * RecoveryBoundsTest writes the journal by hand instead, to check that the recovery acts only
 * below the installation and only on files it made, as it made them. Each test checks the files,
 * the message boxes shown and that the journal is gone afterwards.
 */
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

// Runs each test in its own temporary folder, holding the installation (ep), the package and the
// state folder.
class RecoveryTest : public ::testing::Test {
 protected:
  // Only the package folder is made here; each test writes the installation's files itself.
  RecoveryTest() {
    ep = temp / "ep";
    config.ep_folder = ep;
    config.installer_folder = temp / "package";
    config.state_folder = temp / "state";
    std::filesystem::create_directories(config.installer_folder);
  }

  std::string Journal() const { return runtest::JournalPath(config.state_folder, ep); }

  // Passes no report, so a test sees only the outcome and the messages the front end recorded.
  RecoveryOutcome Recover(FrontEnd& front_end) {
    return RecoverInterruptedUpdate(files, front_end, ep, config.state_folder);
  }

  // Runs the update of `entries` (section, folder, file) and kills it at
  // its failure dialog.
  void RunAndKillAtTheFailureDialog() {
    test::ScriptedFrontEnd front_end;
    // Throwing from the message box unwinds run.Run() before any rollback or clearing, as a kill
    // would; the assertion below checks that a journal was left.
    front_end.on_message = [](const MessageBox& box) {
      if (box.title == "setup") throw Killed();
    };
    UpdateRun run(config, front_end, files);
    EXPECT_THROW(run.Run(), Killed);
    ASSERT_TRUE(FileExists(Journal()));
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
  // The original is set-user-ID. Missing.dll is in no folder, so the run comes to its failure
  // dialog after A.dll was replaced.
  WriteFile(ep + "/Bin/A.dll", "the original", 04755);
  WriteFile(config.installer_folder + "/A.dll", "new A");
  config.entries = {{"Main", "Bin/", "A.dll"}, {"Main", "Bin/", "Missing.dll"}};
  RunAndKillAtTheFailureDialog();
  // After the kill, the backup is moved away and a plain 0644 file takes its name; its identity no
  // longer matches the journal's, so BackupIsOurs refuses it.
  std::filesystem::rename(ep + "/Bin/OLDA.dll", temp / "moved");
  WriteFile(ep + "/Bin/OLDA.dll", "planted", 0644);

  test::ScriptedFrontEnd front_end;
  front_end.answers = {Button::kOk};
  EXPECT_EQ(Recover(front_end), RecoveryOutcome::kIncomplete);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "planted");
  EXPECT_EQ(ModeOf(ep + "/Bin/OLDA.dll"), 0644u);
  EXPECT_FALSE(FileExists(Journal()));
  // One box asks before the recovery starts, the other names what could not be put back.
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
  // Restoring A.dll fails with EIO, and writes to the journal fail with ENOSPC; GoOnWithoutFailing
  // lets the recovery go on regardless.
  files.Fail("copy", "/Bin/A.dll", EIO);
  files.Fail("journal", Journal(), ENOSPC, 100);

  test::ScriptedFrontEnd front_end;
  front_end.answers = {Button::kOk};
  EXPECT_EQ(Recover(front_end), RecoveryOutcome::kIncomplete);
  // B.dll comes back with its read-only mode and its backup is gone, while A.dll's backup stays
  // and the message names it.
  EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), "old B");
  EXPECT_EQ(ModeOf(ep + "/Bin/B.dll"), 0444u);
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDB.dll"));
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "old A");
  EXPECT_THAT(front_end.messages.back().text,
              ::testing::EndsWith("\r\n\r\n" + ep +
                                  "/Bin/A.dll (Input/output error; the original "
                                  "is kept as " +
                                  ep + "/Bin/OLDA.dll)"));
  EXPECT_FALSE(FileExists(Journal()));
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

namespace records = journal_records;

// A journal written by hand, as a fault or a hostile hand could have left
// it: the recovery checks each record against the disk before it acts.
class RecoveryBoundsTest : public RecoveryTest {
 protected:
  // The route "Bin" must open for the records that point into it.
  RecoveryBoundsTest() { std::filesystem::create_directories(ep + "/Bin"); }

  void WriteJournal(const std::string& records) {
    // The journal is always in the copying phase, so the recovery rolls back rather than finishing
    // a clearing.
    WriteFile(Journal(), records::Header() + records::Phase(JournalPhase::kCopying) + records,
              0600);
  }
  RecoveryOutcome RecoverWithOk() {
    test::ScriptedFrontEnd front_end;
    // One Ok answers the recovery box; the other answers the box naming the files not put back,
    // when it is shown.
    front_end.answers = {Button::kOk, Button::kOk};
    RecoveryOutcome outcome = Recover(front_end);
    if (!front_end.messages.empty()) last_text = front_end.messages.back().text;
    return outcome;
  }
  static FileIdentity IdentityOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // Device stays 0: RecordOf gives the recorded inodes the device of their folder, and
    // OurTemporary compares only the inode.
    return {0, st.st_ino, st.st_uid, st.st_gid};
  }
  static TargetPlace Place(const std::string& route, const std::string& name) {
    // The backup sits beside the target as OLD plus its name, where the tests write it.
    return {"Main", name, "shown/", route, name, route, "OLD" + name};
  }

  std::string last_text;
};

TEST_F(RecoveryBoundsTest, RoutesOutsideTheInstallationAreNeverFollowed) {
  WriteFile(temp / "outside/victim", "root's", 0644);
  WriteFile(temp / "outside/.victim.setup-aaaaaaaa", "root's too", 0600);
  FileIdentity temporary = IdentityOf(temp / "outside/.victim.setup-aaaaaaaa");
  // Each writable record escapes in another way: a parent route, a route that climbs back out, a
  // name with "..", and an absolute folder. PlainWritableRecords refuses them all, and FolderAt
  // refuses the target's and the temporary's route.
  WriteJournal(records::Writable({"../outside", 0444, {"victim"}}) +
               records::Writable({"Bin/../../outside", 0444, {"victim"}}) +
               records::Writable({"Bin", 0444, {"../../outside/victim"}}) +
               records::Writable({temp / "outside", 0444, {"victim"}}) +
               records::Target(0, Place("../outside", "victim")) +
               records::Temporary(records::CopyRole::kBackup, 0, "../outside",
                                  ".victim.setup-aaaaaaaa") +
               records::TemporaryIs(temporary));
  EXPECT_EQ(RecoverWithOk(), RecoveryOutcome::kIncomplete);
  EXPECT_EQ(ModeOf(temp / "outside/victim"), 0644u);
  // The temporary's identity is recorded and matches, yet the file is kept because its folder is
  // never opened.
  EXPECT_EQ(ReadFile(temp / "outside/.victim.setup-aaaaaaaa"), "root's too");
  EXPECT_THAT(last_text, ::testing::HasSubstr("not a folder below the installation folder"));
  EXPECT_FALSE(FileExists(Journal()));
}

TEST_F(RecoveryBoundsTest, OnlyTheRunsOwnTemporariesAreRemoved) {
  struct Case {
    const char* what;
    std::string name;
    std::string content;
    mode_t mode;
    bool identity_recorded;
    bool identity_matches;
    bool removed;
  };
  // Traced through OurTemporary: (a) matches the recorded inode, so it is removed. (b) has nothing
  // recorded but is empty, 0600 and the account's own, so it is removed. (c) is recorded with the
  // inode of "other", so it is kept. (d) holds data with nothing recorded, so it is kept. (e)
  // matches its inode but has no temporary's name, so it is kept.
  const Case kCases[] = {
      {"the copy's, as recorded", ".A.dll.setup-aaaaaaaa", "half", 0644, true, true, true},
      {"just created, still empty", ".A.dll.setup-bbbbbbbb", "", 0600, false, false, true},
      {"another file in its place", ".A.dll.setup-cccccccc", "planted", 0644, true, false, false},
      {"not empty, nothing recorded", ".A.dll.setup-dddddddd", "data", 0600, false, false, false},
      {"not a name copies give", "Payroll.exe", "payroll", 0644, true, true, false},
  };
  std::string journal = records::Target(0, Place("Bin", "A.dll"));
  // "other" supplies an inode that belongs to none of the cases.
  WriteFile(ep + "/Bin/other", "");
  for (const Case& c : kCases) {
    WriteFile(ep + "/Bin/" + c.name, c.content, c.mode);
    journal += records::Temporary(records::CopyRole::kInstall, 0, "Bin", c.name);
    if (c.identity_recorded) {
      journal += records::TemporaryIs(IdentityOf(ep + "/Bin/" + (c.identity_matches ? c.name
                                                                                   : "other")));
    }
  }
  WriteJournal(journal);
  RecoverWithOk();
  for (const Case& c : kCases) EXPECT_EQ(!FileExists(ep + "/Bin/" + c.name), c.removed) << c.what;
}

// The record says root and set-user-ID; the backup on the disk is the
// account's file: what is restored is what the backup is.
TEST_F(RecoveryBoundsTest, ARestoreTakesOwnerAndModeFromTheBackupNotTheRecord) {
  WriteFile(ep + "/Bin/A.dll", "installed", 0644);
  WriteFile(ep + "/Bin/OLDA.dll", "account's", 0644);
  ASSERT_EQ(::chown((ep + "/Bin/OLDA.dll").c_str(), 1234, 1234), 0);
  // The record claims root, group 0 and mode 04755; the backup is 1234's, 0644 and 9 bytes, which
  // is the shape recorded below. TakeOwnershipFromBackup takes owner 1234 from the backup and
  // computes the mode as (0644 & ~0200) | (04755 & 0200) = 0444 | 0200 = 0644.
  Backup claimed{{04755, 0, 0}, IdentityOf(ep + "/Bin/OLDA.dll")};
  WriteJournal(records::Target(0, Place("Bin", "A.dll")) +
               records::BackupMade(0, claimed, {0644, 9}) +
               records::Temporary(records::CopyRole::kInstall, 0, "Bin", ".A.dll.setup-aaaaaaaa"));
  EXPECT_EQ(RecoverWithOk(), RecoveryOutcome::kRecovered) << last_text;
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "account's");
  EXPECT_EQ(ModeOf(ep + "/Bin/A.dll"), 0644u);
  EXPECT_EQ(runtest::OwnerOf(ep + "/Bin/A.dll"), 1234u);
}

TEST_F(RecoveryBoundsTest, ABackupUnlikeTheOneRecordedIsNotRestored) {
  struct Case {
    const char* what;
    BackupShape shape;
    bool second_name;
  };
  // The recorded shape differs from the backup's 0644 and 9 bytes in its mode or its size, or the
  // backup gets a second name outside the installation, which fails the one-link check.
  const Case kCases[] = {
      {"another mode", {04755, 9}, false},
      {"another size", {0644, 4096}, false},
      {"a second name", {0644, 9}, true},
  };
  for (const Case& c : kCases) {
    WriteFile(ep + "/Bin/A.dll", "installed", 0644);
    WriteFile(ep + "/Bin/OLDA.dll", "account's", 0644);
    if (c.second_name) std::filesystem::create_hard_link(ep + "/Bin/OLDA.dll", temp / "alias");
    Backup made{{0644, 0, 0}, IdentityOf(ep + "/Bin/OLDA.dll")};
    WriteJournal(records::Target(0, Place("Bin", "A.dll")) +
                 records::BackupMade(0, made, c.shape) +
                 records::Temporary(records::CopyRole::kInstall, 0, "Bin",
                                    ".A.dll.setup-aaaaaaaa"));
    EXPECT_EQ(RecoverWithOk(), RecoveryOutcome::kIncomplete) << c.what;
    EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "installed") << c.what;
    EXPECT_TRUE(FileExists(ep + "/Bin/OLDA.dll")) << c.what;
    // Each case starts with no backup and no alias; the recovery has already removed the journal.
    std::filesystem::remove(ep + "/Bin/OLDA.dll");
    std::filesystem::remove(temp / "alias");
  }
}

}  // namespace
}  // namespace setup
