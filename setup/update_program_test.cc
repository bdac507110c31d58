// The update run through the built installer, on a pipe, over real files.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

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

// Final box text of a successful run; the tests match it as a substring of the whole output.
constexpr char kSuccess[] = "Congratulations!\nYour update has completed successfully.";

// Walks the folder recursively and reports whether any entry's name contains ".setup-", so a test
// can require that no temporary copy is left after success, cancel or rollback. The iterator does
// not descend into directory symlinks by default, and it throws if the folder is missing.
bool HasTemporaryFiles(const std::string& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".setup-") != std::string::npos) return true;
  }
  return false;
}

// A section with a folder but no files still goes through the scan and the window, and ends with
// status 0.
TEST(UpdateProgramTest, AnEmptyListShowsTheWindowAndSucceeds) {
  UpdatePackage package;
  package.WriteList("[Reports]\r\nFOLDER=Reports\r\n");
  // Read-only file below EP: the scan makes it writable, and the check at the end expects its 0444
  // mode back.
  WriteFile(package.ep + "/Reports/ro.rpt", "x", 0444);
  // The answers are fed in order, one per line; the result carries the exit status and everything
  // the run printed.
  SetupResult result = RunSetup(package, "ok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr(kSuccess));
  // Made writable by the scan, and read-only again once the update is done.
  EXPECT_EQ(ModeOf(package.ep + "/Reports/ro.rpt"), 0444u);
}

// Replaces two existing targets and creates one new file. The Help folder is written with a
// trailing backslash, yet the log shows a single "/Help/".
TEST(UpdateProgramTest, InstallsNewAndReplacedFilesKeepingOwnersAndModes) {
  UpdatePackage package;
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=App.exe\r\nFILE02=New.dll\r\n"
      "[Help]\r\nFOLDER=Help\\\r\nFILE01=Guide.hlp\r\n");
  WriteFile(package.ep + "/Bin/App.exe", "old app", 0640);
  WriteFile(package.ep + "/Help/Guide.hlp", "old guide", 0444);
  // Ownership can only be changed as root, so the owner and group checks below run only then.
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((package.ep + "/Bin/App.exe").c_str(), 1234, 5678), 0);
  }
  package.WriteUpdate("App.exe", "new app", 0755);
  package.WriteUpdate("New.dll", "new dll", 0750);
  package.WriteUpdate("Guide.hlp", "new guide", 0600);

  SetupResult result = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  // One log line per installed file: section, source name, then the target folder with a trailing
  // slash.
  EXPECT_THAT(
      result.output,
      HasSubstr("System: Main | From File: App.exe | To Folder: " + package.ep + "/Bin/\n"));
  // The clearing phase logs its own line per entry, naming the section.
  EXPECT_THAT(result.output, HasSubstr("System: Clearing Rollback Details For Help | "
                                       "From File: Guide.hlp | To Folder: " +
                                       package.ep + "/Help/\n"));
  EXPECT_THAT(result.output, HasSubstr(kSuccess));
  EXPECT_EQ(ReadFile(package.ep + "/Bin/App.exe"), "new app");
  // A replaced target keeps its existing mode (0640), not the package file's 0755.
  EXPECT_EQ(ModeOf(package.ep + "/Bin/App.exe"), 0640u);
  if (root) {
    EXPECT_EQ(OwnerOf(package.ep + "/Bin/App.exe"), 1234u);
    EXPECT_EQ(GroupOf(package.ep + "/Bin/App.exe"), 5678u);
  }
  EXPECT_EQ(ReadFile(package.ep + "/Bin/New.dll"), "new dll");
  // A file with no target yet gets the package file's mode.
  EXPECT_EQ(ModeOf(package.ep + "/Bin/New.dll"), 0750u);
  // Read-only below EP: made writable by the scan, so the install went over it.
  EXPECT_EQ(ReadFile(package.ep + "/Help/Guide.hlp"), "new guide");
  // The scan added the owner write bit to 0444, giving 0644. The replaced file keeps that mode,
  // not the package's 0600.
  EXPECT_EQ(ModeOf(package.ep + "/Help/Guide.hlp"), 0644u);
  // Only the targets are left: no OLD backups or temporary files.
  EXPECT_EQ(NamesIn(package.ep + "/Bin"), (std::vector<std::string>{"App.exe", "New.dll"}));
  EXPECT_EQ(NamesIn(package.ep + "/Help"), std::vector<std::string>{"Guide.hlp"});
}

