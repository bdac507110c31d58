#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "run_error.h"
#include "testing/test_records.h"

namespace quillmark {
namespace {

Options OptionsFor(const std::string& path) {
  Options options;
  options.path = path;
  return options;
}

// What the printer of a test run saw.
struct PrinterLog {
  std::vector<std::string> titles;  // one per job put out
  std::vector<int> pages;
  int finished = 0;
  bool whole_file = false;
  bool refuse_a4 = false;
  bool refuse_prepare = false;
  int fail_job = 0;                   // the job number (from 1) whose output fails
  std::string fail_with = "library";  // its failure: "library", "memory", "system" or "run"
  bool lose_earlier = false;          // whether the failure takes the jobs before it
  std::vector<PrinterRequest> requests;
  int cancel_job = 0;  // the job number (from 1) cancelled while the printer waits
  int refuse_job = 0;  // the job number (from 1) the spooler refuses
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
    if (static_cast<int>(log_.titles.size()) + 1 == log_.fail_job) {
      if (log_.fail_with == "library") throw std::out_of_range("stoi");
      if (log_.fail_with == "memory") throw std::bad_alloc();
      if (log_.fail_with == "system") throw std::system_error(ENOSPC, std::generic_category(), "w");
      throw RunError("cannot write payroll-0002.pdf: No space left on device");
    }
    if (static_cast<int>(log_.titles.size()) + 1 == log_.cancel_job) throw RunCancelled();
    if (static_cast<int>(log_.titles.size()) + 1 == log_.refuse_job)
      throw PrinterRefusal("printer office-laser did not take the job: Not accepting jobs");
    log_.titles.push_back(job.title);
    log_.pages.push_back(static_cast<int>(job.pages.size()));
  }
  void Finish(bool whole_file, std::ostream& out, std::ostream&) override {
    ++log_.finished;
    log_.whole_file = whole_file;
    out << "finished\n";
  }
  bool LostEarlierJobs() const override { return log_.lose_earlier; }

 private:
  PrinterLog& log_;
};

// Builds a LoggingPrinter whatever the request, and keeps the request.
PrinterFactory LoggingFactory(PrinterLog& log) {
  return [&log](const PrinterRequest& request, TextMetrics&) -> std::unique_ptr<Printer> {
    log.requests.push_back(request);
    return std::make_unique<LoggingPrinter>(log);
  };
}

class ScriptedFrontEnd : public FrontEnd {
 public:
  ScriptedFrontEnd() = default;
  std::optional<PrinterChoice> ChoosePrinter(const std::string& title,
                                             const PrinterOffer& offer) override {
    ++dialogs;
    dialog_title = title;
    dialog_path = offer.export_path;
    if (cancel) return std::nullopt;
    return answer;
  }
  bool ShowProgress(std::int64_t printed, std::int64_t total) override {
    progress.push_back(printed);
    totals.push_back(total);
    return cancel_at_progress == 0 || static_cast<int>(progress.size()) < cancel_at_progress;
  }
  bool ShowWaiting(const std::string& why) override {
    waits.push_back(why);
    return true;
  }
  void HideProgress() override {}
  bool ShowError(const std::string& message, const RunEnd& end) override {
    shown.push_back(message);
    ends.push_back(end);
    return AnswerPrintTheRest(end);
  }
  bool ShowDone(const RunEnd& end) override {
    done.push_back(end.report);
    done_warnings = end.warnings;
    ends.push_back(end);
    return AnswerPrintTheRest(end);
  }
  // Yes to "Print the rest" as often as print_rest says, when offered.
  bool AnswerPrintTheRest(const RunEnd& end) {
    if (!end.rest_offered || print_rest == 0) return false;
    --print_rest;
    cancel_at_progress = 0;
    progress.clear();
    return true;
  }

