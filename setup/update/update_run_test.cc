#include "update/update_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/manifest.h"
#include "config/sha256.h"
#include "exit_status.h"
#include "testing/test_faulty_file_system.h"
#include "testing/test_run_files.h"
#include "testing/test_scripted_front_end.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::WriteFile;
using runtest::FileExists;
using runtest::ModeOf;
using runtest::Snapshot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A log of runs whose lines are kept in a string.
struct KeptLines : RunLogFile {
  explicit KeptLines(std::string* lines) : lines(lines) {}
  void Append(const std::string& more) override { *lines += more; }
  std::string* lines;
};

constexpr char kSuccessText[] = "Congratulations!\r\nYour update has completed successfully.";

class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() {
    ep = temp / "ep";
    package = temp / "package";
    std::filesystem::create_directories(ep + "/Bin");
    std::filesystem::create_directories(package);
    config.ep_folder = ep;
    config.installer_folder = package;
    config.state_folder = temp / "state";
  }

  std::string Journal() const { return runtest::JournalPath(config.state_folder, ep); }

  // An entry of section `system` installing `file` into `folder` (relative
  // to EP, or %VAR% form).
  void AddEntry(const std::string& system, const std::string& folder, const std::string& file) {
    config.entries.push_back({system, folder, file});
  }

  int Run() {
    UpdateRun run(config, front_end, files);
    if (stop) run.SetStopCheck(stop);
    return run.Run();
  }

  // A run with a log of runs, whose lines end up in `lines`.
  int RunWithLog(std::string* lines) {
    RunLog log(std::make_unique<KeptLines>(lines), 1, [] { return std::string("now"); });
    UpdateRun run(config, front_end, files);
    run.SetLog(&log);
    int status = run.Run();
    log.Write(std::cerr);
    return status;
  }

  // The failure dialogs shown, by their text.
  std::vector<std::string> FailureTexts() const {
    std::vector<std::string> texts;
    for (const MessageBox& box : front_end.messages) {
      if (box.title == "setup") texts.push_back(box.text);
    }
    return texts;
  }

  std::vector<std::string> Copies() const {
    std::vector<std::string> copies;
    for (const std::string& line : files.log) {
      if (line.rfind("copy ", 0) == 0) copies.push_back(line);
    }
    return copies;
  }

  // Records the mode each of `paths` has when the run first puts a mode
  // back: what the scan made of it, before a complete run undoes it.
  void WatchModesAtPutBack(const std::vector<std::string>& paths) {
    scanned_modes.clear();
    files.before_each = [this, paths](const std::string& operation, const std::string&) {
      if (operation != "mode" || !scanned_modes.empty()) return;
      for (const std::string& path : paths) scanned_modes[path] = ModeOf(path);
    };
  }

  // Updates of Bin/A.dll and Bin/B.dll ("new A", "new B"), each listed in
  // the manifest.
  void AddListedUpdates() {
    for (const std::string name : {"A", "B"}) {
      WriteFile(package + "/" + name + ".dll", "new " + name);
      config.package_files[name + ".dll"] = DigestOfFile(package + "/" + name + ".dll");
      AddEntry("Reports", "Bin/", name + ".dll");
    }
  }

  // An update of A.dll (replacing a read-only file) and New.dll, with a
  // manifest, whose A.dll is rewritten (same size, other bytes, past what
  // was copied so far) once `operation` has copied its first chunk to
  // A.dll's target.
  void RewriteThePackageFileDuring(const std::string& operation) {
    WriteFile(ep + "/Bin/A.dll", "old A", 0444);
    WriteFile(ep + "/Bin/Other.dll", "not in the update", 0400);
    WriteFile(package + "/A.dll", std::string(4000, 'n'));
    WriteFile(package + "/New.dll", "new");
    for (const char* name : {"A.dll", "New.dll"})
      config.package_files[name] = DigestOfFile(package + "/" + name);
    config.manifest_path = package + "/setup.sums";
    AddEntry("Reports", "Bin/", "New.dll");
    AddEntry("Reports", "Bin/", "A.dll");
    files.disk().SetCopyChunk(1000);
    files.before_each = [this, operation](const std::string& done, const std::string& path) {
      rewrite_armed = done == operation && path == ep + "/Bin/A.dll";
    };
    files.disk().SetStepCheckpoint([this] {
      if (!rewrite_armed) return;
      rewrite_armed = false;
      std::fstream rewrite(package + "/A.dll", std::ios::in | std::ios::out | std::ios::binary);
      rewrite.seekp(3000);
      rewrite << "changed";
    });
  }

  std::map<std::string, mode_t> scanned_modes;
  bool rewrite_armed = false;
  common::test::TempDir temp;
  std::string ep;
  std::string package;
  Configuration config;
  test::ScriptedFrontEnd front_end;
  test::FaultyFileSystem files;
  std::function<bool()> stop;
};

TEST(ErrorLineTest, PutsASpaceBeforeNumbersThatAreNotNegative) {
  EXPECT_EQ(ErrorLine(2, "No such file or directory"), " 2 No such file or directory");
  EXPECT_EQ(ErrorLine(0, "Success"), " 0 Success");
  EXPECT_EQ(ErrorLine(-1, "odd"), "-1 odd");
}

TEST_F(UpdateRunTest, AnEmptyListScansCopiesNothingAndSucceeds) {
  WriteFile(ep + "/Bin/ro.dll", "x", 0444);
  WatchModesAtPutBack({ep + "/Bin/ro.dll"});
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(scanned_modes[ep + "/Bin/ro.dll"], 0644u);
  EXPECT_EQ(ModeOf(ep + "/Bin/ro.dll"), 0444u);
  EXPECT_TRUE(Copies().empty());
  ASSERT_EQ(front_end.messages.size(), 1u);
  const MessageBox& box = front_end.messages[0];
  EXPECT_EQ(box.title, "The Tarnwick Management System Update");
  EXPECT_EQ(box.text, kSuccessText);
  EXPECT_EQ(box.buttons, Buttons::kOk);
  EXPECT_EQ(box.icon, Icon::kInformation);
  EXPECT_THAT(front_end.events, ElementsAre("close ignored", "show", "hide", "close allowed"));
}