// The source is not missing at the check before any change, which would be refused with status 2.
// It is missing when its copy runs, so the failure dialog comes up.
TEST(UpdateProgramTest, TheFailureDialogForAMissingSourceReadsExactly) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Reports]\r\nFOLDER=Bin\r\nFILE01=Missing.dll\r\n");
  package.WriteGoneUpdate("Missing.dll");
  std::filesystem::create_directories(package.ep + "/Bin");
  // "ok" closes the opening window and "cancel" answers the failure dialog; status 3 is a
  // cancelled update.
  SetupResult result = RunSetup(package, "ok\ncancel\n");
  EXPECT_EQ(result.status, 3);
  // Matched verbatim, spacing included: the errno number and its message follow a leading space,
  // and "To File" names the folder.
  EXPECT_THAT(result.output, HasSubstr("== setup ==\n"
                                       "Instalation Update failed.\n"
                                       "\n"
                                       "From File: Missing.dll\n"
                                       "To File  : " +
                                       package.ep +
                                       "/Bin/\n"
                                       "\n"
                                       " 2 No such file or directory\n"
                                       "[R]etry / [C]ancel: "));
  // The cancelled copy left nothing in the target folder, not even a temporary file.
  EXPECT_TRUE(NamesIn(package.ep + "/Bin").empty());
}

// Only the opening window gets an answer. End of input at the failure dialog counts as Cancel, so
// A.dll, already replaced, is rolled back.
TEST(UpdateProgramTest, EndOfInputAtTheFailureDialogCancels) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Reports]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=Missing.dll\r\n");
  package.WriteGoneUpdate("Missing.dll");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  auto before = Snapshot(package.ep);
  // Snapshot covers the whole EP tree, so equality proves the rollback restored A.dll and left
  // nothing behind.
  SetupResult result = RunSetup(package, "ok\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(Snapshot(package.ep), before);
}

// The folder comes from an environment variable and lies outside EP, so the scan leaves the
// read-only target alone and the copy fails with errno 13.
TEST(UpdateProgramTest, AReadOnlyTargetOutsideTheInstallationFails) {
  UpdatePackage package;
  package.WriteList("[Controls]\r\nFOLDER=%SETUP_TEST_SYSTEM%\\System32\r\nFILE01=Grid.ocx\r\n");
  WriteFile(package.temp / "windows/System32/Grid.ocx", "old grid", 0444);
  package.WriteUpdate("Grid.ocx", "new grid");
  package.environment["SETUP_TEST_SYSTEM"] = package.temp / "windows";
  // A bare "c" is accepted as Cancel.
  SetupResult result = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.output, HasSubstr("To File  : " + package.temp / "windows/System32/" +
                                       "\n\n 13 Permission denied\n"));
  EXPECT_EQ(ReadFile(package.temp / "windows/System32/Grid.ocx"), "old grid");
  EXPECT_EQ(NamesIn(package.temp / "windows/System32"), std::vector<std::string>{"Grid.ocx"});
}

// With the failure on the very first entry there is nothing to roll back, and the tree must stay
// as it was.
TEST(UpdateProgramTest, AFailureInTheFirstEntryThenCancelTouchesNothing) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  package.WriteGoneUpdate("A.dll");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  auto before = Snapshot(package.ep);
  SetupResult result = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.output, HasSubstr("To File  : " + package.ep + "/Bin/\n\n 2 "));
  EXPECT_EQ(Snapshot(package.ep), before);
}

