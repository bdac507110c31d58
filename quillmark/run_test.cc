#include "run.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "run_error.h"

namespace quillmark {
namespace {

// What the printer of a test run saw.
struct PrinterLog {
  std::vector<std::string> titles;  // one per job put out
  std::vector<int> pages;
  int finished = 0;
  bool whole_file = false;
  bool refuse_a4 = false;
  bool refuse_prepare = false;
  int fail_job = 0;  // the job number (from 1) whose output fails
};

class LoggingPrinter : public Printer {
 public:
  explicit LoggingPrinter(PrinterLog& log) : log_(log) {}
  void SelectA4() override {
    if (log_.refuse_a4) throw RunError("printer office-laser does not take A4 paper");
  }
  void Prepare() override {
    if (log_.refuse_prepare) throw RunError("cannot write in /nowhere/: Permission denied");
  }
  void PrintJob(const Job& job) override {
    if (static_cast<int>(log_.titles.size()) + 1 == log_.fail_job)
      throw RunError("cannot write payroll-0002.pdf: No space left on device");
    log_.titles.push_back(job.title);
    log_.pages.push_back(static_cast<int>(job.pages.size()));
  }
  void Finish(bool whole_file, std::ostream& out, std::ostream&) override {
    ++log_.finished;
    log_.whole_file = whole_file;
    out << "finished\n";
  }

 private:
  PrinterLog& log_;
};

class ScriptedFrontEnd : public FrontEnd {
 public:
  explicit ScriptedFrontEnd(PrinterLog& log) : log_(log) {}
  std::unique_ptr<Printer> ChoosePrinter(const std::string& title, const std::string& export_path,
                                         TextMetrics&) override {
    ++dialogs;
    dialog_title = title;
    dialog_path = export_path;
    if (cancel) return nullptr;
    return std::make_unique<LoggingPrinter>(log_);
  }
  void ShowError(const std::string& message) override { shown.push_back(message); }

  bool cancel = false;
  int dialogs = 0;
  std::string dialog_title, dialog_path;
  std::vector<std::string> shown;

 private:
  PrinterLog& log_;
};

// A type 1 record of 78 fields (or as many as asked) led by type.
std::string Payg(const std::string& type = "1", int count = 78) {
  std::string line = type;
  for (int i = 1; i < count; ++i) line += "\tv" + std::to_string(i);
  return line;
}

class RunTest : public ::testing::Test {
 protected:
  int Run(const std::string& contents) {
    std::ofstream(path_, std::ios::binary) << contents;
    return Main(path_, front_end, out, err);
  }

  PrinterLog log;
  ScriptedFrontEnd front_end{log};
  std::ostringstream out, err;
  common::test::TempDir temp_;
  std::string path_ = temp_ / "payroll.txt";
};

TEST_F(RunTest, EveryRecordIsAJobOfItsOwnTitledWithItsDocumentAndLine) {
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg("4") + "\r\n" + Payg() + "\r\n"), kExitDone);
  EXPECT_EQ(log.titles,
            (std::vector<std::string>{"PAYG payment summary 1", "PAYG payment summary 3"}));
  EXPECT_EQ(log.pages, (std::vector<int>{1, 1}));
  EXPECT_EQ(front_end.dialog_title, "Select Printer For PAYGW Summaries");
  EXPECT_EQ(front_end.dialog_path, path_);
  EXPECT_EQ(log.finished, 1);
  EXPECT_TRUE(log.whole_file);
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(front_end.shown.empty());
}

TEST_F(RunTest, TheTypeIsComparedAsANumber) {
  std::string file;
  for (const char* type : {"01", " 1", "1.0", "+1", "4", "0", "2.5", "-1", "1e400", "1e0"})
    file += Payg(type) + "\r\n";
  EXPECT_EQ(Run(file), kExitDone);
  EXPECT_EQ(log.titles,
            (std::vector<std::string>{"PAYG payment summary 1", "PAYG payment summary 2",
                                      "PAYG payment summary 3", "PAYG payment summary 4",
                                      "PAYG payment summary 10"}));
}

TEST_F(RunTest, AnEmptyFileShowsTheDialogAndPrintsNothing) {
  EXPECT_EQ(Run(""), kExitDone);
  EXPECT_EQ(front_end.dialogs, 1);
  EXPECT_TRUE(log.titles.empty());
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(err.str(), "");
}

TEST_F(RunTest, ABlankLineStopsTheRunAfterTheRecordsBeforeIt) {
  EXPECT_EQ(Run(Payg() + "\r\n\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(log.titles.size(), 1u);
  EXPECT_EQ(err.str(), "quillmark: " + path_ + ":2: empty line; 1 records printed before it\n");
  EXPECT_EQ(front_end.shown, std::vector<std::string>{err.str().substr(11, err.str().size() - 12)});
  EXPECT_FALSE(log.whole_file);
  EXPECT_EQ(out.str(), "finished\n") << "the printer still says what it wrote";
}

TEST_F(RunTest, ATypeThatIsNoNumberStopsTheRun) {
  EXPECT_EQ(Run(Payg("4") + "\rX\t1\r" + Payg()), kExitStopped);
  EXPECT_TRUE(log.titles.empty());
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":2: record type \"X\" is not a number; 0 records printed before it\n");
}

TEST_F(RunTest, ARecordThatFailsPartWayIsAbandonedAndTheEarlierOnesStay) {
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg("1", 40) + "\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(log.titles, std::vector<std::string>{"PAYG payment summary 1"});
  EXPECT_EQ(err.str(),
            "quillmark: " + path_ +
                ":2: record has 40 fields, field 77 is missing; 1 records printed before it\n");
}

TEST_F(RunTest, APrinterFailureStopsAtItsRecord) {
  log.fail_job = 2;
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(log.titles.size(), 1u);
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":2: cannot write payroll-0002.pdf: No space left on device; 1 records "
                           "printed before it\n");
}

TEST_F(RunTest, CancelInTheDialogPrintsNothingAndSaysNothing) {
  front_end.cancel = true;
  EXPECT_EQ(Run(Payg() + "\r\n"), kExitCancelled);
  EXPECT_TRUE(log.titles.empty());
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(RunTest, AFileThatCannotBeReadStopsBeforeTheDialog) {
  EXPECT_EQ(Main(path_ + ".missing", front_end, out, err), kExitStopped);
  EXPECT_EQ(front_end.dialogs, 0);
  EXPECT_EQ(err.str(), "quillmark: cannot open " + path_ + ".missing: No such file or directory\n");
}

TEST_F(RunTest, APrinterThatCannotTakeTheRunStopsBeforeTheFirstRecord) {
  log.refuse_a4 = true;
  EXPECT_EQ(Run(Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(err.str(), "quillmark: printer office-laser does not take A4 paper\n");
  log.refuse_a4 = false;
  log.refuse_prepare = true;
  err.str("");
  EXPECT_EQ(Run(Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(err.str(), "quillmark: cannot write in /nowhere/: Permission denied\n");
  EXPECT_TRUE(log.titles.empty());
}

}  // namespace
}  // namespace quillmark