TEST_F(UpdateRunTest, TheScanGoesDepthFirstWithAFoldersFilesBeforeItsSubfolders) {
  WriteFile(ep + "/b", "", 0400);
  WriteFile(ep + "/a", "");
  WriteFile(ep + "/Z/c", "", 0555);
  WriteFile(ep + "/Z/Y/d", "");
  WriteFile(ep + "/m/e", "", 0444);
  std::filesystem::remove(ep + "/Bin");
  WatchModesAtPutBack({ep + "/b", ep + "/Z/c", ep + "/m/e"});
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_THAT(front_end.from_captions, ElementsAre("a", "b", "c", "d", "e"));
  // After each file, and before each of the three subfolders.
  EXPECT_EQ(front_end.pending_event_calls, 5 + 3);
  EXPECT_EQ(scanned_modes[ep + "/b"], 0600u);
  EXPECT_EQ(scanned_modes[ep + "/Z/c"], 0755u);
  EXPECT_EQ(scanned_modes[ep + "/m/e"], 0644u);
}

TEST_F(UpdateRunTest, TheScanNeverFollowsALinkInsideTheInstallation) {
  WriteFile(ep + "/Bin/app", "");
  WriteFile(temp / "outside/ro.dll", "", 0444);
  std::filesystem::create_directory_symlink(ep, ep + "/Bin/loop");
  std::filesystem::create_directory_symlink("..", ep + "/Bin/up");
  std::filesystem::create_directory_symlink(temp / "outside", ep + "/elsewhere");
  std::filesystem::create_symlink(temp / "outside/ro.dll", ep + "/ro-link.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_THAT(front_end.from_captions, ElementsAre("app"));
  EXPECT_EQ(ModeOf(temp / "outside/ro.dll"), 0444u);
}

TEST_F(UpdateRunTest, TheScanFollowsTheInstallationFolderItselfWhenItIsALink) {
  WriteFile(ep + "/Bin/ro.dll", "", 0444);
  std::filesystem::create_directory_symlink(ep, temp / "ep-link");
  config.ep_folder = temp / "ep-link";
  WatchModesAtPutBack({ep + "/Bin/ro.dll"});
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(scanned_modes[ep + "/Bin/ro.dll"], 0644u);
}

TEST_F(UpdateRunTest, AScanFailureEndsWithACriticalBoxAndTouchesNoFile) {
  config.ep_folder = temp / "missing";
  AddEntry("Reports", "Bin/", "A.dll");
  WriteFile(package + "/A.dll", "new");
  EXPECT_EQ(Run(), kExitStopped);
  ASSERT_EQ(front_end.messages.size(), 1u);
  const MessageBox& box = front_end.messages[0];
  EXPECT_EQ(box.title, "The Tarnwick Management System Update");
  EXPECT_EQ(box.text, temp / "missing" + "\r\n\r\n 2 No such file or directory");
  EXPECT_EQ(box.icon, Icon::kCritical);
  EXPECT_EQ(box.buttons, Buttons::kOk);
  EXPECT_TRUE(Copies().empty());
}

// A file with a second name may be a hard link to a file outside the
// installation: the scan leaves it read-only and names it, and a copy over
// one goes to the failure box.
TEST_F(UpdateRunTest, FilesWithSecondNamesAreSkippedByTheScanAndRefusedAsTargets) {
  WriteFile(temp / "outside/ro", "outside", 0444);
  WriteFile(temp / "outside/rw", "outside", 0644);
  std::filesystem::create_hard_link(temp / "outside/ro", ep + "/Bin/ro.dll");
  std::filesystem::create_hard_link(temp / "outside/rw", ep + "/Bin/A.dll");
  WriteFile(ep + "/Bin/plain.dll", "", 0444);
  WriteFile(package + "/A.dll", "new");
  AddEntry("Reports", "Bin/", "A.dll");
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(ModeOf(temp / "outside/ro"), 0444u);
  EXPECT_EQ(ModeOf(ep + "/Bin/plain.dll"), 0444u);  // made writable, then put back
  ASSERT_GE(front_end.messages.size(), 2u);
  EXPECT_EQ(front_end.messages[0].text,
            "These files have more than one name (hard links), so setup left them as they "
            "are:\r\n\r\n" +
                ep + "/Bin/ro.dll");
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("31 Too many links"));
  EXPECT_EQ(ReadFile(temp / "outside/rw"), "outside");
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll", "plain.dll", "ro.dll"));
}

// The scan holds one frame a level; a tree deeper than its limit is refused
// in the critical box before anything is copied, and the modes go back.
TEST_F(UpdateRunTest, ATreeDeeperThanTheScansLimitIsRefusedNotFollowedToTheEnd) {
  struct Case {
    std::size_t depth;
    bool refused;
  };
  for (const Case& c : {Case{kMaxScanDepth, false}, Case{kMaxScanDepth + 1, true}}) {
    SCOPED_TRACE(c.depth);
    std::filesystem::remove_all(ep);
    // Made one level at a time from the deepest folder made, as paths this
    // long would not fit one system call.
    std::filesystem::create_directories(ep);
    int at = ::open(ep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    ASSERT_EQ(::mknodat(at, "ro", S_IFREG | 0444, 0), 0);
    for (std::size_t level = 0; level < c.depth; ++level) {
      ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
      int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
      ::close(at);
      at = next;
      ASSERT_GE(at, 0);
    }
    ::close(at);
    front_end.messages.clear();
    WatchModesAtPutBack({ep + "/ro"});
    int status = Run();
    if (!c.refused) {
      EXPECT_EQ(scanned_modes[ep + "/ro"], 0644u);
      EXPECT_EQ(status, kExitSuccess);
      continue;
    }
    EXPECT_EQ(ModeOf(ep + "/ro"), 0444u);
    EXPECT_EQ(status, kExitStopped);
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].icon, Icon::kCritical);
    EXPECT_THAT(front_end.messages[0].text, HasSubstr("36 Folders nested deeper than " +
                                                      std::to_string(kMaxScanDepth) + " levels"));
  }
}

// The room an update needs at most (a backup of each target there is, and
// each new file) is looked at before anything changes: an update that
// cannot fit is refused with how much it needs, and touches nothing.
TEST_F(UpdateRunTest, AnUpdateThatCannotFitIsRefusedBeforeTheFirstChange) {
  files.disk().SetBackupsByLink(false);  // each backup a copy, which takes room
  WriteFile(ep + "/Bin/A.dll", std::string(1 << 20, 'a'));
  WriteFile(ep + "/Bin/ro.dll", "", 0444);
  WriteFile(package + "/A.dll", std::string(1 << 20, 'n'));
  WriteFile(package + "/B.dll", std::string(1 << 20, 'b'));
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  const unsigned long long needed = runtest::SpaceTakenBy(ep + "/Bin/A.dll") +
                                    runtest::SpaceTakenBy(package + "/A.dll") +
                                    runtest::SpaceTakenBy(package + "/B.dll");
  struct Case {
    unsigned long long free;
    bool refused;
  };
  for (const Case& c : {Case{needed - 1, true}, Case{needed, false}}) {
    SCOPED_TRACE(c.free);
    files.free_space = c.free;
    front_end.messages.clear();
    auto before = Snapshot(ep);
    int status = Run();
    if (!c.refused) {
      EXPECT_EQ(status, kExitSuccess);
      EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), std::string(1 << 20, 'b'));
      continue;
    }
    EXPECT_EQ(status, kExitStopped);
    EXPECT_EQ(Snapshot(ep), before);
    EXPECT_TRUE(files.log.empty());
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].icon, Icon::kCritical);
    EXPECT_THAT(front_end.messages[0].text,
                HasSubstr("it needs 3 MiB (" + std::to_string(needed) + " bytes), and 2 MiB (" +
                          std::to_string(c.free) + " bytes) are free."));
  }
}