// Found before the first change: nothing is touched and no failure dialog
// offers a Retry that cannot help.
TEST(UpdateProgramTest, AMissingPackageFileOrTargetFolderIsRefusedBeforeAnyChange) {
  // The expected message is matched as a substring, so the temporary folder before it need not be
  // known.
  struct Case {
    std::string list;
    std::string error;  // after the package's or installation's folder
  };
  // In both cases A.dll could be installed. Status 2 with an unchanged tree therefore shows that
  // the check runs before the first entry's change.
  const Case cases[] = {
      {"[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=Missing.dll\r\n",
       "/package/Missing.dll cannot be found: No such file or directory"},
      {"[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n[Other]\r\nFOLDER=NoSuchFolder\r\nFILE01=B.dll\r\n",
       "/ep/NoSuchFolder/ of section Other cannot be found: No such file or directory"},
  };
  for (const Case& c : cases) {
    UpdatePackage package;
    package.WriteList(c.list);
    package.WriteUpdate("A.dll", "new A");
    package.WriteUpdate("B.dll", "new B");
    WriteFile(package.ep + "/Bin/A.dll", "old A");
    auto before = Snapshot(package.ep);
    // RunningSetup keeps stdout and stderr apart. The message must appear in the OK box on one and
    // as a plain line on the other.
    RunningSetup running(package.Program(), package.environment);
    running.Input("ok\nok\n");
    EXPECT_EQ(running.Finish(), 2);
    EXPECT_THAT(running.Output(), HasSubstr(c.error + "\n[O]K: "));
    EXPECT_THAT(running.Errors(), HasSubstr(c.error + "\n"));
    EXPECT_THAT(running.Output(), Not(HasSubstr("Instalation Update failed.")));
    EXPECT_EQ(Snapshot(package.ep), before);
  }
}

// Entries 0 to 2 replace files of different owners and modes, entry 3 has no
// source; Cancel gives back every byte, owner and mode.
TEST(UpdateProgramTest, CancelAfterThreeReplacedFilesRestoresEveryByte) {
  // Three entries succeed in two sections before D.hlp fails, so the rollback crosses a section
  // boundary.
  UpdatePackage package(Installer::kHalting);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=B.dll\r\n"
      "[Help]\r\nFOLDER=Help\r\nFILE01=C.hlp\r\nFILE02=D.hlp\r\n");
  // 300000 bytes give a restore that is not a single small write.
  std::string big(300000, '\0');
  // Multiplying by an odd 31 and truncating to char repeats every 256 bytes: byte 0 is 7, byte 1
  // is 38.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  WriteFile(package.ep + "/Bin/A.dll", big, 0755);
  WriteFile(package.ep + "/Bin/B.dll", "old B", 0600);
  WriteFile(package.ep + "/Help/C.hlp", "old C", 0664);
  WriteFile(package.ep + "/Help/D.hlp", "old D", 0644);
  // Differing owners are only possible as root; without root the test still checks bytes and
  // modes.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((package.ep + "/Bin/B.dll").c_str(), 1001, 1002), 0);
    ASSERT_EQ(::chown((package.ep + "/Help/C.hlp").c_str(), 2001, 2002), 0);
  }
  package.WriteUpdate("A.dll", "new A");
  package.WriteUpdate("B.dll", "new B");
  package.WriteUpdate("C.hlp", "new C");
  package.WriteGoneUpdate("D.hlp");
  auto before = Snapshot(package.ep);
  SetupResult result = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(result.status, 3) << result.output;
  EXPECT_THAT(result.output, HasSubstr("From File: D.hlp\n"));
  EXPECT_EQ(Snapshot(package.ep), before);
  // The rollback must also remove its own temporary files.
  EXPECT_FALSE(HasTemporaryFiles(package.ep));
  // The rollback runs in reverse order: Help's C.hlp before Main's B.dll.
  EXPECT_THAT(result.output,
              HasSubstr("System: Rolling back Help | From File: C.hlp | To Folder: " + package.ep +
                        "/Help/\nSystem: Rolling back Main | From File: B.dll"));
}

