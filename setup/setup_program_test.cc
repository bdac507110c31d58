// The installer as its users meet it: the built program copied into a
// package folder with its update list, run with the answers on a pipe.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "config/state_folder.h"
#include "testing/test_run_files.h"
#include "update/journal.h"

namespace setup {
namespace {

using common::test::EnvironmentChanges;
using common::test::ProcessResult;
using common::test::TempDir;
using common::test::WriteFile;
using ::testing::HasSubstr;

const std::string kWelcome =
    "== The Tarnwick Management System Update ==\n"
    "(i) Welcome to the Tarnwick Management System Update Service.\n"
    "\n"
    "Please ensure you have administrative priviledge on your server\n"
    "before continuing with this installation.\n"
    "[O]K / [C]ancel: \n";

// The installer on a pipe, without a desktop whatever the tests run on.
ProcessResult RunInstaller(const std::string& installer, const std::string& answers,
                           const EnvironmentChanges& environment,
                           const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {installer};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return common::test::RunProcess(argv, answers, "", common::test::WithoutDesktop(environment));
}

// The stderr line of a configuration error: its lines joined by blanks.
std::string ErrorLine(std::string error_text) {
  for (char& c : error_text)
    if (c == '\n') c = ' ';
  return "setup: The update procedure cannot continue. " + error_text + "\n";
}

std::string ErrorBox(const std::string& error_text) {
  return "== The Tarnwick Management System Update ==\n"
         "(X) The update procedure cannot continue.\n"
         "\n" +
         error_text + "\n[O]K: \n";
}

// A package folder (pkg/ with the installer and its setup.ini) and an
// installation (inst/ with corvale.ini and a few installed files).
class SetupProgramTest : public testing::Test {
 protected:
  SetupProgramTest() {
    std::filesystem::create_directories(dir_ / "pkg");
    std::filesystem::copy_file(SETUP_TEST_BIN, Installer());
    WriteFile(dir_ / "pkg/Rep.dll", "new report library");
    WriteFile(dir_ / "pkg/setup.ini", "[Reports]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\n");
    WriteFile(dir_ / "inst/corvale.ini", "[CORVALE]\r\nEP=" + Ep() + "\r\n");
    WriteFile(dir_ / "inst/Reports/Rep.dll", "old report library");
    WriteFile(dir_ / "inst/Bin/Payroll.exe", "payroll");
    environment_["KXWINIPATH"] = dir_ / "inst";
    environment_["SETUP_TEST_STATE_FOLDER"] = State();
  }

