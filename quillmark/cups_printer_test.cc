// The program printing on CUPS: a private spooler whose raw queue keeps
// every job's document and title as they arrived.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_pdf.h"
#include "test_process.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Builds one tab-separated record line of count fields: type "1", then v1 to v17, then v18 up to
// v<count-1>. Field 23 is replaced by the amount "31,406.00" that the first test finds on the
// page. The default of 78 gives fields 0 to 77, so Payg(40) lacks field 77.
std::string Payg(int count = 78) {
  std::string line = "1\tv1\tv2\tv3\tv4\tv5\tv6\tv7\tv8\tv9\tv10\tv11\tv12\tv13\tv14\tv15\tv16\tv17";
  for (int i = 18; i < count; ++i) line += i == 23 ? "\t31,406.00" : "\tv" + std::to_string(i);
  return line;
}

// Each test gets its own spooler under a temporary directory named by the process id, started by a
// script in the source tree.
class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillmark-cups-" + std::to_string(::getpid()));
    // Clears anything left by an earlier run that had the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ProcessResult started = Spooler("start");
    // Skipping from SetUp skips the test body, but TearDown still runs and stops the spooler.
    if (started.status != 0) GTEST_SKIP() << "no private CUPS spooler here: " << started.err;
    // The spooler's socket; Quillmark hands this to the program as CUPS_SERVER.
    socket_ = (dir_ / "spool" / "cups.sock").string();
  }
  void TearDown() override {
    // The spooler writes its state as it goes down: wait for it to be gone.
    pid_t pid = 0;
    // The pid is read before stopping. If the file is absent, pid stays 0 and the wait below is
    // skipped.
    std::ifstream(dir_ / "spool" / "cupsd.pid.bg") >> pid;
    Spooler("stop");
    // kill with signal 0 only tests whether the process exists. The loop polls at most 100 times
    // at 50 ms, about 5 seconds.
    for (int i = 0; pid > 0 && ::kill(pid, 0) == 0 && i < 100; ++i) ::usleep(50000);
    // The error_code overload does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  ProcessResult Spooler(const std::string& command) {
    return RunProcess({"/bin/bash", std::string(QUILLMARK_SOURCE_DIR) + "/scripts/capture-spooler.sh",
                       command, (dir_ / "spool").string()},
                      "", dir_.string());
  }

  // Writes contents as payroll.txt and runs the program on it with answers as its standard input.
  // insert keeps any value the caller gave for the same key. Otherwise DISPLAY and WAYLAND_DISPLAY
  // are emptied and CUPS_SERVER points at the private spooler. The "wait" command runs before
  // returning, so the checks that follow see every job on disk.
  ProcessResult Quillmark(const std::string& contents, const std::string& answers,
                          std::map<std::string, std::string> env = {}) {
    std::ofstream(dir_ / "payroll.txt", std::ios::binary) << contents;
    env.insert({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"CUPS_SERVER", socket_}});
    ProcessResult r = RunProcess({QUILLMARK_BIN, "payroll.txt"}, answers, dir_.string(), env);
    Spooler("wait");
    return r;
  }

  // Jobs are numbered from 1; reading stops at the first number with no .title file.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int n = 1; fs::exists(Job(n) + ".title"); ++n) {
      std::ifstream in(Job(n) + ".title");
      titles.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return titles;
  }

  std::string Job(int n) { return (dir_ / "spool" / "jobs" / ("job-" + std::to_string(n))).string(); }

  fs::path dir_;
  std::string socket_;
};

TEST_F(CupsPrinterTest, EveryRecordIsACupsJobTitledWithItsDocumentAndLine) {
  ProcessResult r = Quillmark(Payg() + "\r\n4\r\n" + Payg() + "\r\n", "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("  2) Capture (default)\nPrinter [2]: "), std::string::npos) << r.out;
  EXPECT_EQ(Titles(), (std::vector<std::string>{"quillmark - PAYG payment summary 1",
                                                "quillmark - PAYG payment summary 3"}));
  EXPECT_EQ(PdfPageCount(Job(1) + ".pdf"), 1);

  // The origin is the printable area's corner: every item keeps its place
  // relative to the others.
  auto pages = PdfWords(Job(1) + ".pdf");
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* title = FindWord(pages[0], "PAYG");
  const PdfWord* gross = FindWord(pages[0], "31,406.00");
  ASSERT_TRUE(title && gross);
  // Only differences between two words are compared, so any offset of the printable area cancels
  // out.
  EXPECT_NEAR(gross->x_max - title->x_min, 95 - 37, 0.1);
  EXPECT_NEAR(gross->y_min - title->y_min, 108 - 15, 0.1);
}

TEST_F(CupsPrinterTest, ARecordThatFailsPartWaySendsNothing) {
  ProcessResult r = Quillmark(Payg() + "\r\n" + Payg(40) + "\r\n" + Payg() + "\r\n", "2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: payroll.txt:2: record has 40 fields, field 77 is missing; "
                   "1 records printed before it\n");
  EXPECT_EQ(Titles(), std::vector<std::string>{"quillmark - PAYG payment summary 1"});
}

TEST_F(CupsPrinterTest, LpdestNamesTheDefault) {
  // Adds an enabled raw queue "Other"; LPDEST must then make it the menu's default, as entry 3.
  ProcessResult added = RunProcess({"/usr/sbin/lpadmin", "-h", socket_, "-p", "Other", "-E", "-v",
                                    "capture:/", "-m", "raw"},
                                   "", dir_.string());
  ASSERT_EQ(added.status, 0) << added.err;
  // The answer "c" ends the run with status 1 and no job sent.
  ProcessResult r = Quillmark(Payg() + "\r\n", "c\n", {{"LPDEST", "Other"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  2) Capture\n  3) Other (default)\nPrinter [3]: "), std::string::npos) << r.out;
  EXPECT_TRUE(Titles().empty());
}

}  // namespace
}  // namespace quillmark