// The cause: a read-only target outside the installation, which the scan
// leaves alone; made writable while the failure box waits.
TEST(UpdateProgramTest, RetryAfterTheCauseIsGoneGoesOn) {
  // The failure box waits for an answer. The test removes the cause in that time, so Retry
  // succeeds and the run goes on to the Bin section.
  UpdatePackage package;
  package.WriteList(
      "[Main]\r\nFOLDER=%SETUP_TEST_SYSTEM%\r\nFILE01=A.dll\r\n"
      "[Bin]\r\nFOLDER=Bin\r\nFILE01=B.dll\r\n");
  std::string system = package.temp / "system";
  package.environment["SETUP_TEST_SYSTEM"] = system;
  WriteFile(system + "/A.dll", "old A", 0444);
  std::filesystem::create_directories(package.ep + "/Bin");
  package.WriteUpdate("A.dll", "new A");
  package.WriteUpdate("B.dll", "new B");
  // Answer sends one line at a time, so the chmod can be placed between the failure and the "r".
  RunningSetup running(package.Program(), package.environment);
  running.Answer("ok");
  // Without this wait the chmod could come before the copy fails, and no retry would be exercised.
  ASSERT_TRUE(running.WaitForOutput("[R]etry / [C]ancel: "));
  ASSERT_EQ(::chmod((system + "/A.dll").c_str(), 0644), 0);
  running.Answer("r");
  running.Answer("ok");
  EXPECT_EQ(running.Finish(), 0) << running.Output();
  EXPECT_EQ(ReadFile(system + "/A.dll"), "new A");
  EXPECT_EQ(ReadFile(package.ep + "/Bin/B.dll"), "new B");
  // Neither folder keeps a backup once the update succeeded.
  EXPECT_EQ(NamesIn(system), std::vector<std::string>{"A.dll"});
  EXPECT_EQ(NamesIn(package.ep + "/Bin"), std::vector<std::string>{"B.dll"});
}

// A.dll is replaced twice in the same folder; "Bin\" names the same folder as "Bin". Cancel must
// bring back the content from before the first replacement, not the first run's new A.
TEST(UpdateProgramTest, ATargetNamedTwiceGetsItsOriginalBackOnCancel) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n"
      "[Again]\r\nFOLDER=Bin\\\r\nFILE01=A.dll\r\nFILE02=Missing.dll\r\n");
  package.WriteGoneUpdate("Missing.dll");
  WriteFile(package.ep + "/Bin/A.dll", "the original");
  package.WriteUpdate("A.dll", "new A");
  auto before = Snapshot(package.ep);
  SetupResult result = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(Snapshot(package.ep), before);
}

// Files the run created, even a read-only one, are deleted on Cancel, leaving Bin empty.
TEST(UpdateProgramTest, CancelRemovesTheFilesTheRunCreated) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=New.dll\r\nFILE02=Other.dll\r\nFILE03=Missing.dll\r\n");
  package.WriteGoneUpdate("Missing.dll");
  std::filesystem::create_directories(package.ep + "/Bin");
  package.WriteUpdate("New.dll", "new", 0444);
  package.WriteUpdate("Other.dll", "other");
  SetupResult result = RunSetup(package, "ok\nc\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(NamesIn(package.ep + "/Bin").empty());
}

// "loop" points at EP and "again" resolves back to Bin. A scan that followed directory links would
// never end.
TEST(UpdateProgramTest, ASymbolicLinkLoopInTheInstallationIsNotFollowed) {
  UpdatePackage package;
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  std::filesystem::create_directory_symlink(package.ep, package.ep + "/Bin/loop");
  std::filesystem::create_directory_symlink("../Bin", package.ep + "/Bin/again");
  package.WriteUpdate("A.dll", "new A");
  SetupResult result = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "new A");
}