  bool cancel = false;
  PrinterChoice answer{PrinterChoice::Kind::kQueue, "office-laser"};
  int dialogs = 0;
  std::string dialog_title, dialog_path;
  std::vector<std::string> shown;
  std::vector<std::int64_t> progress, totals;
  std::vector<std::string> waits;
  int cancel_at_progress = 0;  // the call (from 1) that answers stop
  std::vector<std::string> done, done_warnings;
  std::vector<RunEnd> ends;
  int print_rest = 0;
};

// A type 1 record of 78 fields (or as many as asked) led by type.
std::string Payg(const std::string& type = "1", int count = 78) {
  std::string line = type;
  for (int i = 1; i < count; ++i) line += "\t" + test::PaygFieldOr(i, "v" + std::to_string(i));
  return line;
}

// The same with field `field` holding text instead.
std::string PaygWith(int field, const std::string& text) {
  std::string line = "1";
  for (int i = 1; i < 78; ++i)
    line += "\t" + (i == field ? text : test::PaygFieldOr(i, "v" + std::to_string(i)));
  return line;
}

// Field 5 is the payer's name, field 9 the payee's first given name.
const std::string kPastTheEdge = PaygWith(5, std::string(300, 'B'));
const std::string kUndrawable = PaygWith(9, "Jane\U0010FFFD");

class RunTest : public ::testing::Test {
 protected:
  int Run(const std::string& contents) {
    std::ofstream(path_, std::ios::binary) << contents;
    return Main(OptionsFor(path_), front_end, LoggingFactory(log), out, err);
  }

  PrinterLog log;
  ScriptedFrontEnd front_end;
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

TEST_F(RunTest, TheProgressKnowsTheTotalOfRecordsToPrint) {
  // Two summaries, a record of another type, and an employee sheet.
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n9\tx\r\n" + Payg("2") + "\r\n"), kExitDone)
      << err.str();
  EXPECT_EQ(front_end.progress, (std::vector<std::int64_t>{0, 1, 2, 2}));
  EXPECT_EQ(front_end.totals, (std::vector<std::int64_t>{3, 3, 3, 3}));
}

TEST_F(RunTest, ABlankLineStopsTheRunAfterTheRecordsBeforeIt) {
  EXPECT_EQ(Run(Payg() + "\r\n\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(log.titles.size(), 1u);
  EXPECT_EQ(err.str(), "quillmark: " + path_ + ":2: empty line; 1 record printed before it\n");
  EXPECT_EQ(front_end.shown, std::vector<std::string>{err.str().substr(11, err.str().size() - 12)});
  EXPECT_FALSE(log.whole_file);
  EXPECT_EQ(out.str(), "finished\nStopped at line 2; --lines 3- prints the rest.\n")
      << "the printer still says what it wrote, and how to go on";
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
                ":2: record has 40 fields, field 77 is missing; 1 record printed before it\n");
}

TEST_F(RunTest, APrinterFailureStopsAtItsRecord) {
  log.fail_job = 2;
  log.fail_with = "run";
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(log.titles.size(), 1u);
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":2: cannot write payroll-0002.pdf: No space left on device; 1 record "
                           "printed before it; --lines 2- prints the rest\n");
}

// A library's exception text is for its developers ("stoi"): the officer
// reads what the program says, whatever failed.
TEST_F(RunTest, EveryFailureIsWordedByTheProgram) {
  struct Case {
    const char* fail_with;
    std::string reason;
  };
  const Case kCases[] = {
      {"library", "an internal error stopped the run"},
      {"memory", "not enough memory"},
      {"system", "a system call failed: No space left on device"},
  };
  for (const Case& c : kCases) {
    PrinterLog log;
    log.fail_job = 1;
    log.fail_with = c.fail_with;
    ScriptedFrontEnd front_end;
    std::ostringstream out, err;
    std::ofstream(path_, std::ios::binary) << Payg() + "\r\n";
    EXPECT_EQ(Main(OptionsFor(path_), front_end, LoggingFactory(log), out, err), kExitStopped);
    EXPECT_EQ(err.str(), "quillmark: " + path_ + ":1: " + c.reason +
                             "; 0 records printed before it; --lines 1- prints the rest\n")
        << c.fail_with;
  }
}

// A failure that takes the records before it with it (the one file of a
// run) leaves none of them printed, and the line says so.
TEST_F(RunTest, AFailureThatLosesTheEarlierRecordsCountsNoneAsPrinted) {
  log.fail_job = 3;
  log.fail_with = "run";
  log.lose_earlier = true;
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n"), kExitStopped);
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":3: cannot write payroll-0002.pdf: No space left on device; 0 records "
                           "printed before it\n");
  EXPECT_EQ(out.str(), "finished\n") << "no rest: the whole run is to print again";
}

// A refused job is no fault of its record: the stop says where to go on.
TEST_F(RunTest, ARefusedJobStopsWithTheLinesThatPrintTheRest) {
  log.refuse_job = 2;
  const std::string three = Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n";
  EXPECT_EQ(Run(three), kExitStopped);
  EXPECT_EQ(log.titles.size(), 1u);
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":2: printer office-laser did not take the job: Not accepting jobs; 1 "
                           "record printed before it; --lines 2- prints the rest\n");
  // A run of chosen lines knows its own: no hint that would print others.
  err.str("");
  log.titles.clear();
  std::ofstream(path_, std::ios::binary) << three;
  Options options = OptionsFor(path_);
  options.lines = LineList::Parse("1-2");
  EXPECT_EQ(Main(options, front_end, LoggingFactory(log), out, err), kExitStopped);
  EXPECT_EQ(err.str(), "quillmark: " + path_ +
                           ":2: printer office-laser did not take the job: Not accepting jobs; 1 "
                           "record printed before it\n");
}

