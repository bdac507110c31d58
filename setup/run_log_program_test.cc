// The record of every run, as the administrator finds it after running the
// built installer: what each run replaced and created with the digests of
// the old and the new file, how it ended, and what a recovery put back; and
// a log that someone else could have prepared is refused untouched.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/manifest.h"
#include "testing/test_run_files.h"
#include "testing/test_update_package.h"

namespace setup::runtest {
namespace {

using common::test::ReadFile;
using common::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The log's lines without their time and process, which every line must
// have.
std::vector<std::string> Facts(const std::string& log) {
  static const std::regex kLine(
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4} setup\\[[0-9]+\\]: "
      "(.*)");
  std::vector<std::string> facts;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, kLine)) << line;
    facts.push_back(match[1]);
  }
  return facts;
}

// The digest of `content`, from a file of the test's own.
std::string Sha256(const common::test::TempDir& temp, const std::string& content) {
  WriteFile(temp / "digest-me", content);
  return DigestOfFile(temp / "digest-me").sha256;
}

std::string Start() { return "start setup "; }

TEST(RunLogProgramTest, ARunsEntryNamesEachFileWithTheDigestsOfTheOldAndTheNew) {
  for (bool with_manifest : {true, false}) {
    SCOPED_TRACE(with_manifest ? "with a manifest" : "without a manifest");
    UpdatePackage package;
    package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=App.exe\r\nFILE02=New.dll\r\n");
    WriteFile(package.ep + "/Bin/App.exe", "old app");
    package.WriteUpdate("App.exe", "new app");
    package.WriteUpdate("New.dll", "new dll");
    if (with_manifest) package.WriteManifest({"App.exe", "New.dll"});
    SetupResult result = RunSetup(package, "ok\nok\n");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(
        Facts(package.log),
        ElementsAre(HasSubstr(Start()), "installation " + package.ep,
                    with_manifest ? "package test-update 1.0"
                                  : "package without a manifest: its files are installed unchecked",
                    "replaced " + package.ep + "/Bin/App.exe old " +
                        Sha256(package.temp, "old app") + " new " + Sha256(package.temp, "new app"),
                    "created " + package.ep + "/Bin/New.dll new " + Sha256(package.temp, "new dll"),
                    "end exit 0 success"));
    EXPECT_EQ(ModeOf(package.log), 0600u);
  }
}

TEST(RunLogProgramTest, EveryRunIsAppendedAndAFailingRunLogsWhyAndItsExitStatus) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=Gone.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  package.WriteGoneUpdate("Gone.dll");
  SetupResult cancelled = RunSetup(package, "ok\nc\nok\n");
  ASSERT_EQ(cancelled.status, 3) << cancelled.output;
  SetupResult at_welcome = RunSetup(package, "c\n");
  ASSERT_EQ(at_welcome.status, 1);
  std::vector<std::string> facts = Facts(package.log);
  ASSERT_EQ(facts.size(), 9u) << ReadFile(package.log);
  EXPECT_THAT(facts[3], HasSubstr("replaced " + package.ep + "/Bin/A.dll old "));
  EXPECT_EQ(facts[4], "Instalation Update failed: " + package.package +
                          "/Gone.dll: 2 No such file or directory [Cancel]");
  EXPECT_EQ(facts[5], "rolled back after Cancel");
  EXPECT_EQ(facts[6], "end exit 3 cancelled, rolled back");
  EXPECT_THAT(facts[7], HasSubstr(Start()));
  EXPECT_EQ(facts[8], "end exit 1 cancelled before any change");
}

// A stop signal at the failure box rolls the run back as Cancel does, and
// the run's last line says it was the signal.
TEST(RunLogProgramTest, AStopSignalAtABoxEndsWithALineThatSaysSo) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=Gone.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  package.WriteGoneUpdate("Gone.dll");
  RunningSetup running(package.Program(), package.environment);
  running.Answer("ok");
  ASSERT_TRUE(running.WaitForOutput("[R]etry / [C]ancel: "));
  running.Signal(SIGTERM);
  EXPECT_EQ(running.Finish(), 3);
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "old A");
  EXPECT_THAT(running.Errors(),
              HasSubstr("setup: stopped by a signal; the update was rolled back and every file "
                        "put back as it was.\n"));
  std::vector<std::string> facts = Facts(package.log);
  ASSERT_GE(facts.size(), 2u);
  EXPECT_EQ(facts[facts.size() - 2], "rolled back after a stop signal");
  EXPECT_EQ(facts.back(), "end exit 3 stopped by a signal, rolled back");
}