// A backup by link is a second name of the original and takes no room: the
// update needs room for its new files only, and fits exactly there.
TEST_F(UpdateRunTest, ABackupByLinkNeedsNoRoomBeforeTheFirstChange) {
  WriteFile(ep + "/Bin/A.dll", std::string(1 << 20, 'a'));
  WriteFile(package + "/A.dll", std::string(1 << 20, 'n'));
  WriteFile(package + "/B.dll", std::string(1 << 20, 'b'));
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  const unsigned long long needed =
      runtest::SpaceTakenBy(package + "/A.dll") + runtest::SpaceTakenBy(package + "/B.dll");
  for (unsigned long long free : {needed - 1, needed}) {
    SCOPED_TRACE(free);
    files.free_space = free;
    front_end.messages.clear();
    EXPECT_EQ(Run(), free < needed ? kExitStopped : kExitSuccess);
  }
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), std::string(1 << 20, 'n'));
}

TEST_F(UpdateRunTest, AFileWhoseModeCannotBeSetStopsTheScan) {
  WriteFile(ep + "/Bin/a.dll", "", 0444);
  WriteFile(ep + "/Bin/b.dll", "", 0444);
  files.Fail("normal", "/a.dll", EPERM);
  AddEntry("Reports", "Bin/", "A.dll");
  EXPECT_EQ(Run(), kExitStopped);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_THAT(front_end.messages[0].text, HasSubstr("\r\n\r\n 1 Operation not permitted"));
  EXPECT_EQ(ModeOf(ep + "/Bin/b.dll"), 0444u);
  EXPECT_TRUE(Copies().empty());
}

// The scan's batches written to the journal and made writable on a second
// thread, two files at a time, over seven read-only files in two folders.
class BatchesAlongsideTest : public UpdateRunTest {
 protected:
  BatchesAlongsideTest() {
    files.batch_alongside = 2;
    for (const char* name : kFiles) WriteFile(ep + "/" + name, "", 0444);
  }
  static constexpr const char* kFiles[] = {"Bin/f1.dll", "Bin/f2.dll", "Bin/f3.dll", "Bin/f4.dll",
                                           "Lib/f5.dll", "Lib/f6.dll", "Lib/f7.dll"};
};

TEST_F(BatchesAlongsideTest, EveryFileOfEveryBatchIsMadeWritable) {
  std::vector<std::string> paths;
  for (const char* name : kFiles) paths.push_back(ep + "/" + name);
  WatchModesAtPutBack(paths);
  EXPECT_EQ(Run(), kExitSuccess);
  for (const std::string& path : paths) EXPECT_EQ(scanned_modes[path], 0644u) << path;
  auto made_writable = std::count_if(files.log.begin(), files.log.end(), [](const std::string& line) {
    return line.starts_with("normal ");
  });
  EXPECT_EQ(made_writable, std::ssize(kFiles));
  EXPECT_FALSE(FileExists(Journal()));
}

// A failure on the second thread reaches the same critical box as one on the
// scan's own thread, and every mode changed goes back: found when the next
// batch is handed over (f1) and when the scan has ended (f7).
TEST_F(BatchesAlongsideTest, AFailedModeChangeStopsTheRunAndEveryModeGoesBack) {
  AddEntry("Reports", "Bin/", "A.dll");
  for (const char* failing : {"/Bin/f1.dll", "/Lib/f7.dll"}) {
    SCOPED_TRACE(failing);
    front_end.messages.clear();
    files.Fail("normal", failing, EPERM);
    EXPECT_EQ(Run(), kExitStopped);
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].text, ep + failing + "\r\n\r\n 1 Operation not permitted");
    EXPECT_EQ(front_end.messages[0].icon, Icon::kCritical);
    for (const char* name : kFiles) EXPECT_EQ(ModeOf(ep + "/" + name), 0444u) << name;
    EXPECT_TRUE(Copies().empty());
    EXPECT_FALSE(FileExists(Journal()));
  }
}

TEST_F(UpdateRunTest, ANewFileIsInstalledWithoutBackupAndWithTheSourcesMode) {
  WriteFile(package + "/New.dll", "new", 0750);
  AddEntry("Reports", "Bin/", "New.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/New.dll"), "new");
  EXPECT_EQ(ModeOf(ep + "/Bin/New.dll"), 0750u);
  EXPECT_THAT(files.log, ElementsAre("copy " + package + "/New.dll -> " + ep + "/Bin/New.dll"));
  EXPECT_THAT(front_end.Repaints(),
              ElementsAre("Reports | New.dll | " + ep + "/Bin/",
                          "Clearing Rollback Details For Reports | New.dll | " + ep + "/Bin/"));
}

TEST_F(UpdateRunTest, AReplacedFileIsBackedUpFirstAndItsBackupClearedAtTheEnd) {
  WriteFile(ep + "/Bin/App.exe", "old", 0555);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((ep + "/Bin/App.exe").c_str(), 1234, 5678), 0);
  }
  WriteFile(package + "/App.exe", "new", 0700);
  AddEntry("Main", "Bin", "App.exe");
  config.entries[0].folder = "Bin/";
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/App.exe"), "new");
  EXPECT_EQ(ModeOf(ep + "/Bin/App.exe"), 0755u);  // the replaced file's, made writable
  if (::geteuid() == 0) {
    EXPECT_EQ(runtest::OwnerOf(ep + "/Bin/App.exe"), 1234u);
    EXPECT_EQ(runtest::GroupOf(ep + "/Bin/App.exe"), 5678u);
  }
  EXPECT_THAT(files.log, ElementsAre("normal " + ep + "/Bin/App.exe",
                                     "copy " + ep + "/Bin/App.exe -> " + ep + "/Bin/OLDApp.exe",
                                     "copy " + package + "/App.exe -> " + ep + "/Bin/App.exe",
                                     "delete " + ep + "/Bin/OLDApp.exe"));
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDApp.exe"));
}