  std::string Installer() const { return dir_ / "pkg/setup"; }
  std::string Ep() const { return dir_ / "inst"; }
  std::string List() const { return dir_ / "pkg/setup.ini"; }
  // Where the installer keeps its journal and lock: outside the folders
  // the tests check are left as they were.
  std::string State() const { return state_ / "setup"; }
  std::string Journal() const { return runtest::JournalPath(State(), Ep()); }
  // Holds the installation's lock as another run would.
  int HoldTheLock() {
    struct stat st;
    EXPECT_EQ(::stat(Ep().c_str(), &st), 0);
    std::filesystem::create_directories(State());
    int fd =
        ::open((State() + "/" + LockNameFor(st.st_dev, st.st_ino)).c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
  }

  // Runs the installer with `answers`, and checks that it left every file
  // of the test as it found it.
  ProcessResult Run(const std::string& answers = "\n\n", const std::string& err = "") {
    auto before = common::test::SnapshotTree(dir_.path());
    ProcessResult result = RunInstaller(Installer(), answers, environment_);
    EXPECT_EQ(common::test::SnapshotTree(dir_.path()), before) << "files were touched";
    EXPECT_EQ(result.err, err);
    return result;
  }

  // A configuration error: the welcome box, then the error box, exit 2;
  // and the box's text on one line of stderr.
  void ExpectConfigurationError(const std::string& error_text) {
    ProcessResult result = Run("\n\n", ErrorLine(error_text));
    EXPECT_EQ(result.out, kWelcome + ErrorBox(error_text));
    EXPECT_EQ(result.status, 2);
  }

  TempDir dir_;
  TempDir state_;
  EnvironmentChanges environment_;
};

TEST_F(SetupProgramTest, CancelAtTheWelcomeBoxEndsAtOnce) {
  for (std::string answer : {"c\n", "Cancel\n", ""}) {
    ProcessResult result = Run(answer);
    EXPECT_EQ(result.out, kWelcome);
    EXPECT_EQ(result.status, 1);
  }
  // Cancel ends before the configuration is even looked at.
  environment_["KXWINIPATH"] = std::nullopt;
  EXPECT_EQ(Run("c\n").out, kWelcome);
}

TEST_F(SetupProgramTest, ACompleteConfigurationIsHandedOnAfterTheWelcomeBox) {
  ProcessResult result = RunInstaller(Installer(), "ok\n", environment_);
  EXPECT_EQ(result.out.substr(0, kWelcome.size()), kWelcome);
  EXPECT_EQ(result.out.find("cannot continue"), std::string::npos);
}

TEST_F(SetupProgramTest, KxwinipathUndefinedOrEmpty) {
  environment_["KXWINIPATH"] = std::nullopt;
  ExpectConfigurationError("KXWINIPATH environment variable not found.");
  environment_["KXWINIPATH"] = "";
  ExpectConfigurationError("KXWINIPATH environment variable not found.");
}

TEST_F(SetupProgramTest, CorvaleIniNotFound) {
  environment_["KXWINIPATH"] = dir_ / "pkg";
  ExpectConfigurationError(dir_ / "pkg/corvale.ini not found.");
  // Given with a trailing separator and backslashes, the same path.
  std::string windows_style = dir_ / "pkg\\";
  environment_["KXWINIPATH"] = windows_style;
  ExpectConfigurationError(dir_ / "pkg/corvale.ini not found.");
  // A folder of that name is no file; file names are case-sensitive.
  std::filesystem::create_directories(dir_ / "pkg/corvale.ini");
  WriteFile(dir_ / "other/CORVALE.INI", "[CORVALE]\nEP=" + Ep() + "\n");
  ExpectConfigurationError(dir_ / "pkg/corvale.ini not found.");
  environment_["KXWINIPATH"] = dir_ / "other";
  ExpectConfigurationError(dir_ / "other/corvale.ini not found.");
}

TEST_F(SetupProgramTest, EpKeyMissingOrEmpty) {
  std::string corvale = dir_ / "inst/corvale.ini";
  for (std::string text : {"[CORVALE]\nEP=\n", "[CORVALE]\nEPX=/srv\n", "[OTHER]\nEP=/srv\n",
                           "EP=/srv\n[CORVALE]\n", ""}) {
    WriteFile(corvale, text);
    ExpectConfigurationError("EP key value not found in " + corvale);
  }
}

TEST_F(SetupProgramTest, UpdateListMissingOrWithoutSections) {
  std::filesystem::remove(List());
  ExpectConfigurationError("Invalid or non-existant initialisation file: " + List());
  WriteFile(List(), "; nothing here\nFOLDER=Reports\n");
  ExpectConfigurationError("Invalid or non-existant initialisation file: " + List());
}

TEST_F(SetupProgramTest, TheUpdateListIsNamedAfterTheInstaller) {
  std::filesystem::rename(Installer(), dir_ / "pkg/update.run");
  ProcessResult result = RunInstaller(dir_ / "pkg/update.run", "\n\n", environment_);
  EXPECT_EQ(result.out, kWelcome + ErrorBox("Invalid or non-existant initialisation file: " +
                                            (dir_ / "pkg/update.ini")));
}

TEST_F(SetupProgramTest, ASectionWithoutFolder) {
  WriteFile(List(),
            "[Reports]\nFOLDER=Reports\nFILE01=Rep.dll\n[Controls]\n"
            "FILE01=Grid.ocx\nFOLDER=\n");
  ExpectConfigurationError("Key value FOLDER in section Controls not found in " + List());
}

TEST_F(SetupProgramTest, FileValuesThatAreNotFileNames) {
  WriteFile(List(), "[Reports]\nFOLDER=Reports\nFILE01=..\\corvale.ini\n");
  ExpectConfigurationError("Key value FILE01 in section Reports is not a file name in " + List());
  WriteFile(List(), "[Reports]\nFOLDER=Reports\nFILE01=Rep.dll\nFILE02=..\n");
  ExpectConfigurationError("Key value FILE02 in section Reports is not a file name in " + List());
}

TEST_F(SetupProgramTest, ValuesSectionsAndFilesBeyondTheLimits) {
  WriteFile(List(), "[Reports]\nFOLDER=Reports\nFILE01=" + std::string(127, 'r') + "\n");
  ExpectConfigurationError("Key value FILE01 in section Reports is too long in " + List());

  std::string sections;
  for (int i = 0; i < 102; ++i) sections += "[System" + std::to_string(i) + "]\nFOLDER=Reports\n";
  WriteFile(List(), sections);
  ExpectConfigurationError("Too many sections in " + List());

  std::string long_names;
  for (int i = 0; i < 20; ++i)
    long_names += "[" + std::to_string(i) + std::string(100, 's') + "]\nFOLDER=Reports\n";
  WriteFile(List(), long_names);
  ExpectConfigurationError("Too many sections in " + List());

  std::string files = "[Reports]\nFOLDER=Reports\n";
  for (int i = 1; i <= 102; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "FILE%02d=Rep%d.dll\n", i, i);
    files += line;
  }
  WriteFile(List(), files);
  ExpectConfigurationError("Too many files to install in " + List());
}

TEST_F(SetupProgramTest, PercentFoldersWithoutCloseOrVariable) {
  environment_["TARNWICK_UNDEFINED"] = std::nullopt;
  WriteFile(List(), "[Controls]\nFOLDER=%SystemRoot\\System32\nFILE01=a\n");
  ExpectConfigurationError("Key value FOLDER in section Controls has no closing % in " + List());
  WriteFile(List(), "[Controls]\nFOLDER=%TARNWICK_UNDEFINED%\\x\nFILE01=a\n");
  ExpectConfigurationError(
      "Key value FOLDER in section Controls names the undefined environment "
      "variable TARNWICK_UNDEFINED in " +
      List());
}

// Lists that would take the update outside the installation, delete an
// installed file after success, or not fit in memory: refused before
// anything is touched.
TEST_F(SetupProgramTest, ListsThatWouldDoHarmAreRefused) {
  struct Case {
    std::string list;
    std::string error;
  };
  const Case kCases[] = {
      {"[Reports]\r\nFOLDER=..\\outside\r\nFILE01=Rep.dll\r\n",
       "Key value FOLDER in section Reports leaves the installation folder in " + List()},
      {"[Top]\r\nFOLDER=.\r\nFILE01=.setup-journal\r\n",
       "Key value FILE01 in section Top names the journal of setup in " + List()},
      {"[Top]\r\nFOLDER=Bin\\..\\.setup-journal\\\r\nFILE01=Rep.dll\r\n",
       "Key value FOLDER in section Top names the journal of setup in " + List()},
      {"[Reports]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\nFILE02=OLDRep.dll\r\n",
       "Key value FILE02 in section Reports is the backup name of another file in " + List()},
      {"[Reports]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\n" + std::string(1 << 20, ';'),
       "The update list " + List() + " is too large"},
  };
  for (const Case& c : kCases) {
    WriteFile(List(), c.list);
    ExpectConfigurationError(c.error);
  }
}

TEST_F(SetupProgramTest, ABackupLeftByAnInterruptedUpdate) {
  WriteFile(dir_ / "inst/Reports/OLDRep.dll", "the only original");
  ExpectConfigurationError("A backup from an earlier update is in the way: " + Ep() +
                           "/Reports/OLDRep.dll");
}

// Several backups: each is named, so that they can all be looked at before
// the next try.
TEST_F(SetupProgramTest, BackupsLeftByAnInterruptedUpdateAreAllNamed) {
  WriteFile(List(),
            "[Reports]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\nFILE02=Rep.hlp\r\n"
            "[Again]\r\nFOLDER=Reports\r\nFILE01=Rep.dll\r\n");
  WriteFile(dir_ / "inst/Reports/OLDRep.dll", "the only original");
  WriteFile(dir_ / "inst/Reports/OLDRep.hlp", "the only original");
  ExpectConfigurationError("Backups from an earlier update are in the way:\n" + Ep() +
                           "/Reports/OLDRep.dll\n" + Ep() + "/Reports/OLDRep.hlp");
}

// A journal another account could have written says nothing setup acts on;
// and it is looked at before the update list is.
TEST_F(SetupProgramTest, AJournalAnotherAccountCouldHaveWrittenIsAConfigurationError) {
  WriteFile(List(), "no sections");
  WriteFile(Journal(), "setup-journal 1\n", 0666);
  ExpectConfigurationError("The journal " + Journal() + " cannot be trusted: its mode is not 0600");
  std::filesystem::remove(Journal());
  std::filesystem::create_symlink("/etc/passwd", Journal());
  ExpectConfigurationError("The journal " + Journal() +
                           " cannot be trusted: it is a symbolic link");
}

// The journal the earlier version kept in the installation is the
// account's to forge: it stops the run with advice and is never obeyed.
TEST_F(SetupProgramTest, AJournalInTheInstallationIsNeverObeyed) {
  std::string journal = Ep() + "/.setup-journal";
  WriteFile(journal,
            "setup-journal 1\n" + journal_records::Phase(JournalPhase::kCopying) +
                journal_records::Writable({"../outside", 0444, {"victim"}}),
            0644);
  WriteFile(dir_ / "outside/victim", "root's", 0644);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--recover"}}) {
    ProcessResult result = RunInstaller(Installer(), "\n\n", environment_, arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.out, HasSubstr(journal + " was left by an earlier version of setup"));
    EXPECT_EQ(runtest::ModeOf(dir_ / "outside/victim"), 0644u);
  }
}

// In the bundled layout corvale.ini lies in EP: the account that owns EP
// could point root at any folder. Refused before anything is touched.
TEST_F(SetupProgramTest, ACorvaleIniTheServiceAccountCouldWriteIsRefused) {
  std::string ini = Ep() + "/corvale.ini";
  ASSERT_EQ(::chown(ini.c_str(), 1234, 1234), 0);
  ExpectConfigurationError(ini + " cannot be trusted: it belongs to another account than root");
  ASSERT_EQ(::chown(ini.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(Ep().c_str(), 1234, 1234), 0);
  ExpectConfigurationError(ini + " cannot be trusted: other accounts may change the folder " +
                           Ep() + " on the way to it");
}

// Anyone who can read the installation can flock its folder; that no
// longer stops an update.
TEST_F(SetupProgramTest, AReaderHoldingTheInstallationFolderDoesNotStopTheUpdate) {
  int fd = open(Ep().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ProcessResult result = RunInstaller(Installer(), "\n\n\n", environment_);
  EXPECT_EQ(result.out.find("is running"), std::string::npos) << result.out;
  EXPECT_EQ(result.status, 0) << result.out;
  close(fd);
}

// Today's `setup --help` and Enter would have installed the update: the
// options touch nothing, and any other argument is refused.
TEST_F(SetupProgramTest, OptionsTouchNothingAndUnknownOnesAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out_begins;
    std::string err_begins;
  };
  const std::string usage = "usage: setup [--yes] [--recover | --dry-run | --help | --version]\n";
  const Case kCases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "setup ", ""},
      {{"--bogus"}, 2, "", "setup: unknown option --bogus\n" + usage},
      {{"--help", "--version"},
       2,
       "",
       "setup: --version cannot go with another of --recover, --dry-run, --help, --version\n" +
           usage},
      {{"Rep.dll"}, 2, "", "setup: unexpected argument Rep.dll\n" + usage},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments[0]);
    auto before = common::test::SnapshotTree(dir_.path());
    ProcessResult result = RunInstaller(Installer(), "ok\nok\n", environment_, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out.starts_with(c.out_begins)) << result.out;
    EXPECT_EQ(result.out.empty(), c.out_begins.empty()) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.err_begins)) << result.err;
    EXPECT_EQ(result.err.empty(), c.err_begins.empty()) << result.err;
    EXPECT_EQ(common::test::SnapshotTree(dir_.path()), before);
  }
}