// With EP gone the scan itself fails: status 4 and a critical (X) box naming EP with errno 2.
TEST(UpdateProgramTest, AMissingInstallationFolderIsAScanFailure) {
  UpdatePackage package;
  // No file to install, which would be refused first for its folder.
  package.WriteList("[Main]\r\nFOLDER=Bin\r\n");
  package.WriteUpdate("A.dll", "new A");
  std::filesystem::remove(package.ep);
  SetupResult result = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(result.status, 4);
  EXPECT_THAT(result.output,
              HasSubstr("(X) " + package.ep + "\n\n 2 No such file or directory\n[O]K: "));
}

// The first run stops after its first change while holding the lock. A second run must not block;
// it is refused with status 2 and told the holder's pid.
TEST(UpdateProgramTest, ASecondRunWaitsForNoneAndIsRefusedWhileTheFirstHoldsTheLock) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  // The pause is set only in this copy, so the second run started with package.environment does
  // not pause.
  common::test::EnvironmentChanges environment = package.environment;
  environment["SETUP_TEST_PAUSE_AT"] = "1";
  RunningSetup first(package.Program(), environment);
  first.Answer("ok");
  first.Answer("ok");
  // WaitUntilStopped returns once the run has stopped itself at the pause point.
  ASSERT_TRUE(first.WaitUntilStopped());
  SetupResult second = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(second.status, 2);
  EXPECT_THAT(second.output,
              HasSubstr("Another update of " + package.ep + " is running." + HeldBy(first.pid())));
  // SIGCONT lets the held run finish normally.
  first.Signal(SIGCONT);
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "new A");
}

// The halts are the crash tests' build's alone: the shipped installer runs
// to its end whatever the environment says.
TEST(UpdateProgramTest, TheShippedInstallerNeverHaltsItself) {
  // Kill, pause and missing-file hooks are all set, yet the shipped build must finish with status
  // 0. It runs as another user, which moves its lock.
  UpdatePackage package(Installer::kShippedProgram);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  package.HandToServiceAccount();
  SetupResult result = RunSetup(
      package, "ok\nok\n",
      {{"SETUP_TEST_KILL_AT", "1"}, {"SETUP_TEST_PAUSE_AT", "2"}, {"SETUP_TEST_GONE", "A.dll"}});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "new A");
  // Run by another user, its lock is in that user's state home.
  EXPECT_FALSE(NamesIn(package.temp / "state-home/tarnwick-setup").empty());
}

// Memory running out where nothing expects it (here in the scan, right after
// its first change) ends in a box and exit status 4, not in an abort.
TEST(UpdateProgramTest, AnUnexpectedFailureEndsInACriticalBoxNotAnAbort) {
  // The simulated allocation failure at the first change ends in a critical box with errno 12.
  // A.dll keeps its old content.
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A", 0444);
  package.WriteUpdate("A.dll", "new A");
  SetupResult result = RunSetup(package, "ok\n", {{"SETUP_TEST_FAIL_AT", "1"}});
  EXPECT_EQ(result.status, 4) << result.output;
  EXPECT_THAT(result.output, HasSubstr("(X) The update procedure cannot continue.\n\n"
                                       " 12 Cannot allocate memory\n[O]K: "));
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "old A");
}

// Changes to the disk a copy makes: temporary file created, filled, flushed,
// renamed, folder flushed.
constexpr int kChangesPerCopy = 5;

