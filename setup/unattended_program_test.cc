// Runs nobody watches: `--yes`, answers that never fit (`yes | setup`), and
// the line on stderr that says why a run stopped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

int Count(const std::string& text, const std::string& part) {
  int found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// One file replaced in the installation, then one that cannot be: a
// read-only file outside it, which the scan leaves alone.
class UnattendedProgramTest : public testing::Test {
 protected:
  UnattendedProgramTest() {
    package_.WriteList(
        "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n"
        "[Controls]\r\nFOLDER=%SETUP_TEST_SYSTEM%\r\nFILE01=Grid.ocx\r\n");
    WriteFile(package_.ep + "/Bin/A.dll", "old A");
    WriteFile(package_.temp / "system/Grid.ocx", "old grid", 0444);
    package_.WriteUpdate("A.dll", "new A");
    package_.WriteUpdate("Grid.ocx", "new grid");
    package_.environment["SETUP_TEST_SYSTEM"] = package_.temp / "system";
  }

  SetupResult Run(const std::string& answers, const std::vector<std::string>& arguments = {}) {
    return RunSetup(package_, answers, {}, arguments);
  }

  UpdatePackage package_;
};

// `yes | setup` and `yes ok | setup`: each box takes three answers it cannot
// use, then its end-of-input choice, and the run ends.
TEST_F(UnattendedProgramTest, AnswersThatNeverFitEndTheRun) {
  auto before = Snapshot(package_.ep);
  SetupResult yes = Run(Repeated("y\n", 3000));
  EXPECT_EQ(yes.status, 1);
  EXPECT_EQ(Count(yes.output, "[O]K / [C]ancel: "), 3);
  EXPECT_EQ(Snapshot(package_.ep), before);

  SetupResult yes_ok = Run(Repeated("ok\n", 3000));
  EXPECT_EQ(yes_ok.status, 3) << yes_ok.output;
  EXPECT_EQ(Count(yes_ok.output, "[R]etry / [C]ancel: "), 3);
  EXPECT_EQ(Snapshot(package_.ep), before);
  EXPECT_EQ(ReadFile(package_.temp / "system/Grid.ocx"), "old grid");
}

TEST_F(UnattendedProgramTest, YesGoesOnAtTheWelcomeAndCancelsAFailureWithoutReading) {
  auto before = Snapshot(package_.ep);
  SetupResult result = Run("retry\nretry\nretry\n", {"--yes"});
  EXPECT_EQ(result.status, 3) << result.output;
  EXPECT_THAT(result.output, HasSubstr("before continuing with this installation.\n"
                                    "[O]K / [C]ancel: OK\n"));
  EXPECT_THAT(result.output, HasSubstr("[R]etry / [C]ancel: Cancel\n"));
  EXPECT_EQ(Count(result.output, "[R]etry / [C]ancel: "), 1);
  EXPECT_EQ(Snapshot(package_.ep), before);
  // The failure on stderr names the very file that could not be written.
  EXPECT_THAT(result.errors, HasSubstr("setup: Instalation Update failed: " +
                                    package_.temp / "system/Grid.ocx: 13 Permission denied\n"));
}

TEST_F(UnattendedProgramTest, YesInstallsWhatCanBeInstalled) {
  std::filesystem::remove(package_.temp / "system/Grid.ocx");
  SetupResult result = Run("", {"--yes"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadFile(package_.ep + "/Bin/A.dll"), "new A");
  EXPECT_EQ(ReadFile(package_.temp / "system/Grid.ocx"), "new grid");
}

TEST_F(UnattendedProgramTest, TerminateAtTheFailureBoxCountsAsCancel) {
  auto before = Snapshot(package_.ep);
  RunningSetup running(package_.Program(), package_.environment);
  running.Answer("ok");
  ASSERT_TRUE(running.WaitForOutput("[R]etry / [C]ancel: "));
  running.Signal(SIGTERM);
  EXPECT_EQ(running.Finish(), 3);
  EXPECT_EQ(Snapshot(package_.ep), before);
}

TEST_F(UnattendedProgramTest, AWrongOptionIsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {{"--yse"}, "setup: unknown option --yse\n"},
      {{"now"}, "setup: unexpected argument now\n"},
      {{"--recover", "--dry-run"},
       "setup: --dry-run cannot go with another of --recover, --dry-run, --help, --version\n"},
  };
  for (const Case& c : cases) {
    SetupResult result = Run("", c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.errors.starts_with(c.line + "usage: setup ")) << result.errors;
    EXPECT_EQ(result.output, "");
  }
}

// Without /proc the installer cannot tell which folder is its package: it
// says so and stops, rather than take an update list from the current
// folder. Run as root in a mount namespace of its own, /proc hidden.
TEST_F(UnattendedProgramTest, WithoutProcTheRunStopsWithAClearMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  auto before = Snapshot(package_.ep);
  common::test::ProcessResult result = common::test::RunProcess(
      {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
       "mount -t tmpfs none /proc || exit 99; exec \"$0\" --yes", package_.Program()},
      "", package_.package, package_.environment);
  if (result.status == 99) GTEST_SKIP() << "no mount namespace here: " << result.err;
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "setup: the folder of the update package cannot be found: /proc/self/exe: No such file "
            "or directory (is /proc mounted?)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Snapshot(package_.ep), before);
}

// What `setup --yes` writes on a terminal whose TERM is `term`.
std::string OnATerminal(const UpdatePackage& package, const std::string& term, int* status) {
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return "no terminal";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, ::ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, terminal);
  common::test::EnvironmentChanges environment = package.environment;
  environment["TERM"] = term;
  pid_t pid = common::test::SpawnProcess({package.Program(), "--yes"}, environment, actions);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  ::waitpid(pid, status, 0);
  return shown;
}

// A terminal that cannot move the cursor gets the progress a line at a
// time, as a file does, and never an escape sequence.
TEST_F(UnattendedProgramTest, ADumbTerminalGetsNoCursorMovement) {
  std::filesystem::remove(package_.temp / "system/Grid.ocx");
  struct Case {
    std::string term;
    bool escapes;
  };
  for (const Case& c : {Case{"dumb", false}, Case{"", false}, Case{"xterm", true}}) {
    SCOPED_TRACE("TERM=" + c.term);
    WriteFile(package_.ep + "/Bin/A.dll", "old A");
    int status = 0;
    std::string shown = OnATerminal(package_, c.term, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_THAT(shown, HasSubstr("Your update has completed successfully."));
    EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.escapes) << shown;
    if (!c.escapes) EXPECT_THAT(shown, HasSubstr("System: Main | From File: A.dll | To Folder: "));
  }
}

}  // namespace
}  // namespace setup::runtest