TEST_F(UpdateRunTest, ClearingDeletesOnlyTheBackupsThisRunMade) {
  WriteFile(package + "/New.dll", "new");
  WriteFile(ep + "/Bin/OLDNew.dll", "somebody's file");
  AddEntry("Reports", "Bin/", "New.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDNew.dll"), "somebody's file");
}

TEST_F(UpdateRunTest, TheFailureDialogForAMissingSourceSaysExactlyWhatFailed) {
  AddEntry("Reports", "Bin/", "Missing.dll");
  EXPECT_EQ(Run(), kExitRolledBack);
  // The failure dialog, then the box that says the update was cancelled.
  ASSERT_EQ(front_end.messages.size(), 2u);
  const MessageBox& box = front_end.messages[0];
  EXPECT_EQ(box.title, "setup");
  EXPECT_EQ(box.buttons, Buttons::kRetryCancel);
  EXPECT_EQ(box.icon, Icon::kNone);
  EXPECT_EQ(box.text, "Instalation Update failed.\r\n\r\nFrom File: Missing.dll\r\nTo File  : " +
                          ep + "/Bin/\r\n\r\n 2 No such file or directory");
}

TEST_F(UpdateRunTest, AReadOnlyTargetOutsideTheInstallationFailsAndIsLeftAsItWas) {
  WriteFile(temp / "system32/Grid.ocx", "old", 0444);
  WriteFile(package + "/Grid.ocx", "new");
  ::setenv("SETUP_TEST_SYSTEM", (temp / "system32").c_str(), 1);
  AddEntry("Controls", "%SETUP_TEST_SYSTEM%/", "Grid.ocx");
  EXPECT_EQ(Run(), kExitRolledBack);
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0],
              HasSubstr("To File  : " + temp / "system32/" + "\r\n\r\n 13 Permission denied"));
  EXPECT_EQ(ReadFile(temp / "system32/Grid.ocx"), "old");
  EXPECT_EQ(ModeOf(temp / "system32/Grid.ocx"), 0444u);
  // Its backup was made before the install failed, and goes with the rollback.
  EXPECT_THAT(runtest::NamesIn(temp / "system32"), ElementsAre("Grid.ocx"));
}

TEST_F(UpdateRunTest, AFailureInTheFirstEntryThenCancelLeavesEverythingAsBefore) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  auto before = Snapshot(ep);
  files.Fail("copy", "/Bin/A.dll", EBUSY);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n 16 Device or resource busy"));
  EXPECT_EQ(Snapshot(ep), before);
}

TEST_F(UpdateRunTest, AFailureBeforeTheFirstEntrysCopiesGoesToTheFailureDialog) {
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "%UNCLOSED/", "A.dll");
  EXPECT_EQ(Run(), kExitRolledBack);
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("From File: A.dll\r\n"));
  EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n-1 "));
  EXPECT_TRUE(Copies().empty());
}

// Entries 0 to 2 replace files of several modes and owners; entry 3 fails
// after its backup; Cancel puts every byte, mode and owner back.
TEST_F(UpdateRunTest, CancelAfterThreeReplacedFilesRestoresTheInstallationExactly) {
  const char* names[] = {"A.dll", "B.dll", "C.dll", "D.dll"};
  mode_t modes[] = {0644, 0750, 0600, 0640};
  for (int i = 0; i < 4; ++i) {
    std::string target = ep + "/Bin/" + names[i];
    WriteFile(target, std::string("old ") + names[i] + std::string(1000 * i, 'x'), modes[i]);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(target.c_str(), 1000 + i, 2000 + i), 0);
    }
    WriteFile(package + "/" + names[i], std::string("new ") + names[i], 0755);
    AddEntry("Reports", "Bin/", names[i]);
  }
  auto before = Snapshot(ep);
  files.Fail("copy", "/Bin/D.dll", ENOSPC, -1);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  std::vector<std::string> repaints = front_end.Repaints();
  ASSERT_EQ(repaints.size(), 8u);
  EXPECT_THAT(std::vector<std::string>(repaints.begin() + 4, repaints.end()),
              ElementsAre("Rolling back Reports | D.dll | " + ep + "/Bin/",
                          "Rolling back Reports | C.dll | " + ep + "/Bin/",
                          "Rolling back Reports | B.dll | " + ep + "/Bin/",
                          "Rolling back Reports | A.dll | " + ep + "/Bin/"));
}

// The scan's changes go back with the files, also those of files the update
// never touched; then a box says the update was cancelled.
TEST_F(UpdateRunTest, CancelPutsBackTheModesTheScanChangedAndSaysSo) {
  WriteFile(ep + "/Bin/A.dll", "old A", 0444);
  WriteFile(ep + "/Bin/Other.dll", "untouched", 0555);
  WriteFile(ep + "/Help/Guide.hlp", "untouched", 0400);
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  const MessageBox& box = front_end.messages.back();
  EXPECT_EQ(box.title, "The Tarnwick Management System Update");
  EXPECT_EQ(box.text, "The update was cancelled.\r\n\r\nEvery file was put back as it was.");
  EXPECT_EQ(box.icon, Icon::kInformation);
  EXPECT_EQ(box.buttons, Buttons::kOk);
  std::string bin = ep + "/Bin/";
  EXPECT_THAT(
      front_end.events,
      ElementsAre("close ignored", "show", "Reports | A.dll | " + bin,
                  "Reports | Missing.dll | " + bin, "Rolling back Reports | Missing.dll | " + bin,
                  "Rolling back Reports | A.dll | " + bin, "hide", "close allowed"));
}

// A change that cannot be written to the journal first is not made: the
// failure dialog says why, and Retry goes on once the journal takes it.
TEST_F(UpdateRunTest, AChangeTheJournalCannotTakeIsNotMade) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  bool full = true;
  files.before_each = [&](const std::string& operation, const std::string&) {
    if (operation == "copy" && full) files.Fail("journal", Journal(), ENOSPC);
  };
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title != "setup") return;
    EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "old A");
    EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll"));
    full = false;
  };
  front_end.answers = {Button::kRetry};
  EXPECT_EQ(Run(), kExitSuccess);
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n 28 No space left on device"));
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_THAT(runtest::NamesIn(ep), ElementsAre("Bin"));
}

TEST_F(UpdateRunTest, RetryRunsOnlyTheFailedOperationAgain) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  AddEntry("Reports", "Bin/", "A.dll");
  front_end.answers = {Button::kRetry};
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title == "setup") WriteFile(package + "/A.dll", "new A");
  };
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(FailureTexts().size(), 1u);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_THAT(Copies(), ElementsAre("copy " + ep + "/Bin/A.dll -> " + ep + "/Bin/OLDA.dll",
                                    "copy " + package + "/A.dll -> " + ep + "/Bin/A.dll"));
  EXPECT_EQ(front_end.messages.back().text, kSuccessText);
}