// Each record's warnings come as soon as it is printed, so that a stop
// later loses none of them; the records are printed all the same.
TEST_F(RunTest, WarningsAreToldRecordByRecordAndThePrintGoesOn) {
  const std::string file = kPastTheEdge + "\r\n" + Payg() + "\r\n" + kUndrawable + "\r\n";
  const std::string warnings =
      "quillmark: " + path_ + ":1: warning: field 5 runs past the edge of the page\n" +
      "quillmark: " + path_ +
      ":3: warning: field 9 has characters no installed font can draw: " + "U+10FFFD\n";
  EXPECT_EQ(Run(file), kExitDone);
  EXPECT_EQ(log.titles.size(), 3u);
  EXPECT_EQ(err.str(), warnings);
  EXPECT_TRUE(front_end.shown.empty()) << "a warning is no failure";

  err.str("");
  EXPECT_EQ(Run(file + Payg("1", 40) + "\r\n"), kExitStopped);
  EXPECT_EQ(err.str(), warnings + "quillmark: " + path_ +
                           ":4: record has 40 fields, field 77 is missing; 3 records printed "
                           "before it\n");
}

// Copies asked for in the dialog are a queue's to make; PDF files hold
// each record once, and the run says so once rather than drop them
// without a word.
TEST_F(RunTest, CopiesAskedForPdfFilesAreToldOnceToApplyToPrintersOnly) {
  const std::string note =
      "quillmark: 3 copies were asked for, but copies apply to printers only: the PDF files hold "
      "each record once";
  struct Case {
    PrinterChoice::Kind kind;
    int copies;
    bool told;
  };
  const Case kCases[] = {{PrinterChoice::Kind::kPdfFiles, 3, true},
                         {PrinterChoice::Kind::kPdfFiles, 1, false},
                         {PrinterChoice::Kind::kQueue, 3, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.copies);
    err.str("");
    front_end.done.clear();
    front_end.answer = PrinterChoice{c.kind, "payroll", c.copies};
    EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n"), kExitDone);
    EXPECT_EQ(err.str(), c.told ? note + "\n" : "");
    ASSERT_EQ(front_end.done.size(), 1u);
    EXPECT_EQ(front_end.done_warnings,
              c.told ? std::vector<std::string>{note} : std::vector<std::string>{});
    EXPECT_EQ(front_end.done[0].find("warning"), std::string::npos) << "not counted as a warning";
  }
  EXPECT_EQ(log.titles.size(), 6u) << "every record printed each time";
}