TEST(RunLogProgramTest, RecoverSaysWhatItPutBackAndLogsIt) {
  UpdatePackage package(Installer::kHalting);
  package.WriteList(
      "[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\nFILE02=New.dll\r\nFILE03=Gone.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  WriteFile(package.ep + "/Bin/ro.txt", "read-only", 0444);
  package.WriteUpdate("A.dll", "new A");
  package.WriteUpdate("New.dll", "new dll");
  package.WriteGoneUpdate("Gone.dll");
  {
    RunningSetup running(package.Program(), package.environment);
    running.Answer("ok");
    ASSERT_TRUE(running.WaitForOutput("[R]etry / [C]ancel: "));
    running.Signal(SIGKILL);
    EXPECT_EQ(running.Finish(), -SIGKILL);
  }
  SetupResult recovered = RunSetup(package, "ok\n", {}, {"--recover"});
  ASSERT_EQ(recovered.status, 0) << recovered.output;
  EXPECT_THAT(recovered.output,
              HasSubstr("Put back " + package.ep + "/Bin/A.dll\nRemoved " + package.ep +
                        "/Bin/New.dll\nRecovered: the interrupted update was undone: 1 file put "
                        "back as before, 1 new file removed, and the read-only mode of 1 file "
                        "put back.\n"));
  EXPECT_EQ(ReadFile(package.ep + "/Bin/A.dll"), "old A");
  EXPECT_EQ(ModeOf(package.ep + "/Bin/ro.txt"), 0444u);
  std::vector<std::string> facts = Facts(package.log);
  EXPECT_THAT(facts, ::testing::Contains("recovery put back " + package.ep + "/Bin/A.dll"));
  EXPECT_THAT(facts, ::testing::Contains("recovery removed " + package.ep + "/Bin/New.dll"));
  EXPECT_EQ(facts.back(), "end exit 0 recovered");

  SetupResult again = RunSetup(package, "", {}, {"--recover"});
  EXPECT_EQ(again.output, "Nothing to recover.\n");
}

// The log may be made ready by someone who wants root to write through it:
// a link, a second name of another file, a file others may change. Each is
// refused before the first change, and neither it nor what it leads to is
// written.
TEST(RunLogProgramTest, AHostileLogIsRefusedWithoutBeingWrittenAndNothingChanges) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& log, const std::string& elsewhere);
    const char* why;
  };
  const Case cases[] = {
      {"a link",
       [](const std::string& log, const std::string& elsewhere) {
         std::filesystem::create_symlink(elsewhere, log);
       },
       "it is a symbolic link"},
      {"a hard link",
       [](const std::string& log, const std::string& elsewhere) {
         std::filesystem::create_hard_link(elsewhere, log);
       },
       "it has other names (hard links)"},
      {"a file anyone may write",
       [](const std::string& log, const std::string&) { WriteFile(log, "", 0666); },
       "other accounts may open it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdatePackage package;
    package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
    WriteFile(package.ep + "/Bin/A.dll", "old A");
    package.WriteUpdate("A.dll", "new A");
    std::string elsewhere = package.temp / "passwd";
    WriteFile(elsewhere, "root:x:0:0\n", 0600);
    c.plant(package.log, elsewhere);
    auto before = common::test::SnapshotTree(package.temp.path());
    SetupResult result = RunSetup(package, "ok\nok\n");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_THAT(result.errors, HasSubstr("setup: The update procedure cannot continue. The log "
                                         "of runs " +
                                         package.log + " cannot be used: " + c.why));
    EXPECT_EQ(common::test::SnapshotTree(package.temp.path()), before);
  }
}

// Run by an account other than root, the shipped installer keeps its log
// beside its state folder in that account's state home.
TEST(RunLogProgramTest, TheShippedInstallerLogsInTheStateHomeOfAnotherAccount) {
  UpdatePackage package(Installer::kShippedProgram);
  package.WriteList("[Main]\r\nFOLDER=Bin\r\nFILE01=A.dll\r\n");
  WriteFile(package.ep + "/Bin/A.dll", "old A");
  package.WriteUpdate("A.dll", "new A");
  package.HandToServiceAccount();
  SetupResult result = RunSetup(package, "ok\nok\n");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(package.log, package.temp / "state-home/tarnwick-setup.log");
  EXPECT_THAT(Facts(package.log), ::testing::Contains("end exit 0 success"));
  EXPECT_EQ(OwnerOf(package.log), kServiceAccount);
}

}  // namespace
}  // namespace setup::runtest
