/*
 * Checks the run log through a fake file that keeps each append, with a clock whose seconds digit
 * counts up by one per line. Also checks the disk log on a temporary folder: that it is made
 * private, appended to, and that every kind of unsuitable file at its name is refused and left
 * untouched.
 */
#include "update/run_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/configuration.h"
#include "testing/test_run_files.h"
#include "update/file_system.h"

namespace setup {
namespace {

using common::test::ReadFile;
using common::test::TempDir;
using common::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps every append as it came, and fails while told to.
class AppendsKept : public RunLogFile {
 public:
  explicit AppendsKept(std::vector<std::string>* appends, const bool* fail)
      : appends_(appends), fail_(fail) {}
  void Append(const std::string& lines) override {
    // The path and ENOSPC become the warning text the failure test expects word for word.
    if (*fail_) throw FileError::FromErrno(ENOSPC, "/var/log/tarnwick-setup.log");
    appends_->push_back(lines);
  }

 private:
  std::vector<std::string>* appends_;
  const bool* fail_;
};

class RunLogTest : public ::testing::Test {
 protected:
  RunLog MakeLog() {
    return RunLog(std::make_unique<AppendsKept>(&appends, &fail), 4711,
                  [this] { return "2026-12-08 04:03:0" + std::to_string(tick++) + " +0000"; });
  }
  std::vector<std::string> appends;
  bool fail = false;
  int tick = 0;
};

TEST_F(RunLogTest, EachFactIsALineWithItsTimeAndTheRunsProcessWrittenInOnePiece) {
  RunLog log = MakeLog();
  std::ostringstream err;
  log.Note("start setup 1.0");
  log.NoteInstalled("/ep/Bin/App.exe", true, std::string(64, 'a'), std::string(64, 'b'));
  EXPECT_TRUE(appends.empty()) << "nothing is written before the run says so";
  log.Write(err);
  // Digests given as nullopt are written as "unknown".
  log.NoteInstalled("/ep/Bin/New.dll", false, std::nullopt, std::nullopt);
  log.NoteInstalled("/ep/Bin/Gone.dll", true, std::nullopt, std::string(64, 'c'));
  log.Write(err);
  // Write returns before Append when nothing is pending, so exactly two pieces are kept.
  log.Write(err);  // nothing new: nothing written
  EXPECT_THAT(appends,
              ElementsAre("2026-12-08 04:03:00 +0000 setup[4711]: start setup 1.0\n"
                          "2026-12-08 04:03:01 +0000 setup[4711]: replaced /ep/Bin/App.exe old " +
                              std::string(64, 'a') + " new " + std::string(64, 'b') + "\n",
                          "2026-12-08 04:03:02 +0000 setup[4711]: created /ep/Bin/New.dll new "
                          "unknown\n"
                          "2026-12-08 04:03:03 +0000 setup[4711]: replaced /ep/Bin/Gone.dll old "
                          "unknown new " +
                              std::string(64, 'c') + "\n"));
  EXPECT_EQ(err.str(), "");
}

// A file name is the installation's, which other accounts may have chosen:
// it must not end the line and forge a fact of its own.
TEST_F(RunLogTest, ANameCannotForgeALine) {
  RunLog log = MakeLog();
  std::ostringstream err;
  log.NoteInstalled("/ep/a\n2026-12-08 04:03:00 +0000 setup[1]: end exit 0\x1b[2J", false,
                    std::nullopt, std::nullopt);
  log.Write(err);
  ASSERT_EQ(appends.size(), 1u);
  // The single newline is the line's own end: the name's newline was written as the text \x0A.
  EXPECT_EQ(std::count(appends[0].begin(), appends[0].end(), '\n'), 1);
  EXPECT_THAT(appends[0], HasSubstr("/ep/a\\x0A2026"));
  EXPECT_EQ(appends[0].find('\x1b'), std::string::npos);
}

TEST_F(RunLogTest, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  RunLog log = MakeLog();
  std::ostringstream err;
  // Every Append now throws, yet Note still gathers and Write neither throws nor stops the test.
  fail = true;
  log.Note("start");
  log.Write(err);
  log.Note("end exit 0 success");
  log.Write(err);
  // Two failed writes give one warning, because failed_ is set by the first.
  EXPECT_EQ(err.str(),
            "setup: warning: the log of runs cannot be written: /var/log/tarnwick-setup.log: " +
                std::string(std::strerror(ENOSPC)) + "\n");
}

TEST(RunLogTimeTest, LocalTimeWithItsOffset) {
  // Only the format is checked, since the time and offset depend on when and where the test runs.
  EXPECT_TRUE(std::regex_match(LogTimeNow(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                          "[+-][0-9]{4}")))
      << LogTimeNow();
}

TEST(OpenRunLogFileTest, CreatesTheLogPrivateAndAppendsWholeEntries) {
  TempDir temp;
  // Neither folder of "state/home" exists yet; OpenLogFolder makes each missing level with mode
  // 0700.
  std::string path = temp / "state/home/tarnwick-setup.log";
  OpenRunLogFile(path)->Append("one\n");
  EXPECT_EQ(runtest::ModeOf(path), 0600u);
  EXPECT_EQ(runtest::ModeOf(temp / "state/home"), 0700u);
  // A second open appends after what the first wrote, instead of truncating it.
  OpenRunLogFile(path)->Append("two\nthree\n");
  EXPECT_EQ(ReadFile(path), "one\ntwo\nthree\n");
  // The administrator may let a group read it.
  ::chmod(path.c_str(), 0640);
  // 0640 is the most open mode accepted, so the group's read bit does not refuse the log.
  OpenRunLogFile(path)->Append("four\n");
  EXPECT_EQ(ReadFile(path), "one\ntwo\nthree\nfour\n");
}

// Whatever the name holds that setup would not have made, it is refused
// before a byte goes to it, and left as it is.
TEST(OpenRunLogFileTest, AHostileLogIsRefusedWithoutBeingWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string& log, const std::string& elsewhere)> plant;
    const char* why;
    // Giving a file to another account needs root, so that case is skipped for other users.
    bool needs_root = false;
  };
  // 0604 is refused as 0666 is: 0604 with the bits of 0640 cleared leaves 0004, others' read bit.
  const Case cases[] = {
      {"a link to another file",
       [](const std::string& log, const std::string& elsewhere) {
         // Opening with O_NOFOLLOW fails with ELOOP on the link, which becomes its own reason.
         std::filesystem::create_symlink(elsewhere, log);
       },
       "it is a symbolic link"},
      {"a second name of another file",
       [](const std::string& log, const std::string& elsewhere) {
         // The second name makes the file's link count 2, which the check after opening refuses.
         std::filesystem::create_hard_link(elsewhere, log);
       },
       "it has other names (hard links)"},
      {"a file others may write",
       [](const std::string& log, const std::string&) { WriteFile(log, "kept\n", 0666); },
       "other accounts may open it"},
      {"a file others may read",
       [](const std::string& log, const std::string&) { WriteFile(log, "kept\n", 0604); },
       "other accounts may open it"},
      {"a folder",
       [](const std::string& log, const std::string&) { std::filesystem::create_directory(log); },
       "Is a directory"},
      {"another account's file",
       [](const std::string& log, const std::string&) {
         WriteFile(log, "kept\n", 0600);
         ASSERT_EQ(::chown(log.c_str(), runtest::kStranger, runtest::kStranger), 0);
       },
       "it belongs to another account", true},
  };
  for (const Case& c : cases) {
    if (c.needs_root && ::geteuid() != 0) continue;
    TempDir temp;
    std::string log = temp / "tarnwick-setup.log";
    std::string elsewhere = temp / "shadow";
    // A file the links can point to; its unchanged content shows up in the snapshot comparison.
    WriteFile(elsewhere, "root:secret\n", 0600);
    c.plant(log, elsewhere);
    auto before = common::test::SnapshotTree(temp.path());
    try {
      OpenRunLogFile(log)->Append("forged\n");
      ADD_FAILURE() << c.what << " was written";
    } catch (const ConfigurationError& error) {
      // For a folder the reason is the system's text for the error the write-only open returns,
      // not one of the log's own phrases.
      EXPECT_EQ(std::string(error.what()), "The log of runs " + log + " cannot be used: " + c.why)
          << c.what;
    }
    // The tree after the attempt equals the one taken after planting: nothing was created, changed
    // or written.
    EXPECT_EQ(common::test::SnapshotTree(temp.path()), before) << c.what;
  }
}

}  // namespace
}  // namespace setup