// A SIGTERM during the copy loop lets the current operation finish, then rolls back. No failure
// dialog is shown and C.dll is never reached.
TEST(UpdateProgramTest, TerminateDuringTheCopyLoopCancelsAfterTheCurrentOperation) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=B.dll\r\nFILE03=C.dll\r\n");
  for (const char* name : {"A.dll", "B.dll", "C.dll"}) {
    WriteFile(package.ep + "/Bin/" + name, std::string("old ") + name);
    package.WriteUpdate(name, std::string("new ") + name);
  }
  auto before = Snapshot(package.ep);
  common::test::EnvironmentChanges environment = package.environment;
  // In the middle of B's backup: A's backup and install come first. The
  // changes are counted for backups by copy.
  environment["SETUP_TEST_BACKUPS_BY_COPY"] = "1";
  // A's backup and install take 5 changes each (1 to 10), so B's backup is 11 to 15. Change 13 is
  // the flush of B's temporary copy, before its rename.
  environment["SETUP_TEST_PAUSE_AT"] = std::to_string(2 * kChangesPerCopy + 3);
  RunningSetup running(package.Program(), environment);
  running.Answer("ok");
  ASSERT_TRUE(running.WaitUntilStopped());
  // The pause comes after the numbered change: A's backup has its name, B's does not yet.
  EXPECT_TRUE(FileExists(package.ep + "/Bin/OLDA.dll"));
  EXPECT_FALSE(FileExists(package.ep + "/Bin/OLDB.dll"));
  // SIGTERM stays pending while the run is stopped and is delivered once SIGCONT resumes it.
  running.Signal(SIGTERM);
  running.Signal(SIGCONT);
  EXPECT_EQ(running.Finish(), 3);
  std::string output = running.Output();
  EXPECT_THAT(output, Not(HasSubstr("Instalation Update failed.")));
  EXPECT_THAT(output, Not(HasSubstr("From File: C.dll")));
  EXPECT_THAT(output, HasSubstr("System: Rolling back Main | From File: B.dll"));
  EXPECT_EQ(Snapshot(package.ep), before);
  EXPECT_FALSE(HasTemporaryFiles(package.ep));
}

// SIGINT and SIGHUP during the rollback do not cut it short: the run still ends with status 3 and
// a fully restored tree.
TEST(UpdateProgramTest, AnInterruptDuringTheRollbackWaitsForItsEnd) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=B.dll\r\nFILE03=Missing.dll\r\n");
  package.WriteGoneUpdate("Missing.dll");
  for (const char* name : {"A.dll", "B.dll"}) {
    WriteFile(package.ep + "/Bin/" + name, std::string("old ") + name);
    package.WriteUpdate(name, std::string("new ") + name);
  }
  auto before = Snapshot(package.ep);
  common::test::EnvironmentChanges environment = package.environment;
  // Inside the restore of B, the first step of the rollback.
  environment["SETUP_TEST_BACKUPS_BY_COPY"] = "1";  // as counted
  // Two backups and two installs take changes 1 to 20. The failure on Missing.dll adds none, so
  // change 22 is the second change of B's restore.
  environment["SETUP_TEST_PAUSE_AT"] = std::to_string(4 * kChangesPerCopy + 2);
  RunningSetup running(package.Program(), environment);
  running.Answer("ok");
  running.Answer("c");
  ASSERT_TRUE(running.WaitUntilStopped());
  ASSERT_THAT(running.Output(), HasSubstr("System: Rolling back Main | From File: B.dll"));
  running.Signal(SIGINT);
  running.Signal(SIGHUP);
  running.Signal(SIGCONT);
  EXPECT_EQ(running.Finish(), 3);
  EXPECT_EQ(Snapshot(package.ep), before);
}