TEST_F(UpdateRunTest, RetryAsksAgainWhileTheFailureLasts) {
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  files.Fail("copy", "/Bin/A.dll", ETXTBSY, 2);
  front_end.answers = {Button::kRetry, Button::kRetry};
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(FailureTexts().size(), 2u);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
}

TEST_F(UpdateRunTest, ATargetNamedTwiceIsBackedUpOnceAndComesBackOnCancel) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Again", "Bin/./", "A.dll");
  AddEntry("Broken", "Bin/", "Missing.dll");
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  int backups = 0;
  for (const std::string& copy : Copies()) backups += copy.ends_with("/OLDA.dll");
  EXPECT_EQ(backups, 1);
}

TEST_F(UpdateRunTest, ATargetNamedTwiceKeepsOneBackupToClear) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Again", "Bin/", "A.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDA.dll"));
  EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "delete " + ep + "/Bin/OLDA.dll"), 1);
}

// The same file reached through a linked folder, as when the variable of a
// %NAME% folder names the installation by another path.
TEST_F(UpdateRunTest, ATargetNamedTwiceThroughALinkedFolderComesBackOnCancel) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  std::filesystem::create_directory_symlink(ep, temp / "alias");
  ::setenv("SETUP_TEST_ALIAS", (temp / "alias").c_str(), 1);
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Again", "%SETUP_TEST_ALIAS%/Bin/", "A.dll");
  AddEntry("Broken", "Bin/", "Missing.dll");
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
}

// A copy can fail after it has put the new file in place (the folder's
// flush comes after the rename): the original must still come back.
TEST_F(UpdateRunTest, AnInstallThatFailsAfterReplacingTheTargetIsRolledBack) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  files.FailAfter("copy", "/Bin/A.dll", EIO);
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_EQ(FailureTexts().size(), 1u);
}

TEST_F(UpdateRunTest, ANewFileWhoseInstallFailedAfterItWasWrittenIsRemovedOnCancel) {
  WriteFile(package + "/New.dll", "new");
  AddEntry("Reports", "Bin/", "New.dll");
  files.FailAfter("copy", "/Bin/New.dll", EIO);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_TRUE(runtest::NamesIn(ep + "/Bin").empty());
}

TEST_F(UpdateRunTest, ABackupThatFailsAfterItWasWrittenIsRemovedOnCancel) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  files.FailAfter("copy", "/Bin/OLDA.dll", EIO);
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
}

TEST_F(UpdateRunTest, RetryAfterABackupThatFailedOnceWrittenKeepsThatBackup) {
  WriteFile(ep + "/Bin/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  files.FailAfter("copy", "/Bin/OLDA.dll", EIO);
  front_end.answers = {Button::kRetry};
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_EQ(FailureTexts().size(), 2u);
}

TEST_F(UpdateRunTest, CancelRemovesTheFilesTheRunCreated) {
  WriteFile(package + "/New.dll", "new", 0444);
  WriteFile(package + "/Other.dll", "other");
  std::filesystem::create_directories(ep + "/Help");
  AddEntry("Reports", "Bin/", "New.dll");
  AddEntry("Help", "Help/", "Other.dll");
  AddEntry("Broken", "Bin/", "Missing.dll");
  auto before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_TRUE(runtest::NamesIn(ep + "/Bin").empty());
  EXPECT_TRUE(runtest::NamesIn(ep + "/Help").empty());
}

TEST_F(UpdateRunTest, ARollbackThatCannotRestoreAFileKeepsItsBackupAndNamesIt) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B");
  WriteFile(package + "/A.dll", "new A");
  WriteFile(package + "/B.dll", "new B");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title == "setup") files.Fail("copy", "/Bin/A.dll", EIO);
  };
  EXPECT_EQ(Run(), kExitStopped);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "old A");
  EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), "old B");
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDB.dll"));
  const MessageBox& box = front_end.messages.back();
  EXPECT_EQ(box.title, "The Tarnwick Management System Update");
  EXPECT_EQ(box.icon, Icon::kCritical);
  EXPECT_EQ(box.buttons, Buttons::kOk);
  EXPECT_EQ(box.text, "The update was cancelled, but these files could not be put back:\r\n\r\n" +
                          ep + "/Bin/A.dll (Input/output error; the original is kept as " + ep +
                          "/Bin/OLDA.dll)");
}

TEST_F(UpdateRunTest, ARollbackNamesCreatedFilesAndBackupsItCouldNotRemove) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  WriteFile(package + "/New.dll", "new");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "New.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title != "setup") return;
    files.Fail("delete", "/Bin/OLDA.dll", EROFS);
    files.Fail("delete", "/Bin/New.dll", EROFS);
  };
  EXPECT_EQ(Run(), kExitStopped);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "old A");
  EXPECT_EQ(front_end.messages.back().text,
            "The update was cancelled, but these files could not be put back:\r\n\r\n" + ep +
                "/Bin/New.dll (Read-only file system; installed by this update)\r\n" + ep +
                "/Bin/OLDA.dll (Read-only file system)");
}

TEST_F(UpdateRunTest, AStopInTheCopyLoopActsAsCancelAfterTheCurrentOperation) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B");
  WriteFile(package + "/A.dll", "new A");
  WriteFile(package + "/B.dll", "new B");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  auto before = Snapshot(ep);
  // The stop arrives while entry 1's backup is being written.
  stop = [&] { return FileExists(ep + "/Bin/OLDB.dll"); };
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_TRUE(FailureTexts().empty());
  EXPECT_EQ(Snapshot(ep), before);
  for (const std::string& copy : Copies()) {
    EXPECT_EQ(copy.find(package + "/B.dll"), std::string::npos) << copy;
  }
}

TEST_F(UpdateRunTest, AStopDuringAFailingOperationCancelsWithoutTheDialog) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  bool stop_now = false;
  stop = [&] { return stop_now; };
  files.on_fault = [&] { stop_now = true; };
  files.Fail("copy", "/Bin/A.dll", EIO);
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_TRUE(front_end.messages.empty());
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "old A");
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDA.dll"));
}

TEST_F(UpdateRunTest, AStopDuringTheScanEndsTheRunBeforeAnyCopy) {
  WriteFile(ep + "/Bin/a", "", 0444);
  WriteFile(ep + "/Bin/b", "", 0444);
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  stop = [&] { return ModeOf(ep + "/Bin/a") == 0644; };
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(ModeOf(ep + "/Bin/b"), 0444u);
  EXPECT_TRUE(Copies().empty());
  EXPECT_TRUE(front_end.messages.empty());
}

