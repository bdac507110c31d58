// The built installer on this binary's private X server: it opens windows
// where a display answers, and a user's keys at those windows drive it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "testing/test_update_package.h"

extern char** environ;

namespace setup {
namespace {

// Presses `key` at every visible window of the installer, again and again,
// for as long as the object lives: a user who takes the default answer.
class KeyPresser {
 public:
  explicit KeyPresser(const std::string& key) {
    std::string script =
        "while :; do xdotool search --onlyvisible --name "
        "'^The Tarnwick Management System Update$' key --window %@ " +
        key + " 2>/dev/null; sleep 0.1; done";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, "sh", nullptr, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~KeyPresser() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class QtSetupProgramTest : public testing::Test {
 protected:
  QtSetupProgramTest() {
    std::filesystem::path examples = std::filesystem::path(SETUP_SOURCE_DIR) / "examples";
    std::filesystem::copy(examples / "update-package", dir_.path() / "pkg",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(examples / "installation", dir_.path() / "inst",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(SETUP_TEST_BIN, dir_ / "pkg/setup");
    std::filesystem::copy_file(SETUP_WINDOW_MODULE, dir_ / "pkg/setup-qt.so");
    common::test::WriteFile(dir_ / "inst/corvale.ini",
                            "[CORVALE]\r\nEP=" + (dir_ / "inst") + "\r\n");
    std::filesystem::create_directory(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
  }

  common::test::EnvironmentChanges Environment() {
    return {{"KXWINIPATH", dir_ / "inst"},
            {"DISPLAY", std::getenv("DISPLAY")},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"XDG_RUNTIME_DIR", dir_ / "runtime"}};
  }

  common::test::ProcessResult Run(const std::string& key) {
    KeyPresser user(key);
    return common::test::RunProcess({dir_ / "pkg/setup"}, "", "", Environment());
  }

  common::test::TempDir dir_;
};

TEST_F(QtSetupProgramTest, EscapeAtTheWelcomeWindowCancels) {
  auto before = common::test::SnapshotTree(dir_ / "inst");
  common::test::ProcessResult result = Run("Escape");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");  // nothing on the terminal: the boxes were windows
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(common::test::SnapshotTree(dir_ / "inst"), before);
}

TEST_F(QtSetupProgramTest, TheDefaultAnswersInstallTheBundledExample) {
  common::test::ProcessResult result = Run("Return");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  for (const char* installed : {"Reports/Rep.dll", "Reports/Rep.hlp", "Bin/Payroll.exe"}) {
    EXPECT_EQ(common::test::ReadFile(dir_ / ("inst/" + std::string(installed))),
              common::test::ReadFile(
                  dir_ / ("pkg/" + std::filesystem::path(installed).filename().string())));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "inst/Reports/OLDRep.dll"));
}

// Waits at most 30 s for a visible window called `title`.
bool WindowAppears(const std::string& title) {
  for (int tries = 0; tries < 300; ++tries) {
    common::test::ProcessResult found = common::test::RunProcess(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, "");
    if (found.status == 0) return true;
    usleep(100000);
  }
  return false;
}

// A stop signal while the failure box is open closes it as Cancel: the
// run rolls back and says why it ended.
TEST_F(QtSetupProgramTest, AStopSignalAtTheFailureWindowRollsBack) {
  auto before = common::test::SnapshotTree(dir_ / "inst");
  common::test::EnvironmentChanges environment = Environment();
  environment["SETUP_TEST_GONE"] = "Payroll.exe";
  KeyPresser user("Return");
  runtest::RunningSetup running(dir_ / "pkg/setup", environment);
  ASSERT_TRUE(WindowAppears("setup")) << running.Errors();
  running.Signal(SIGTERM);
  ASSERT_TRUE(running.WaitForEnd(30)) << "the failure window stayed open";
  EXPECT_EQ(running.Finish(), 3);
  EXPECT_EQ(common::test::SnapshotTree(dir_ / "inst"), before);
  EXPECT_THAT(running.Errors(), testing::HasSubstr("setup: stopped by a signal; the update was "
                                                   "rolled back and every file put back as it "
                                                   "was.\n"));
}

}  // namespace
}  // namespace setup