// An interrupt during the clearing of backups lets it finish, and the update still succeeds.
TEST(UpdateProgramTest, AnInterruptDuringClearingWaitsForItsEnd) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=B.dll\r\n");
  for (const char* name : {"A.dll", "B.dll"}) {
    WriteFile(package.ep + "/Bin/" + name, std::string("old ") + name);
    package.WriteUpdate(name, std::string("new ") + name);
  }
  common::test::EnvironmentChanges environment = package.environment;
  // The deletion of A's backup, the first change of the clearing.
  environment["SETUP_TEST_BACKUPS_BY_COPY"] = "1";  // as counted
  // After changes 1 to 20, change 21 is the first of the clearing, the deletion of A's backup.
  environment["SETUP_TEST_PAUSE_AT"] = std::to_string(4 * kChangesPerCopy + 1);
  RunningSetup running(package.Program(), environment);
  running.Answer("ok");
  running.Answer("ok");
  ASSERT_TRUE(running.WaitUntilStopped());
  // The numbered change is already done when the run stops.
  ASSERT_FALSE(FileExists(package.ep + "/Bin/OLDA.dll"));
  running.Signal(SIGINT);
  running.Signal(SIGCONT);
  EXPECT_EQ(running.Finish(), 0);
  EXPECT_THAT(running.Output(), HasSubstr(kSuccess));
  // The clearing went on after the interrupt and also removed B's backup.
  EXPECT_EQ(NamesIn(package.ep + "/Bin"), (std::vector<std::string>{"A.dll", "B.dll"}));
}

// Without its journal (a program before the journal, or the journal
// removed by hand), a backup left behind is all there is to go by.
TEST(UpdateProgramTest, ABackupLeftByAKilledRunStopsTheNextRun) {
  // With its journal gone, the next run must find the left-behind OLDA.dll itself and refuse to go
  // on.
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  // Killed once A's backup has its name.
  SetupResult killed = RunSetup(package, "ok\nok\n", {{"SETUP_TEST_KILL_AT", "4"}});
  // RunSetup reports a death by signal as the negated signal number.
  ASSERT_EQ(killed.status, -SIGKILL);
  // The remove must return true, proving the killed run had written a journal.
  ASSERT_TRUE(std::filesystem::remove(runtest::JournalPath(package.state, package.ep)));
  SetupResult next = RunSetup(package, "ok\nok\n");
  EXPECT_EQ(next.status, 2);
  EXPECT_THAT(
      next.output,
      HasSubstr("A backup from an earlier update is in the way: " + package.ep + "/Bin/OLDA.dll"));
  // Both the target and the stray backup keep the original content; the refused run changes
  // neither.
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "old A");
  EXPECT_EQ(ReadFile(package.ep + "/Bin/OLDA.dll"), "old A");
}

// A run killed at any change it makes to the disk leaves every target whole,
// old or new, and every original on the disk, as the target or as its
// backup.
class CrashTest : public ::testing::TestWithParam<bool> {};