TEST_F(SetupProgramTest, AnotherProcessHoldsTheInstallation) {
  int fd = HoldTheLock();
  ExpectConfigurationError("Another update of " + Ep() + " is running." +
                           runtest::HeldBy(::getpid()));
  close(fd);
  ProcessResult result = RunInstaller(Installer(), "\n", environment_);
  EXPECT_EQ(result.out.find("is running"), std::string::npos);
}

// While another run holds the installation, its journal and the update
// list are that run's business: neither is looked at, by an update or by a
// recovery.
TEST_F(SetupProgramTest, WhileTheLockIsHeldNothingElseIsLookedAt) {
  std::filesystem::remove(List());
  WriteFile(Ep() + "/.setup-journal", "setup-journal 1\n", 0666);
  WriteFile(Journal(), "setup-journal 1\n", 0666);
  int fd = HoldTheLock();
  std::string held = "Another update of " + Ep() + " is running." + runtest::HeldBy(::getpid());
  ExpectConfigurationError(held);
  auto before = common::test::SnapshotTree(dir_.path());
  ProcessResult recover = RunInstaller(Installer(), "\n", environment_, {"--recover"});
  EXPECT_EQ(recover.out, ErrorBox(held));
  EXPECT_EQ(recover.status, 2);
  EXPECT_EQ(common::test::SnapshotTree(dir_.path()), before);
  close(fd);
}