TEST_F(UpdateRunTest, AStopDuringClearingWaitsForItsEnd) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B");
  WriteFile(package + "/A.dll", "new A");
  WriteFile(package + "/B.dll", "new B");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  stop = [&] {
    for (const std::string& event : front_end.events) {
      if (event.starts_with("Clearing")) return true;
    }
    return false;
  };
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_FALSE(FileExists(ep + "/Bin/OLDB.dll"));
  EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), "new B");
}

TEST_F(UpdateRunTest, TheLabelsCarryTheEntryThroughEveryPhase) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  ::setenv("SETUP_TEST_SYSTEM", (temp / "system32").c_str(), 1);
  std::filesystem::create_directories(temp / "system32");
  WriteFile(package + "/Grid.ocx", "grid");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Controls", "%SETUP_TEST_SYSTEM%", "Grid.ocx");
  EXPECT_EQ(Run(), kExitSuccess);
  std::string system32 = temp / "system32/";
  EXPECT_THAT(front_end.Repaints(),
              ElementsAre("Reports | A.dll | " + ep + "/Bin/", "Controls | Grid.ocx | " + system32,
                          "Clearing Rollback Details For Reports | A.dll | " + ep + "/Bin/",
                          "Clearing Rollback Details For Controls | Grid.ocx | " + system32));
  EXPECT_EQ(ReadFile(system32 + "Grid.ocx"), "grid");
}

// ---- Links, races and odd files ------------------------------------------
// The run may work, as root, on a tree that a less trusted account can write
// in. Whatever that account puts in the run's way, nothing outside the
// installation is touched and nothing is written through a link it made.

// The backup name was free when the run began; a link planted there while
// the run went on (say, while a Retry box waited) is not written through.
TEST_F(UpdateRunTest, ABackupNameTakenMeanwhileGoesToTheFailureBoxNotThroughALink) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(package + "/A.dll", "new A");
  WriteFile(temp / "outside/secret", "not to be written", 0600);
  AddEntry("Reports", "Bin/", "A.dll");
  files.before_each = [&](const std::string& operation, const std::string& path) {
    if (operation == "copy" && path == ep + "/Bin/OLDA.dll" && FailureTexts().empty()) {
      std::filesystem::create_symlink(temp / "outside/secret", ep + "/Bin/OLDA.dll");
    }
  };
  front_end.on_message = [&](const MessageBox&) { std::filesystem::remove(ep + "/Bin/OLDA.dll"); };
  front_end.answers = {Button::kRetry};
  EXPECT_EQ(Run(), kExitSuccess);
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n 17 File exists"));
  EXPECT_EQ(ReadFile(temp / "outside/secret"), "not to be written");
  EXPECT_EQ(ModeOf(temp / "outside/secret"), 0600u);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll"));
}

// Between the listing of a folder and the look at each name in it, a file
// or a subfolder becomes a link to something outside: the scan passes it by.
TEST_F(UpdateRunTest, TheScanFollowsNoLinkPutInPlaceWhileItRuns) {
  WriteFile(ep + "/Bin/ro.dll", "", 0444);
  WriteFile(ep + "/Sub/ro.dll", "", 0444);
  WriteFile(temp / "outside/ro.dll", "", 0444);
  WriteFile(temp / "outside/Sub/ro.dll", "", 0444);
  auto swap_for_link = [&](const std::string& path, const std::string& outside) {
    std::filesystem::rename(path, temp / "moved");
    std::filesystem::create_symlink(outside, path);
    std::filesystem::remove_all(temp / "moved");
  };
  files.before_each = [&](const std::string& operation, const std::string& path) {
    if (operation == "normal" && path == ep + "/Bin/ro.dll") {
      swap_for_link(path, temp / "outside/ro.dll");
    }
    if (operation == "subfolder" && path == ep + "/Sub") swap_for_link(path, temp / "outside/Sub");
  };
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ModeOf(temp / "outside/ro.dll"), 0444u);
  EXPECT_EQ(ModeOf(temp / "outside/Sub/ro.dll"), 0444u);
}

// A link that neither root nor the installation's owner made is refused
// wherever the run meets it: as a folder on the way to a target, as the
// target itself, or inside a "%NAME%" folder.
TEST_F(UpdateRunTest, LinksOfOtherAccountsAreRefusedWhereverTheyAre) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other owners need root";
  WriteFile(temp / "outside/A.dll", "outside A", 0644);
  WriteFile(package + "/A.dll", "new A");
  ::setenv("SETUP_TEST_LINKED", (ep + "/Linked").c_str(), 1);
  struct Case {
    std::string link;  // relative to EP, to temp/outside or to its A.dll
    std::string folder;
  };
  const Case kCases[] = {
      {"Bin/A.dll", "Bin/"},
      {"Linked", "Linked/"},
      {"Linked", "%SETUP_TEST_LINKED%/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    config.entries.clear();
    front_end.messages.clear();
    AddEntry("Reports", c.folder, "A.dll");
    std::string target = c.link.ends_with(".dll") ? temp / "outside/A.dll" : temp / "outside";
    runtest::CreateLinkOwnedBy(target, ep + "/" + c.link, runtest::kStranger);
    EXPECT_EQ(Run(), kExitRolledBack);
    ASSERT_EQ(FailureTexts().size(), 1u);
    EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n 40 Too many levels of symbolic links"));
    EXPECT_THAT(runtest::NamesIn(temp / "outside"), ElementsAre("A.dll"));
    EXPECT_EQ(ReadFile(temp / "outside/A.dll"), "outside A");
    std::filesystem::remove(ep + "/" + c.link);
  }
}

// A missing target folder gives the failure box; made meanwhile as a link to
// a folder that holds the target, it is looked at afresh on Retry: the
// target found there is backed up, and comes back on Cancel.
TEST_F(UpdateRunTest, ATargetFolderThatAppearsBeforeRetryIsLookedAtAfresh) {
  WriteFile(temp / "elsewhere/A.dll", "the original");
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Later/", "A.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  front_end.on_message = [&](const MessageBox&) {
    if (!FileExists(ep + "/Later")) {
      std::filesystem::create_directory_symlink(temp / "elsewhere", ep + "/Later");
    }
  };
  front_end.answers = {Button::kRetry, Button::kCancel};
  EXPECT_EQ(Run(), kExitRolledBack);
  ASSERT_EQ(FailureTexts().size(), 2u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("From File: A.dll\r\n"));
  EXPECT_THAT(FailureTexts()[0], HasSubstr(" 2 No such file or directory"));
  EXPECT_THAT(FailureTexts()[1], HasSubstr("From File: Missing.dll\r\n"));
  EXPECT_EQ(ReadFile(temp / "elsewhere/A.dll"), "the original");
  EXPECT_THAT(runtest::NamesIn(temp / "elsewhere"), ElementsAre("A.dll"));
}