// Kills the run at change 1, 2, 3 and so on, each in a fresh package, until a run ends without
// being killed. Every killed run is checked for torn targets and lost originals. With the
// parameter set, a missing source at the end forces Cancel and a rollback.
TEST_P(CrashTest, AKillAtAnyPointLosesNoOriginalAndTearsNoFile) {
  bool cancelled = GetParam();
  struct Target {
    std::string path;  // relative to EP
    std::optional<std::string> old_content;
    std::string new_content;
  };
  // Large contents of different sizes make a partial copy show up as a wrong size.
  std::string big_old(200000, 'o');
  std::string big_new(250000, 'n');
  // New.dll has no original, B.dll is large, and A.dll is named again in a later section.
  std::vector<Target> targets = {
      {"Bin/A.dll", "old A", "new A"}, {"Bin/New.dll", std::nullopt, "new dll"},
      {"Bin/B.dll", big_old, big_new}, {"Help/Guide.hlp", "old guide", "new guide"},
      {"Bin/C.dll", "old C", "new C"},
  };
  std::string list =
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\nFILE03=B.dll\r\n"
      "[Help]\r\nFOLDER=Help\r\nFILE01=Guide.hlp\r\n"
      "[Again]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=C.dll\r\n";
  // Appended to the Again section, the missing file is the last entry, after every other target
  // was replaced.
  if (cancelled) list += "FILE03=Missing.dll\r\n";

  int kill_points = 0;
  for (int kill_at = 1;; ++kill_at) {
    UpdatePackage package(Installer::kHalting, Storage::kMemory);
    package.WriteList(list);
    if (cancelled) package.WriteGoneUpdate("Missing.dll");
    for (const Target& target : targets) {
      std::string name = std::filesystem::path(target.path).filename();
      package.WriteUpdate(name, target.new_content);
      if (target.old_content) {
        // C.dll is read-only, so the scan has to make it writable.
        WriteFile(package.ep + "/" + target.path, *target.old_content,
                  name == "C.dll" ? 0444 : 0644);
      }
    }
    std::filesystem::create_directories(package.ep + "/Bin");
    auto before = Snapshot(package.ep);
    SetupResult result = RunSetup(package, cancelled ? "ok\nc\n" : "ok\nok\n",
                                  {{"SETUP_TEST_KILL_AT", std::to_string(kill_at)}});
    // Not killed: kill_at lies beyond the run's last change, so this is the run's normal end.
    if (result.status != -SIGKILL) {
      EXPECT_EQ(result.status, cancelled ? 3 : 0) << result.output;
      EXPECT_FALSE(HasTemporaryFiles(package.ep));
      if (cancelled) {
        // The read-only C.dll, made writable by the scan, is read-only again.
        EXPECT_EQ(Snapshot(package.ep), before);
      } else {
        for (const Target& target : targets) {
          EXPECT_EQ(ReadFile(package.ep + "/" + target.path), target.new_content);
        }
        EXPECT_EQ(NamesIn(package.ep + "/Bin"),
                  (std::vector<std::string>{"A.dll", "B.dll", "C.dll", "New.dll"}));
      }
      // Every later kill_at would also run to the end, so the loop stops here.
      break;
    }
    ++kill_points;
    // Once every target holds its new content the update is complete, and
    // the clearing may have taken the originals away.
    bool complete = true;
    for (const Target& target : targets) {
      std::string path = package.ep + "/" + target.path;
      complete = complete && FileExists(path) && ReadFile(path) == target.new_content;
    }
    for (const Target& target : targets) {
      SCOPED_TRACE(target.path + " killed at change " + std::to_string(kill_at));
      std::string path = package.ep + "/" + target.path;
      // Backups sit next to their target, named "OLD" plus the file name.
      std::filesystem::path backup = std::filesystem::path(path).parent_path() /
                                     ("OLD" + std::filesystem::path(path).filename().string());
      std::optional<std::string> now;
      if (FileExists(path)) now = ReadFile(path);
      if (now) {
        // Comparing the optional content with old_content also fails for a present New.dll whose
        // content is not new, since New.dll has no original.
        EXPECT_TRUE(*now == target.new_content || now == target.old_content)
            << "torn: " << now->size() << " bytes";
      }
      if (FileExists(backup)) {
        // A backup may only hold the original. For New.dll the placeholder makes any backup fail
        // the check.
        EXPECT_EQ(ReadFile(backup), target.old_content.value_or("(no original)"));
      }
      // Until the update is complete, each original must survive as the target or as its backup.
      if (target.old_content && !complete) {
        EXPECT_TRUE(now == target.old_content ||
                    (FileExists(backup) && ReadFile(backup) == *target.old_content))
            << "the original is lost";
      }
    }
    // Stops the loop if the kill hook never lets a run finish.
    ASSERT_LT(kill_at, 500) << "the run never ended";
  }
  // A floor on the kill points tested, so a kill hook that never fired, giving zero, fails.
  EXPECT_GE(kill_points, 40);
}

// Runs the crash test once with the update completing and once with it cancelled, naming each
// instance.
INSTANTIATE_TEST_SUITE_P(SuccessAndCancel, CrashTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cancelled" : "Completed"; });

}  // namespace
}  // namespace setup::runtest