// A recovery needs the installation, not an update list: a package whose
// list is gone can still put an installation right.
TEST_F(SetupProgramTest, RecoverNeedsTheInstallationButNoUpdateList) {
  struct Case {
    const char* what;
    std::optional<std::string> kxwinipath;
    std::string out;
    int status;
  };
  const Case kCases[] = {
      {"no list", Ep(), "Nothing to recover.\n", 0},
      {"no KXWINIPATH", std::nullopt, ErrorBox("KXWINIPATH environment variable not found."), 2},
      {"no corvale.ini", dir_ / "pkg", ErrorBox(dir_ / "pkg/corvale.ini" + " not found."), 2},
  };
  std::filesystem::remove(List());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    environment_["KXWINIPATH"] = c.kxwinipath;
    auto before = common::test::SnapshotTree(dir_.path());
    ProcessResult result = RunInstaller(Installer(), "\n", environment_, {"--recover"});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(common::test::SnapshotTree(dir_.path()), before);
  }
}

TEST_F(SetupProgramTest, EndOfInputAtTheErrorBoxStillEndsWithTheError) {
  environment_["KXWINIPATH"] = std::nullopt;
  ProcessResult result = Run("\n", ErrorLine("KXWINIPATH environment variable not found."));
  EXPECT_EQ(result.out, kWelcome + ErrorBox("KXWINIPATH environment variable not found."));
  EXPECT_EQ(result.status, 2);
}

TEST(BundledExampleTest, TheExampleUpdateIsAValidConfiguration) {
  TempDir dir;
  std::filesystem::path examples = std::filesystem::path(SETUP_SOURCE_DIR) / "examples";
  std::filesystem::copy(examples / "update-package", dir.path() / "pkg",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy(examples / "installation", dir.path() / "inst",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(SETUP_TEST_BIN, dir.path() / "pkg/setup");
  WriteFile(dir.path() / "inst/corvale.ini", "[CORVALE]\r\nEP=" + (dir / "inst") + "\r\n");
  ProcessResult result = RunInstaller(dir / "pkg/setup", "ok\n", {{"KXWINIPATH", dir / "inst"}});
  EXPECT_EQ(result.out.substr(0, kWelcome.size()), kWelcome);
  EXPECT_EQ(result.out.find("cannot continue"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace setup