// A FIFO would hold the copy's open until somebody wrote to it.
TEST_F(UpdateRunTest, APackageEntryThatIsNoRegularFileGoesToTheFailureBoxAtOnce) {
  ASSERT_EQ(::mkfifo((package + "/A.dll").c_str(), 0644), 0);
  AddEntry("Reports", "Bin/", "A.dll");
  // Should the open wait after all, a writer comes by and ends the wait, so
  // that the test fails instead of hanging.
  std::thread unblock([&] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    int fd = ::open((package + "/A.dll").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_EQ(Run(), kExitRolledBack);
  unblock.join();
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0], HasSubstr("\r\n\r\n 22 Invalid argument"));
  EXPECT_TRUE(runtest::NamesIn(ep + "/Bin").empty());
}

// Through a linked folder, the same folder can be spelt in two ways that
// the update list cannot tell apart: the clearing still deletes only the
// backup it made, not the file installed under that name.
TEST_F(UpdateRunTest, AFileInstalledUnderABackupNameIsNotClearedAway) {
  WriteFile(ep + "/Bin/Rep.dll", "old Rep");
  WriteFile(package + "/Rep.dll", "new Rep");
  WriteFile(package + "/OLDRep.dll", "new OLDRep");
  std::filesystem::create_directory_symlink(ep, temp / "alias");
  ::setenv("SETUP_TEST_ALIAS", (temp / "alias").c_str(), 1);
  AddEntry("Reports", "Bin/", "Rep.dll");
  AddEntry("Archive", "%SETUP_TEST_ALIAS%/Bin/", "OLDRep.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/Rep.dll"), "new Rep");
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDRep.dll"), "new OLDRep");
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("OLDRep.dll", "Rep.dll"));
}

// A backup swapped for another file while the failure box waits is not put
// back: restored with the original's owner and mode, a file of another
// account would become root's, set-id bits included.
TEST_F(UpdateRunTest, ABackupSwappedMeanwhileIsNotRestored) {
  WriteFile(ep + "/Bin/A.dll", "old A", 04755);
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title != "setup") return;
    std::filesystem::rename(ep + "/Bin/OLDA.dll", temp / "moved");
    WriteFile(ep + "/Bin/OLDA.dll", "planted");
  };
  EXPECT_EQ(Run(), kExitStopped);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(ep + "/Bin/OLDA.dll"), "planted");
  EXPECT_EQ(ModeOf(ep + "/Bin/OLDA.dll"), 0644u);
  EXPECT_EQ(front_end.messages.back().text,
            "The update was cancelled, but these files could not be put back:\r\n\r\n" + ep +
                "/Bin/A.dll (its backup " + ep + "/Bin/OLDA.dll was replaced by another file)");
}


struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The package file's bytes change while it is being copied (as another
// process rewriting it would), on a file system that cannot write files
// ahead: what was written is not what the manifest vouches for, so it never
// takes the target's name, the failure names the package file, and Cancel
// leaves everything as it was.
TEST_F(UpdateRunTest, APackageFileChangedWhileItIsCopiedIsRefusedAndCancelChangesNothing) {
  files.writes_ahead = false;
  RewriteThePackageFileDuring("copy");
  const std::vector<runtest::FileState> before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  ASSERT_EQ(FailureTexts().size(), 1u);
  EXPECT_THAT(FailureTexts()[0],
              HasSubstr(" 74 The file changed while it was copied: what was copied is not what "
                        "the package's manifest gives"));
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll", "Other.dll"));
}

// The files of a package with a manifest, written ahead of the run's first
// change: one that changes while it is written is refused as not the
// package's, before the scan has changed a mode or anything is copied.
TEST_F(UpdateRunTest, APackageFileChangedWhileItIsWrittenAheadIsRefusedBeforeAnyChange) {
  RewriteThePackageFileDuring("stage");
  const std::vector<runtest::FileState> before = Snapshot(ep);
  try {
    Run();
    ADD_FAILURE() << "the run went on";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()),
              "The package file " + package + "/A.dll does not have the SHA-256 digest that " +
                  package + "/setup.sums gives: it is damaged or not the package's");
  }
  EXPECT_TRUE(files.log.empty()) << files.log.front();
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll", "Other.dll"));
  EXPECT_FALSE(FileExists(Journal()));
}

// What was checked is what is installed: a package file rewritten after it
// was written ahead changes nothing that is installed, and the log has the
// digest of each replaced file as it was when it was replaced, read again
// where it changed after it was first read.
TEST_F(UpdateRunTest, TheFilesWrittenAheadAreWhatIsInstalled) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B");
  AddListedUpdates();
  // Both written ahead by now: the package changes under the run, and so
  // does B.dll before its backup.
  files.before_each = [&](const std::string& operation, const std::string& path) {
    if (operation != "copy" || path != ep + "/Bin/OLDA.dll") return;
    WriteFile(package + "/A.dll", "bad A");
    WriteFile(package + "/B.dll", "bad B");
    WriteFile(ep + "/Bin/B.dll", "B, changed");
  };
  const std::string old_a = DigestOfFile(ep + "/Bin/A.dll").sha256;
  std::string lines;
  EXPECT_EQ(RunWithLog(&lines), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(ep + "/Bin/B.dll"), "new B");
  Sha256 changed_b;
  changed_b.Add("B, changed", 10);
  const std::string old_b = changed_b.Finish();
  EXPECT_THAT(lines, HasSubstr("replaced " + ep + "/Bin/A.dll old " + old_a + " new " +
                               config.package_files["A.dll"].sha256));
  EXPECT_THAT(lines, HasSubstr("replaced " + ep + "/Bin/B.dll old " + old_b + " new " +
                               config.package_files["B.dll"].sha256));
}

// Without a manifest nothing is written ahead: the log's digest of each
// replaced file is the one its backup by copy took, or read beside the
// install where the backup is a link.
TEST_F(UpdateRunTest, TheLogHasTheReplacedFilesDigestWhateverTheBackup) {
  for (bool by_link : {true, false}) {
    SCOPED_TRACE(by_link ? "backup by link" : "backup by copy");
    config.entries.clear();
    WriteFile(ep + "/Bin/A.dll", by_link ? "old A, linked" : "old A, copied");
    WriteFile(package + "/A.dll", "new A");
    AddEntry("Reports", "Bin/", "A.dll");
    const std::string old_a = DigestOfFile(ep + "/Bin/A.dll").sha256;
    files.disk().SetBackupsByLink(by_link);
    std::string lines;
    EXPECT_EQ(RunWithLog(&lines), kExitSuccess);
    EXPECT_THAT(lines, HasSubstr("replaced " + ep + "/Bin/A.dll old " + old_a + " new " +
                                 DigestOfFile(package + "/A.dll").sha256));
  }
}

