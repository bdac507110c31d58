// An update cut short by SIGKILL at any point, then put right by the next
// run, through the built installer over real files: the installation must
// come back exactly as it was (content, owner, group, mode, modification
// time, extended attributes and ACLs), with nothing of the interrupted run
// left in it.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_run_files.h"
#include "testing/test_update_package.h"

namespace setup::runtest {
namespace {

using common::test::ReadFile;
using common::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kInterrupted[] = "An earlier update of this installation was interrupted.";
constexpr char kPutBack[] = "setup will now put back every file that update changed.";
constexpr char kFinish[] = "setup will now finish that update.";
constexpr char kFailureBox[] = "[R]etry / [C]ancel: ";

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + seed * 7 + i / 251);
  return bytes;
}

// An installation whose files a rollback must give back in every detail:
// owners (as root) and modes of several kinds, read-only files the scan makes
// writable (one the update never touches), fixed modification times, a user
// extended attribute, and an ACL where the file system keeps them. The
// update replaces three files, one larger than the copy chunk of the test
// build, and creates one; with `cancelled`, a last entry has no source and
// its failure is cancelled.
void Prepare(UpdatePackage& package, bool cancelled) {
  package.environment["SETUP_TEST_COPY_CHUNK"] = "65536";
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\nFILE03=Big.dll\r\n"
      "[Help]\r\nFOLDER=Help\r\nFILE01=Guide.hlp\r\n" +
      std::string(cancelled ? "FILE02=Missing.dll\r\n" : ""));
  if (cancelled) package.WriteGoneUpdate("Missing.dll");
  const std::string& ep = package.ep;
  WriteFile(ep + "/Bin/A.dll", "old A", 0640);
  WriteFile(ep + "/Bin/Big.dll", Bytes(200000, 1), 0755);
  WriteFile(ep + "/Help/Guide.hlp", "old guide", 0444);
  WriteFile(ep + "/Help/Other.txt", "not in the update", 0444);
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown((ep + "/Bin/A.dll").c_str(), 1001, 1002), 0);
    EXPECT_EQ(::chown((ep + "/Bin/Big.dll").c_str(), 2001, 2002), 0);
  }
  SetAttribute(ep + "/Bin/A.dll", "user.origin", "tarnwick");
  AddAclEntry(ep + "/Bin/A.dll", 4242);
  SetAttribute(ep + "/Bin/Big.dll", "user.origin", "big");
  package.WriteUpdate("A.dll", "new A");
  package.WriteUpdate("New.dll", "new dll", 0555);
  package.WriteUpdate("Big.dll", Bytes(150000, 2));
  package.WriteUpdate("Guide.hlp", "new guide");
  long seconds = 1600000000;
  for (const char* file : {"/Bin/A.dll", "/Bin/Big.dll", "/Help/Guide.hlp", "/Help/Other.txt"}) {
    SetModified(ep + file, seconds += 1000);
  }
  for (const char* file : {"/A.dll", "/New.dll", "/Big.dll", "/Guide.hlp"}) {
    SetModified(package.package + file, seconds += 1000);
  }
}

std::string Answers(bool cancelled) { return cancelled ? "ok\nc\n" : "ok\n"; }

std::string JournalPath(const UpdatePackage& package) {
  return runtest::JournalPath(package.state, package.ep);
}

std::string JournalText(const UpdatePackage& package) {
  return FileExists(JournalPath(package)) ? ReadFile(JournalPath(package)) : "";
}

// Backups, temporary files, the journal: what an update may leave of its
// own, and a finished recovery may not.
std::vector<std::string> LeftOver(const std::string& ep) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ep)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("OLD") || name.find(".setup-") != std::string::npos) {
      left.push_back(entry.path().string());
    }
  }
  return left;
}

// The installation as an update that nobody interrupts leaves it.
std::vector<FileState> Uninterrupted(bool cancelled) {
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  Prepare(package, cancelled);
  SetupResult result = RunSetup(package, Answers(cancelled));
  EXPECT_EQ(result.status, cancelled ? 3 : 0) << result.output;
  return Snapshot(package.ep);
}

// `setup --recover` on the odd steps; on the even ones a normal run, which
// shows the same box and then stops at its missing update list, so that
// what the recovery did is all that changed.
SetupResult Recover(const UpdatePackage& package, int step) {
  if (step % 2 == 1) {
    SetupResult result = RunSetup(package, "ok\n", {}, {"--recover"});
    EXPECT_EQ(result.status, 0) << result.output;
    return result;
  }
  std::filesystem::remove(package.package + "/setup.ini");
  SetupResult result = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Invalid or non-existant initialisation file"));
  return result;
}