TEST_F(RunTest, CancelInTheDialogPrintsNothingAndSaysNothing) {
  front_end.cancel = true;
  EXPECT_EQ(Run(Payg() + "\r\n"), kExitCancelled);
  EXPECT_TRUE(log.titles.empty());
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(RunTest, AFileThatCannotBeReadStopsBeforeTheDialog) {
  EXPECT_EQ(Main(OptionsFor(path_ + ".missing"), front_end, LoggingFactory(log), out, err),
            kExitStopped);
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

TEST_F(RunTest, CancelInTheProgressStopsBeforeTheNextRecordWithExitThree) {
  front_end.cancel_at_progress = 3;
  EXPECT_EQ(Run(Payg() + "\r\n" + kPastTheEdge + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n"),
            kExitCancelledPartWay);
  EXPECT_EQ(log.titles,
            (std::vector<std::string>{"PAYG payment summary 1", "PAYG payment summary 2"}));
  EXPECT_FALSE(log.whole_file) << "no word about files of an earlier run";
  const std::string report =
      "finished\nGave 1 warning (see stderr).\n"
      "Cancelled before line 3; --lines 3- prints the rest.\n";
  EXPECT_EQ(out.str(), report);
  EXPECT_EQ(front_end.progress, (std::vector<std::int64_t>{0, 1, 2}));
  // The desktop lists the warnings and offers the rest as a button.
  EXPECT_EQ(front_end.done, std::vector<std::string>{"finished\nGave 1 warning, listed below.\n"
                                                     "Cancelled before line 3.\n"});
  EXPECT_EQ(front_end.done_warnings,
            std::vector<std::string>{"v8 v9 (line 2): the payer's name runs past the edge of the "
                                     "page"});
}

// A cancel while the printer waits for room in its queue: the record it
// waited with was not sent, so the run is cancelled before it.
TEST_F(RunTest, CancelWhileThePrinterWaitsStopsBeforeThatRecord) {
  log.cancel_job = 2;
  EXPECT_EQ(Run(Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n"), kExitCancelledPartWay);
  EXPECT_EQ(log.titles, std::vector<std::string>{"PAYG payment summary 1"});
  EXPECT_EQ(err.str(), "") << "a cancel is not a failure";
  EXPECT_EQ(out.str(), "finished\nCancelled before line 2; --lines 2- prints the rest.\n");
  EXPECT_FALSE(log.whole_file);
}

// The printer's warning of files an earlier run left goes to stderr as it
// is and into the desktop's list.
TEST_F(RunTest, FilesLeftByAnEarlierRunNamedOtherwiseAreWarnedOfOnTheDesktopToo) {
  const std::string left = temp_ / "payroll-0001-NGUYEN-Thanh.pdf";
  std::ofstream(left) << "from a run with --names payee";
  std::ofstream(path_, std::ios::binary) << Payg() + "\r\n";
  Options options = OptionsFor(path_);
  options.pdf = true;
  options.output = temp_.path().string();
  EXPECT_EQ(Main(options, front_end, out, err), kExitDone) << err.str();
  EXPECT_EQ(err.str(), "quillmark: warning: " + left + " is left from an earlier run\n");
  EXPECT_EQ(front_end.done_warnings,
            std::vector<std::string>{left + " is left from an earlier run"});
  EXPECT_TRUE(std::filesystem::exists(temp_ / "payroll-0001.pdf"));
}

using Titles = std::vector<std::string>;

// Every way a run stops part-way says once, in the same words on stderr,
// stdout and the desktop, where the rest begins: with the record it
// stopped at when that record is sound, after it when the record is at
// fault, and nowhere when the stop kept nothing.
TEST(RunStopTest, EachStopSaysWhereTheRestBegins) {
  common::test::TempDir temp;
  const std::string path = temp / "payroll.txt";
  const std::string three = Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n";
  struct Case {
    const char* what;
    std::function<void(PrinterLog&, ScriptedFrontEnd&)> arrange;
    std::string file;
    int status;
    std::string err_end;  // how stderr ends ("" for nothing on stderr)
    std::string out;
    std::int64_t printed, not_printed;
    bool rest_offered;
    bool single_file = false;
  };
  const Case kCases[] = {
      {"a cancel after the first record",
       [](PrinterLog&, ScriptedFrontEnd& f) { f.cancel_at_progress = 2; }, three,
       kExitCancelledPartWay, "",
       "finished\nCancelled before line 2; --lines 2- prints the rest.\n", 1, 2, true},
      {"a job the spooler refused", [](PrinterLog& log, ScriptedFrontEnd&) { log.refuse_job = 2; },
       three, kExitStopped,
       ":2: printer office-laser did not take the job: Not accepting jobs; "
       "1 record printed before it; --lines 2- prints the rest\n",
       "finished\nStopped at line 2; --lines 2- prints the rest.\n", 1, 2, true},
      {"a write that failed",
       [](PrinterLog& log, ScriptedFrontEnd&) {
         log.fail_job = 2;
         log.fail_with = "run";
       },
       three, kExitStopped,
       ":2: cannot write payroll-0002.pdf: No space left on device; 1 "
       "record printed before it; --lines 2- prints the rest\n",
       "finished\nStopped at line 2; --lines 2- prints the rest.\n", 1, 2, true},
      {"a record at fault", [](PrinterLog&, ScriptedFrontEnd&) {},
       Payg() + "\r\n" + Payg("1", 40) + "\r\n" + Payg() + "\r\n", kExitStopped,
       ":2: record has 40 fields, field 77 is missing; 1 record printed before it\n",
       "finished\nStopped at line 2; --lines 3- prints the rest.\n", 1, 2, true},
      {"one file for the run, which the failure took with it",
       [](PrinterLog& log, ScriptedFrontEnd&) {
         log.fail_job = 3;
         log.fail_with = "run";
         log.lose_earlier = true;
       },
       three, kExitStopped,
       ":3: cannot write payroll-0002.pdf: No space left on device; 0 "
       "records printed before it\n",
       "finished\n", 0, 3, true},
      // A rest printed into one file for the run would replace the file
      // that holds the records so far.
      {"a cancel in one file for the run",
       [](PrinterLog&, ScriptedFrontEnd& f) { f.cancel_at_progress = 2; }, three,
       kExitCancelledPartWay, "",
       "finished\nCancelled before line 2.\n"
       "The file holds only the records before it; a run of the whole export makes it whole.\n",
       1, 2, false, true},
      {"a job refused in one file for the run",
       [](PrinterLog& log, ScriptedFrontEnd&) { log.refuse_job = 2; }, three, kExitStopped,
       ":2: printer office-laser did not take the job: Not accepting jobs; "
       "1 record printed before it\n",
       "finished\nStopped at line 2.\n"
       "The file holds only the records before it; a run of the whole export makes it whole.\n",
       1, 2, false, true},
      {"a cancel in one file for the run before anything was in it",
       [](PrinterLog&, ScriptedFrontEnd& f) { f.cancel_at_progress = 1; }, three,
       kExitCancelledPartWay, "",
       "finished\nCancelled before line 1; --lines 1- prints the rest.\n", 0, 3, false, true},
  };
  for (const Case& c : kCases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
    PrinterLog log;
    ScriptedFrontEnd front_end;
    c.arrange(log, front_end);
    std::ostringstream out, err;
    Options options = OptionsFor(path);
    options.single_file = c.single_file;
    EXPECT_EQ(Main(options, front_end, LoggingFactory(log), out, err), c.status) << c.what;
    EXPECT_EQ(err.str(), c.err_end.empty() ? "" : "quillmark: " + path + c.err_end) << c.what;
    EXPECT_EQ(out.str(), c.out) << c.what;
    ASSERT_EQ(front_end.ends.size(), 1u) << c.what;
    const RunEnd& end = front_end.ends[0];
    EXPECT_EQ(end.printed, c.printed) << c.what;
    EXPECT_EQ(end.not_printed, c.not_printed) << c.what;
    EXPECT_EQ(end.rest_offered, c.rest_offered) << c.what;
  }
}

// The desktop's error box names the record that stopped the run: its line
// and payee, and what stopped it without the path.
TEST_F(RunTest, TheEndOfAStoppedRunNamesThePayeeAndLine) {
  EXPECT_EQ(Run(Payg() + "\r\n" + PaygWith(9, "Thanh") + "\r\n" + Payg("X") + "\r\n"),
            kExitStopped);
  ASSERT_EQ(front_end.ends.size(), 1u);
  EXPECT_EQ(front_end.ends[0].line, 3);
  EXPECT_EQ(front_end.ends[0].payee, "");
  EXPECT_EQ(front_end.ends[0].reason, "record type \"X\" is not a number");
  front_end.ends.clear();
  log.fail_job = 2;
  log.fail_with = "run";
  log.titles.clear();
  EXPECT_EQ(Run(Payg() + "\r\n" + PaygWith(9, "Thanh") + "\r\n" + Payg() + "\r\n"), kExitStopped);
  ASSERT_EQ(front_end.ends.size(), 1u);
  EXPECT_EQ(front_end.ends[0].line, 2);
  EXPECT_EQ(front_end.ends[0].payee, "v8 Thanh");
  EXPECT_EQ(front_end.ends[0].reason, "cannot write payroll-0002.pdf: No space left on device");
  EXPECT_EQ(front_end.ends[0].printed, 1);
  EXPECT_EQ(front_end.ends[0].not_printed, 2);
}

// "Print the rest" runs the same file on the same printer, without the
// dialog, from the record where the rest begins.
TEST_F(RunTest, PrintTheRestGoesOnAtTheRecordWhereTheRestBegins) {
  std::string file;
  for (int k = 0; k < 5; ++k) file += Payg() + "\r\n";
  file.insert(file.find("\r\n", file.find("\r\n") + 2) + 2, Payg("1", 40) + "\r\n");
  struct Case {
    const char* what;
    int cancel_at_progress;
    std::vector<int> refused_jobs;  // by the printer of each run in turn; 0 for none
    std::vector<int> printed;       // the lines, as the job titles name them
  };
  // Lines 1, 2, 4, 5 and 6 hold sound records; line 3 one at fault.
  const Case kCases[] = {
      {"after a cancel before line 2", 2, {0, 0, 0}, {1, 2, 4, 5, 6}},
      {"after a refused job on line 2, then on line 5", 0, {2, 0, 4, 0}, {1, 2, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    PrinterLog log;
    ScriptedFrontEnd front_end;
    front_end.print_rest = 9;
    front_end.cancel_at_progress = c.cancel_at_progress;
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << file;
    PrinterFactory factory = [&log, &c, first = LoggingFactory(log)](const PrinterRequest& request,
                                                                     TextMetrics& metrics) {
      log.refuse_job = c.refused_jobs.at(log.requests.size());
      return first(request, metrics);
    };
    std::ostringstream out, err;
    EXPECT_EQ(Main(OptionsFor(path_), front_end, factory, out, err), kExitDone)
        << c.what << err.str();
    EXPECT_EQ(front_end.dialogs, 1) << c.what;
    Titles printed;
    for (int line : c.printed) printed.push_back("PAYG payment summary " + std::to_string(line));
    EXPECT_EQ(log.titles, printed) << c.what;
    // The record at fault stopped one run, the cancel or each refusal
    // another, and each run after a stop went on with the same printer.
    EXPECT_EQ(log.requests.size(), c.refused_jobs.size()) << c.what;
    for (const PrinterRequest& request : log.requests)
      EXPECT_EQ(request.choice.name, "office-laser") << c.what;
  }
}

// One run on a fresh printer and front end.
struct Outcome {
  int status;
  std::vector<std::string> titles;
  std::string out, err;
  std::vector<std::string> shown;
};

Outcome RunOnce(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  PrinterLog log;
  ScriptedFrontEnd front_end;
  std::ostringstream out, err;
  int status = Main(OptionsFor(path), front_end, LoggingFactory(log), out, err);
  return {status, log.titles, out.str(), err.str(), front_end.shown};
}

// Files that have passed through editors, mail and Unix tools: every record
// is printed, whatever ends its lines.
TEST(RunFramingTest, EveryRecordIsPrintedWhateverEndsTheLines) {
  common::test::TempDir temp;
  const std::string path = temp / "payroll.txt";
  const std::string field_with_line_feed = PaygWith(9, "v9\nsecond line");
  struct Case {
    const char* what;
    std::string file;
    Titles printed;    // the lines printed, as the job titles name them
    std::string stop;  // the stderr line after the path, or "" for none
  };
  const Titles k123 = {"PAYG payment summary 1", "PAYG payment summary 2",
                       "PAYG payment summary 3"};
  const Case kCases[] = {
      {"carriage return and line feed", Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n", k123,
       ""},
      {"carriage returns", Payg() + "\r" + Payg() + "\r" + Payg(), k123, ""},
      {"line feeds", Payg() + "\n" + Payg() + "\n" + Payg() + "\n", k123, ""},
      {"line feeds, then carriage return and line feed",
       Payg() + "\n" + Payg() + "\r\n" + Payg() + "\n", k123, ""},
      {"a line feed inside a field of a file of carriage returns",
       Payg() + "\r\n" + field_with_line_feed + "\r\n", Titles(k123.begin(), k123.begin() + 2), ""},
      {"blank lines at the end", Payg() + "\r\n" + Payg() + "\r\n" + Payg() + "\r\n\r\n\r\n", k123,
       ""},
      {"blank lines at the end, line feeds", Payg() + "\n" + Payg() + "\n" + Payg() + "\n\n\n",
       k123, ""},
      {"a blank line, then a record",
       Payg() + "\r\n\r\n\r\n" + Payg() + "\r\n",
       {k123[0]},
       ":2: empty line; 1 record printed before it"},
      {"a blank line, then a record of another type",
       Payg() + "\n\n" + Payg("4") + "\n",
       {k123[0]},
       ":2: empty line; 1 record printed before it"},
      {"a blank line first",
       "\n" + Payg() + "\n",
       {},
       ":1: empty line; 0 records printed before it"},
  };
  for (const Case& c : kCases) {
    Outcome outcome = RunOnce(path, c.file);
    EXPECT_EQ(outcome.titles, c.printed) << c.what;
    EXPECT_EQ(outcome.status, c.stop.empty() ? kExitDone : kExitStopped) << c.what;
    EXPECT_EQ(outcome.err, c.stop.empty() ? "" : "quillmark: " + path + c.stop + "\n") << c.what;
  }
}

TEST(RunSummaryTest, CountsFollowTheClosingLineEachOnlyWhenNotZero) {
  common::test::TempDir temp;
  const std::string path = temp / "payroll.txt";
  struct Case {
    const char* what;
    std::string file;
    std::string out;
  };
  const Case kCases[] = {
      {"none skipped", Payg() + "\r\n", "finished\n"},
      {"one skipped", Payg("4") + "\r\n" + Payg() + "\r\n",
       "finished\nSkipped 1 record of other types.\n"},
      {"three skipped", Payg("0") + "\r" + Payg("2.5") + "\r" + Payg() + "\r" + Payg("-1"),
       "finished\nSkipped 3 records of other types.\n"},
      {"skipped before a stop", Payg("4") + "\r\nX\r\n",
       "finished\nSkipped 1 record of other types.\nStopped at line 2; --lines 3- prints the "
       "rest.\n"},
      {"one warning", kUndrawable + "\r\n" + Payg("4") + "\r\n",
       "finished\nSkipped 1 record of other types.\nGave 1 warning (see stderr).\n"},
      {"warnings of two records, then a stop", kUndrawable + "\r\n" + kPastTheEdge + "\r\nX\r\n",
       "finished\nGave 2 warnings (see stderr).\nStopped at line 3; --lines 4- prints the rest.\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(RunOnce(path, c.file).out, c.out) << c.what;
}

// Whatever the file holds, the stop is one line on stderr that a terminal
// shows as it is, and the message box says the same.
TEST(RunErrorLineTest, TextFromTheFileCannotBreakTheLine) {
  common::test::TempDir temp;
  struct Case {
    const char* what;
    std::string name;
    std::string file;
    std::string line;  // after "quillmark: <path as escaped>:"
  };
  const Case kCases[] = {
      {"an escape sequence", "payroll.txt", "\x1b[2J\x1b]0;owned\x07\tx\r\n",
       "1: record type \"\\x1b[2J\\x1b]0;owned\\x07\" is not a number; 0 records printed before "
       "it"},
      {"a NUL byte", "payroll.txt", std::string("1\0\tx\r\n", 6),
       "1: record type \"1\\x00\" is not a number; 0 records printed before it"},
      {"a line feed in the path", "pay\nroll.txt", "X\r\n",
       "1: record type \"X\" is not a number; 0 records printed before it"},
  };
  for (const Case& c : kCases) {
    std::string path = temp / c.name;
    Outcome outcome = RunOnce(path, c.file);
    std::string shown_path = path.substr(0, path.size() - c.name.size()) +
                             (c.name == "payroll.txt" ? c.name : "pay\\nroll.txt");
    EXPECT_EQ(outcome.status, kExitStopped) << c.what;
    EXPECT_EQ(outcome.err, "quillmark: " + shown_path + ":" + c.line + "\n") << c.what;
    EXPECT_EQ(outcome.shown, std::vector<std::string>{shown_path + ":" + c.line}) << c.what;
  }
}

// The PDF printers never replace the export: not when its name is theirs,
// nor through a second name of the same file, nor a link it was named by.
TEST(RunExportTest, NoPdfFileMayReplaceTheExportFile) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    bool single_file;
    std::string export_name;  // in the output folder unless a link names it
    std::string pdf_name;     // the PDF file that would replace it
    enum { kSameName, kHardLink, kSymlink } how;
  };
  const Case kCases[] = {
      {"one file named as the export", true, "export.pdf", "export.pdf", Case::kSameName},
      {"a numbered file that is the export", false, "payroll.txt", "payroll-0002.pdf",
       Case::kHardLink},
      {"one file in place of the link given", true, "payroll.pdf", "payroll.pdf", Case::kSymlink},
  };
  const std::string kContents = Payg() + "\r\n" + Payg() + "\r\n";
  for (const Case& c : kCases) {
    common::test::TempDir temp;
    const fs::path out_dir = temp / "out";
    fs::create_directories(out_dir);
    fs::path data = temp / "payroll.txt";
    std::ofstream(data, std::ios::binary) << kContents;
    fs::path given = out_dir / c.export_name;
    if (c.how == Case::kSameName) fs::rename(data, given);
    if (c.how == Case::kHardLink) fs::create_hard_link(data, out_dir / c.pdf_name);
    if (c.how == Case::kSymlink) fs::create_symlink(data, given);
    if (c.how == Case::kHardLink) given = data;

    Options options = OptionsFor(given.string());
    options.pdf = true;
    options.single_file = c.single_file;
    options.output = out_dir.string();
    ScriptedFrontEnd front_end;
    std::ostringstream out, err;
    EXPECT_EQ(Main(options, front_end, out, err), kExitStopped) << c.what;
    EXPECT_EQ(err.str(), "quillmark: the PDF file " + (out_dir / c.pdf_name).string() +
                             " would replace the export file\n")
        << c.what;
    EXPECT_TRUE(fs::exists(given)) << c.what;
    std::ifstream in(given, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kContents) << c.what;
  }
}

}  // namespace
}  // namespace quillmark