// A failure while a file is written ahead is offered Retry or Cancel like
// any copy; Cancel leaves the installation as it was, with nothing to roll
// back, and nothing written ahead is left behind.
TEST_F(UpdateRunTest, CancelWhileWritingAheadLeavesEverythingAsItWas) {
  WriteFile(ep + "/Bin/A.dll", "old A", 0444);
  AddListedUpdates();
  files.Fail("stage", "/Bin/B.dll", ENOSPC, 2);
  front_end.answers = {Button::kRetry, Button::kCancel};
  const std::vector<runtest::FileState> before = Snapshot(ep);
  EXPECT_EQ(Run(), kExitRolledBack);
  ASSERT_EQ(FailureTexts().size(), 2u);
  EXPECT_THAT(FailureTexts()[1], HasSubstr(" 28 No space left on device"));
  EXPECT_TRUE(files.log.empty()) << files.log.front();
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_THAT(runtest::NamesIn(ep + "/Bin"), ElementsAre("A.dll"));
}

// What the run hands on for its record: the SHA-256 of each file as it was
// written, and of the replaced file where its backup was a copy (a backup
// by link reads nothing, and has none).
TEST_F(UpdateRunTest, EachCopyIsHashedAsItIsWritten) {
  struct Case {
    bool by_link;
  };
  for (const Case& c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.by_link ? "backup by link" : "backup by copy");
    config.entries.clear();
    WriteFile(ep + "/Bin/A.dll", "old A");
    WriteFile(package + "/A.dll", "new A");
    WriteFile(package + "/New.dll", "new dll");
    AddEntry("Reports", "Bin/", "A.dll");
    AddEntry("Reports", "Bin/", "New.dll");
    const std::string old_digest = DigestOfFile(ep + "/Bin/A.dll").sha256;
    files.disk().SetBackupsByLink(c.by_link);
    UpdateRun run(config, front_end, files);
    EXPECT_EQ(run.Run(), kExitSuccess);
    ASSERT_EQ(run.Targets().size(), 2u);
    const TargetRecord& replaced = run.Targets()[0];
    ASSERT_TRUE(replaced.made);
    EXPECT_EQ(replaced.made->linked, c.by_link);
    EXPECT_EQ(replaced.made->sha256, c.by_link ? "" : old_digest);
    EXPECT_EQ(replaced.installed_sha256, DigestOfFile(package + "/A.dll").sha256);
    EXPECT_FALSE(run.Targets()[1].made);
    EXPECT_EQ(run.Targets()[1].installed_sha256, DigestOfFile(package + "/New.dll").sha256);
    std::filesystem::remove(ep + "/Bin/New.dll");
  }
}

// The backup is the original under a second name until the new file takes
// the first; Cancel renames the original back: the very file, not a copy.
TEST_F(UpdateRunTest, ABackupByLinkIsTheOriginalItselfAndCancelRenamesItBack) {
  WriteFile(ep + "/Bin/A.dll", "old A", 0640);
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "Missing.dll");
  const struct stat original = StatOf(ep + "/Bin/A.dll");
  const std::vector<runtest::FileState> before = Snapshot(ep);
  struct stat backup_at_the_box{};
  struct stat target_at_the_box{};
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title != "setup") return;
    backup_at_the_box = StatOf(ep + "/Bin/OLDA.dll");
    target_at_the_box = StatOf(ep + "/Bin/A.dll");
  };
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(backup_at_the_box.st_ino, original.st_ino);
  EXPECT_EQ(backup_at_the_box.st_nlink, 1u);
  EXPECT_NE(target_at_the_box.st_ino, original.st_ino);
  EXPECT_EQ(StatOf(ep + "/Bin/A.dll").st_ino, original.st_ino);
  EXPECT_EQ(StatOf(ep + "/Bin/A.dll").st_nlink, 1u);
  EXPECT_EQ(Snapshot(ep), before);
}

// With no room left while the failure box waits, Cancel still puts every
// file back: a backup by link goes back by a rename, which writes no data,
// and the created file goes.
TEST_F(UpdateRunTest, ARollbackOnAFullDiskPutsEveryFileBack) {
  WriteFile(ep + "/Bin/A.dll", "old A");
  WriteFile(ep + "/Bin/B.dll", "old B", 0444);
  WriteFile(ep + "/Help/Guide.hlp", "old guide", 0600);
  WriteFile(package + "/A.dll", "new A");
  WriteFile(package + "/B.dll", "new B");
  WriteFile(package + "/Guide.hlp", "new guide");
  WriteFile(package + "/New.dll", "new");
  AddEntry("Reports", "Bin/", "A.dll");
  AddEntry("Reports", "Bin/", "B.dll");
  AddEntry("Reports", "Bin/", "New.dll");
  AddEntry("Help", "Help/", "Guide.hlp");
  AddEntry("Help", "Help/", "Missing.hlp");
  const std::vector<runtest::FileState> before = Snapshot(ep);
  front_end.on_message = [&](const MessageBox& box) {
    if (box.title == "setup") files.disk_full = true;
  };
  EXPECT_EQ(Run(), kExitRolledBack);
  EXPECT_EQ(Snapshot(ep), before);
  EXPECT_EQ(front_end.messages.back().text,
            "The update was cancelled.\r\n\r\nEvery file was put back as it was.");
}

// After a complete run, what the scan made writable is read-only again,
// except the files the update replaced, which keep the mode they were
// installed with.
TEST_F(UpdateRunTest, ASuccessfulRunPutsBackTheReadOnlyModesOfTheFilesItKept) {
  WriteFile(ep + "/Bin/A.dll", "old A", 0444);
  WriteFile(ep + "/Bin/Keep.dll", "kept", 0400);
  WriteFile(ep + "/Help/Guide.hlp", "guide", 0550);
  WriteFile(ep + "/Help/rw.txt", "rw", 0640);
  WriteFile(package + "/A.dll", "new A");
  AddEntry("Reports", "Bin/", "A.dll");
  EXPECT_EQ(Run(), kExitSuccess);
  EXPECT_EQ(ReadFile(ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ModeOf(ep + "/Bin/A.dll"), 0644u);
  EXPECT_EQ(ModeOf(ep + "/Bin/Keep.dll"), 0400u);
  EXPECT_EQ(ModeOf(ep + "/Help/Guide.hlp"), 0550u);
  EXPECT_EQ(ModeOf(ep + "/Help/rw.txt"), 0640u);
  EXPECT_FALSE(FileExists(Journal()));
}

}  // namespace
}  // namespace setup