// Completed or cancelled, with backups by link (where the file system makes
// them) or by copy.
class KillEverywhereTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(KillEverywhereTest, RecoveryGivesTheInstallationBackExactlyAsItWas) {
  const auto [cancelled, by_copy] = GetParam();
  std::vector<FileState> updated = Uninterrupted(cancelled);
  int kills = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    UpdatePackage package(Installer::kHalting, Storage::kMemory);
    Prepare(package, cancelled);
    std::vector<FileState> before = Snapshot(package.ep);
    SetupResult killed =
        RunSetup(package, Answers(cancelled), {{"SETUP_TEST_KILL_AT_STEP", std::to_string(step)},
                                               {"SETUP_TEST_BACKUPS_BY_COPY", by_copy ? "1" : ""}});
    if (killed.status != -SIGKILL) {
      EXPECT_EQ(Snapshot(package.ep), updated) << killed.output;
      break;
    }
    ++kills;
    std::string journal = JournalText(package);
    // From the clearing on, everything is installed: it is finished, not
    // undone. A journal already gone was removed by a run that had ended.
    bool finishing = journal.find(" phase clearing\n") != std::string::npos;
    bool ended = !FileExists(JournalPath(package));
    bool changed = journal.find(" writable ") != std::string::npos ||
                   journal.find(" temporary ") != std::string::npos;

    SetupResult recovered = Recover(package, step);
    EXPECT_EQ(recovered.output.find(kInterrupted) != std::string::npos, changed)
        << recovered.output;
    EXPECT_EQ(recovered.output.find(finishing ? kFinish : kPutBack) != std::string::npos, changed);
    EXPECT_EQ(Snapshot(package.ep), finishing || (ended && !cancelled) ? updated : before);
    EXPECT_THAT(LeftOver(package.ep), ::testing::IsEmpty());
    ASSERT_LT(step, 1000) << "the run never ended";
  }
  // A backup by link takes a few steps where a copy takes one a chunk.
  EXPECT_GE(kills, by_copy ? 60 : 40);
}

INSTANTIATE_TEST_SUITE_P(SuccessAndCancel, KillEverywhereTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Cancelled" : "Completed") +
                                  (std::get<1>(info.param) ? "ByCopy" : "ByLink");
                         });

// Killed while the failure box waits: everything is installed, nothing yet
// put back, so a recovery has every kind of file to restore or remove.
void PrepareAndKillAtTheFailureBox(UpdatePackage& package) {
  Prepare(package, true);
  RunningSetup running(package.Program(), package.environment);
  running.Answer("ok");
  EXPECT_TRUE(running.WaitForOutput(kFailureBox));
  running.Signal(SIGKILL);
  EXPECT_EQ(running.Finish(), -SIGKILL);
}

TEST(RecoveryProgramTest, ARecoveryKilledAtAnyStepIsTakenUpByTheNextRun) {
  std::vector<FileState> before;
  {
    UpdatePackage package(Installer::kHalting, Storage::kMemory);
    Prepare(package, true);
    before = Snapshot(package.ep);
  }
  for (int step = 1;; ++step) {
    SCOPED_TRACE("recovery killed after step " + std::to_string(step));
    UpdatePackage package(Installer::kHalting, Storage::kMemory);
    PrepareAndKillAtTheFailureBox(package);
    SetupResult killed = RunSetup(
        package, "ok\n", {{"SETUP_TEST_KILL_AT_STEP", std::to_string(step)}}, {"--recover"});
    if (killed.status != -SIGKILL) {
      EXPECT_EQ(killed.status, 0) << killed.output;
      EXPECT_EQ(Snapshot(package.ep), before);
      EXPECT_GE(step, 10);
      break;
    }
    SetupResult again = RunSetup(package, "ok\n", {}, {"--recover"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(Snapshot(package.ep), before);
    EXPECT_THAT(LeftOver(package.ep), ::testing::IsEmpty());
    ASSERT_LT(step, 1000) << "the recovery never ended";
  }
}

TEST(RecoveryProgramTest, CancelAtTheRecoveryBoxTouchesNothing) {
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  PrepareAndKillAtTheFailureBox(package);
  auto interrupted = common::test::SnapshotTree(package.ep);
  SetupResult normal = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(normal.status, 1);
  EXPECT_THAT(normal.output,
              HasSubstr(std::string(kInterrupted) + "\n\n" + kPutBack + "\n[O]K / [C]ancel: "));
  SetupResult alone = RunSetup(package, "c\n", {}, {"--recover"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(common::test::SnapshotTree(package.ep), interrupted);
}

// Recovered, the run goes on with its own update list: here one whose
// missing file has come back.
TEST(RecoveryProgramTest, AfterTheRecoveryTheRunInstallsItsOwnUpdate) {
  std::vector<FileState> updated = Uninterrupted(false);
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  PrepareAndKillAtTheFailureBox(package);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\nFILE03=Big.dll\r\n"
      "[Help]\r\nFOLDER=Help\r\nFILE01=Guide.hlp\r\n");
  SetupResult result = RunSetup(package, "ok\nok\nok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("System: Rolling back Main | From File: A.dll"));
  EXPECT_THAT(result.output, HasSubstr("Your update has completed successfully."));
  EXPECT_EQ(Snapshot(package.ep), updated);
  EXPECT_THAT(LeftOver(package.ep), ::testing::IsEmpty());
}

TEST(RecoveryProgramTest, WithoutAJournalThereIsNothingToRecover) {
  UpdatePackage package(Installer::kHalting, Storage::kMemory);
  Prepare(package, false);
  auto before = common::test::SnapshotTree(package.ep);
  SetupResult result = RunSetup(package, "", {}, {"--recover"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "Nothing to recover.\n");
  EXPECT_EQ(common::test::SnapshotTree(package.ep), before);
}

}  // namespace
}  // namespace setup::runtest
