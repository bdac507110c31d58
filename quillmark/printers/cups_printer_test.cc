// The program printing on CUPS as a printer gets it: a private spooler whose
// queues keep every job's document and title as they arrived, read back with
// poppler.
#include "printers/cups_printer.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "cups/cups_queue.h"
#include "forms/documents.h"
#include "job/text_metrics.h"
#include "printers/pdf_page_origin.h"
#include "reader/record_type.h"
#include "testing/test_pdf.h"
#include "testing/test_records.h"
#include "testing/test_spooler.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::ProcessResult;
using common::test::RunProcess;

constexpr double kMmPerPoint = 25.4 / 72;

std::string Payg(int count = 78) {
  std::string line = "1";
  for (int i = 1; i < count; ++i)
    line += i == 23 ? "\t31,406.00" : "\t" + test::PaygFieldOr(i, "v" + std::to_string(i));
  return line;
}

struct SampleRecord {
  int line;
  std::string text;
  int type;
};

std::vector<SampleRecord> SampleRecords() {
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  std::vector<SampleRecord> records;
  int line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find("\r\n", start), text.size());
    std::string record = text.substr(start, end - start);
    start = end + 2;
    ++line;
    std::optional<double> type = ParseRecordType(record.substr(0, record.find('\t')));
    if (type && DocumentForType(*type)) records.push_back({line, record, static_cast<int>(*type)});
  }
  return records;
}

std::string JobTitle(const SampleRecord& record, int line) {
  return std::string("quillmark - ") + DocumentForType(record.type)->name + " " +
         std::to_string(line);
}

// pdfinfo's "Page size" line of the first page.
std::string PageSize(const std::string& pdf) {
  std::smatch m;
  std::string info = RunProcess({"/usr/bin/pdfinfo", pdf}, "", "/").out;
  static const std::regex size(R"(Page size:\s+(.*))");
  return std::regex_search(info, m, size) ? m[1].str() : "";
}

// Every word of job at the place of the same word in reference, a PDF file
// of the same pages from the PDF printer, moved by (dx, dy) from the
// paper's corner (the PDF printer's own origin taken away).
// Within one text Qt places the glyphs by its own advances, which drift from
// the design widths by up to 0.2 mm along a long line.
void ExpectWordsMovedBy(const std::string& job, const std::string& reference, double dx,
                        double dy) {
  auto pages = PdfWords(job);
  auto expected = PdfWords(reference);
  dx -= kPdfOriginMm;
  dy -= kPdfOriginMm;
  ASSERT_EQ(pages.size(), expected.size()) << job;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::vector<PdfWord> left = pages[p];
    ASSERT_GT(left.size(), 10u) << job << " page " << p + 1;
    EXPECT_EQ(left.size(), expected[p].size()) << job << " page " << p + 1;
    for (const PdfWord& e : expected[p]) {
      auto at = std::find_if(left.begin(), left.end(), [&](const PdfWord& w) {
        return w.text == e.text && std::abs(w.x_min - (e.x_min + dx)) < 0.2 &&
               std::abs(w.x_max - (e.x_max + dx)) < 0.2 &&
               std::abs(w.y_min - (e.y_min + dy)) < 0.05;
      });
      if (at == left.end()) {
        ADD_FAILURE() << job << " page " << p + 1 << ": no \"" << e.text << "\" at ("
                      << e.x_min + dx << ", " << e.y_min + dy << ")";
        continue;
      }
      left.erase(at);
    }
  }
}

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CaptureSpooler::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
    spooler_ = std::make_unique<CaptureSpooler>();
    // Qt in this process asks the same spooler.
    cupsSetServer(spooler_->socket().c_str());
  }
  void TearDown() override {
    cupsSetServer(nullptr);
    spooler_.reset();
  }

  void WriteExport(const std::vector<std::string>& lines) {
    std::ofstream out(dir_ / "payroll.txt", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }

  // Runs the program on payroll.txt without a display, answering the
  // terminal dialog; default_queue stands in for the user's LPDEST.
  ProcessResult Quillmark(const std::string& answers,
                          const std::optional<std::string>& default_queue = std::nullopt) {
    return RunProcess({QUILLMARK_BIN, "payroll.txt"}, answers, dir_,
                      common::test::WithoutDesktop({{"CUPS_SERVER", spooler_->socket()},
                                                    {"PRINTER", std::nullopt},
                                                    {"LPDEST", default_queue}}));
  }

  // A driverless queue on the printer at uri, once the spooler reports
  // its margins: a queue just made may not have them at once.
  void AddDriverlessQueue(const std::string& name, const std::string& uri) {
    spooler_->AddDriverlessQueue(name, uri);
    for (int i = 0; i < 50 && !ReadA4Margins(name); ++i) usleep(100000);
    ASSERT_TRUE(ReadA4Margins(name)) << name << " reports no margins";
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const CapturedJob& job : spooler_->Jobs()) titles.push_back(job.title);
    return titles;
  }

  std::string PdfFile(int k) const {
    char name[32];
    std::snprintf(name, sizeof name, "payroll-%04d.pdf", k);
    return (dir_ / name).string();
  }

  common::test::TempDir temp_;
  fs::path dir_ = temp_.path();
  std::unique_ptr<CaptureSpooler> spooler_;
};

// The top-left corner of the queue's printable area on A4 in millimetres:
// the page rectangle Qt reports for the queue (on a raw queue Qt keeps a
// margin of its own, since the queue cannot say what the printer reaches).
QPointF PrintableTopLeft(const char* queue) {
  QPrinter printer(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(false);
  return printer.pageRect(QPrinter::Millimeter).topLeft();
}

TEST_F(CupsPrinterTest, EveryRecordIsACupsJobTitledWithItsDocumentAndLine) {
  WriteExport({Payg(), "4", Payg()});
  ProcessResult r = Quillmark("\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("  2) Capture (default)\nPrinter [2]: "), std::string::npos) << r.out;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].title, "quillmark - PAYG payment summary 1");
  EXPECT_EQ(jobs[1].title, "quillmark - PAYG payment summary 3");
  EXPECT_EQ(PdfPageCount(jobs[0].pdf), 1);

  // The origin is the printable area's corner: every item keeps its place
  // relative to the others.
  auto pages = PdfWords(jobs[0].pdf);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* title = FindWord(pages[0], "PAYG");
  const PdfWord* gross = FindWord(pages[0], "31,406.00");
  ASSERT_TRUE(title && gross);
  EXPECT_NEAR(gross->x_max - title->x_min, 95 - 37, 0.1);
  EXPECT_NEAR(gross->y_min - title->y_min, 108 - 15, 0.1);
}

TEST_F(CupsPrinterTest, ARecordThatFailsPartWaySendsNothing) {
  WriteExport({Payg(), Payg(40), Payg()});
  ProcessResult r = Quillmark("2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt:2: record has 40 fields, field 77 is missing; "
            "1 record printed before it\n");
  EXPECT_EQ(Titles(), std::vector<std::string>{"quillmark - PAYG payment summary 1"});
}

TEST_F(CupsPrinterTest, LpdestNamesTheDefault) {
  spooler_->Admin({"/usr/sbin/lpadmin", "-p", "Other", "-E", "-v", "capture:/", "-m", "raw"});
  WriteExport({Payg()});
  ProcessResult r = Quillmark("c\n", "Other");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  2) Capture\n  3) Other (default)\nPrinter [3]: "), std::string::npos)
      << r.out;
  EXPECT_TRUE(Titles().empty());
}

TEST_F(CupsPrinterTest, TheSampleIsOneJobPerRecordWithItsTitlePagesAndWordsInPlace) {
  std::vector<SampleRecord> records = SampleRecords();
  std::set<int> types;
  std::vector<std::string> lines;
  for (const SampleRecord& r : records) {
    types.insert(r.type);
    lines.push_back(r.text);
  }
  ASSERT_EQ(types, (std::set<int>{1, 2, 3})) << "the sample holds every document";
  WriteExport(lines);

  ProcessResult r = Quillmark("2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n  2) Capture (default)\n"), std::string::npos) << r.out;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  // The same records as PDF files, drawn from their own origin.
  ASSERT_EQ(Quillmark("1\n").status, 0);

  ASSERT_EQ(jobs.size(), records.size());
  QPointF origin = PrintableTopLeft("Capture");
  bool two_pages = false;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    SCOPED_TRACE(jobs[k].title);
    EXPECT_EQ(jobs[k].title, JobTitle(records[k], static_cast<int>(k) + 1));
    EXPECT_EQ(jobs[k].copies, "1");
    int pages = PdfPageCount(jobs[k].pdf);
    EXPECT_EQ(pages, PdfPageCount(PdfFile(static_cast<int>(k) + 1)));
    if (records[k].type != 2) {
      EXPECT_EQ(pages, records[k].type == 3 ? 2 : 1);
    }
    two_pages |= pages == 2;
    EXPECT_NE(PageSize(jobs[k].pdf).find("(A4)"), std::string::npos) << PageSize(jobs[k].pdf);
    ExpectWordsMovedBy(jobs[k].pdf, PdfFile(static_cast<int>(k) + 1), origin.x(), origin.y());
  }
  EXPECT_TRUE(two_pages);
  EXPECT_EQ(jobs[0].title, "quillmark - PAYG payment summary 1");
}

TEST_F(CupsPrinterTest, TheOriginIsTheTopLeftCornerOfThePrintableArea) {
  // Printable from 12 pt left and 18 pt below the top edge of A4.
  spooler_->AddQueue("Margins", PassThroughPpd("A4", 595, 842, "12 18 583 824"));
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("\n", "Margins");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto pages = PdfWords(jobs[0].pdf);
  ASSERT_EQ(pages.size(), 1u);
  // The title's form position is (37, 15).
  const PdfWord* title = FindWord(pages[0], "PAYG");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x_min, 37 + 12 * kMmPerPoint, 0.1);
  EXPECT_NEAR(title->y_min, 15 + 18 * kMmPerPoint, 0.1);

  ASSERT_EQ(Quillmark("1\n", "Margins").status, 0);
  ExpectWordsMovedBy(jobs[0].pdf, PdfFile(1), 12 * kMmPerPoint, 18 * kMmPerPoint);
}

// Text the printer cannot reach is as lost as text off the paper.
TEST_F(CupsPrinterTest, AFieldPastThePrintableAreaIsToldThoughItIsOnThePaper) {
  // Printable to 583 pt (205.7 mm) from 12 pt: 201.4 mm wide.
  spooler_->AddQueue("Margins", PassThroughPpd("A4", 595, 842, "12 18 583 824"));
  std::string record = SampleRecords().front().text;
  ASSERT_TRUE(record.ends_with('\t'));
  // The lump sum A type, from x = 189 to 203.1 mm: past the queue's area,
  // within the 203.65 mm from the PDF files' origin to the sheet's edge.
  WriteExport({record + "RRRRRI"});

  ProcessResult r = Quillmark("\n", "Margins");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quillmark: payroll.txt:1: warning: field 77 runs past the edge of the page\n");
  EXPECT_EQ(spooler_->Jobs().size(), 1u);
  ProcessResult to_files = Quillmark("1\n", "Margins");
  EXPECT_EQ(to_files.err, "") << "all of it is on A4";
}

TEST_F(CupsPrinterTest, AJobComesFromTheProgramsOwnWriterWithItsFallbackFaces) {
  std::string record = Payg();
  // The surname field, in Chinese.
  std::size_t surname = record.find("\tv8\t");
  record.replace(surname + 1, 2, "\u738B\u5C0F\u660E");
  WriteExport({record});

  ProcessResult r = Quillmark("\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& job = jobs[0].pdf;
  EXPECT_EQ(PdfInfoField(job, "Producer"), "quillmark") << "not Qt's writer";
  EXPECT_EQ(PdfInfoField(job, "Title"), "quillmark - PAYG payment summary 1");
  std::vector<std::string> fonts = PdfFontNames(job);
  ASSERT_GE(fonts.size(), 3u) << "Liberation Serif, bold and a face for the Chinese";
  for (const std::string& name : fonts)
    EXPECT_EQ(name.size() > 7 ? name[6] : ' ', '+') << "a subset of the own writer: " << name;

  // The same fonts and places as the PDF file, moved to the printable area.
  ASSERT_EQ(Quillmark("1\n").status, 0);
  EXPECT_EQ(PdfFontNames(job).size(), PdfFontNames(PdfFile(1)).size());
  QPointF origin = PrintableTopLeft("Capture");
  ExpectWordsMovedBy(job, PdfFile(1), origin.x(), origin.y());
  auto pages = PdfWords(job);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(FindWord(pages[0], "\u738B\u5C0F\u660E"), nullptr);
}

TEST_F(CupsPrinterTest, APrinterWithoutA4StopsTheRunBeforeTheFirstRecord) {
  spooler_->AddQueue("Letter", PassThroughPpd("Letter", 612, 792, "18 36 594 756"));
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("\n", "Letter");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: printer Letter does not take A4 paper\n");
  EXPECT_TRUE(spooler_->Jobs().empty());
}

TEST_F(CupsPrinterTest, AJobTheSpoolerRefusesStopsTheRun) {
  spooler_->Admin({"/usr/sbin/cupsreject", "Capture"});
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("quillmark: payroll.txt:1: printer Capture did not take the job: "))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("; 0 records printed before it; --lines 1- prints the rest\n"))
      << r.err;
  EXPECT_TRUE(spooler_->Jobs().empty());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Spoolers of other sizes and speeds than the stock one.
class SmallSpoolerTest : public CupsPrinterTest {
 protected:
  void SetUp() override {
    if (!CaptureSpooler::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  }
  void Start(const std::vector<std::string>& conf) {
    spooler_ = std::make_unique<CaptureSpooler>(conf);
    cupsSetServer(spooler_->socket().c_str());
  }
  // Starts the program on payroll.txt for the queue Capture, its stdout and
  // stderr going to output().
  pid_t StartQuillmark() {
    return common::test::StartProcess(
        {QUILLMARK_BIN, "--printer", "Capture", (dir_ / "payroll.txt").string()},
        common::test::WithoutDesktop({{"CUPS_SERVER", spooler_->socket()}}), output());
  }
  std::string output() const { return (dir_ / "output.txt").string(); }
  std::string Shown() const {
    std::ifstream in(output());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Waits until the queue holds count jobs, then a while longer, in which
  // the run waits for room.
  void WaitUntilQueued(std::size_t count) {
    for (int i = 0; i < 200; ++i) {
      std::string queued =
          RunProcess({"/usr/bin/lpstat", "-h", spooler_->socket(), "-o"}, "", "/").out;
      if (common::test::SplitLines(queued).size() >= count) break;
      usleep(100000);
    }
    usleep(1500000);
  }
  // Whether pid ended within the seconds, its wait status in status.
  static bool EndsWithin(pid_t pid, int seconds, int& status) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return true;
      usleep(100000);
    }
    return false;
  }
  static void Kill(pid_t pid) {
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
};

// A spooler that keeps five active jobs at most stands in for a year end
// of thousands on a slow printer.
TEST_F(SmallSpoolerTest, AQueueThatTakesFiveJobsAtATimeStillTakesTwentyRecordsWhole) {
  Start({"MaxJobs 5"});
  spooler_->SlowDown(0.3);
  std::vector<std::string> lines(20, Payg());
  WriteExport(lines);

  ProcessResult r = Quillmark("2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Sent 20 jobs to Capture\n"), std::string::npos) << r.out;
  std::vector<std::string> titles = Titles();
  ASSERT_EQ(titles.size(), 20u);
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(titles[k], "quillmark - PAYG payment summary " + std::to_string(k + 1));
}

// A full queue that does not move (the printer is stopped) keeps the run
// waiting; an interrupt then ends it as a cancel before the record that
// waited, naming where to go on.
TEST_F(SmallSpoolerTest, AnInterruptWhileWaitingOnAFullQueueCancelsBeforeThatRecord) {
  Start({"MaxJobs 3"});
  spooler_->Admin({"/usr/sbin/cupsdisable", "Capture"});
  WriteExport(std::vector<std::string>(6, Payg()));
  pid_t pid = StartQuillmark();
  // Three jobs in the queue, then a while of waiting for room.
  WaitUntilQueued(3);
  kill(pid, SIGINT);
  int status = 0;
  if (!EndsWithin(pid, 10, status)) {  // still waiting: the interrupt was not heard
    Kill(pid);
    spooler_->Admin({"/usr/sbin/cupsenable", "Capture"});
    FAIL() << "the run went on waiting after the interrupt";
  }
  std::string shown = Shown();
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 3) << shown;
  EXPECT_NE(shown.find("Sent 3 jobs to Capture\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Cancelled before line 4; --lines 4- prints the rest.\n"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("did not take"), std::string::npos) << shown;
  spooler_->Admin({"/usr/sbin/cupsenable", "Capture"});
  EXPECT_EQ(Titles().size(), 3u);
}

// A printer stopped at the start of a year end: the run fills the queue to
// the spooler's limit and waits there, not stopping, and once the printer
// is started again every record reaches it, in order.
TEST_F(SmallSpoolerTest, AStoppedQueueAtItsLimitTakesTheWholeRunOnceStarted) {
  Start({"MaxJobs 3"});
  spooler_->Admin({"/usr/sbin/cupsdisable", "-r", "toner low", "Capture"});
  WriteExport(std::vector<std::string>(8, Payg()));
  pid_t pid = StartQuillmark();
  WaitUntilQueued(3);
  int status = 0;
  bool ended_while_stopped = EndsWithin(pid, 1, status);
  spooler_->Admin({"/usr/sbin/cupsenable", "Capture"});
  if (ended_while_stopped) FAIL() << "the run did not wait: " << Shown();
  if (!EndsWithin(pid, 60, status)) {
    Kill(pid);
    FAIL() << "the run went on waiting after the queue was started: " << Shown();
  }
  std::string shown = Shown();
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_EQ(shown, "Sent 8 jobs to Capture\n") << "started again: no word of a stopped queue";
  std::vector<std::string> titles = Titles();
  ASSERT_EQ(titles.size(), 8u);
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(titles[k], "quillmark - PAYG payment summary " + std::to_string(k + 1));
}

// The spooler itself going away while the run waits (a restart, say) ends
// the run with a stop that names the waiting record as the first of the
// rest.
TEST_F(SmallSpoolerTest, ASpoolerThatGoesAwayWhileTheRunWaitsStopsItNamingTheRest) {
  Start({"MaxJobs 3"});
  spooler_->Admin({"/usr/sbin/cupsdisable", "Capture"});
  WriteExport(std::vector<std::string>(6, Payg()));
  pid_t pid = StartQuillmark();
  WaitUntilQueued(3);
  spooler_->StopDaemon();
  int status = 0;
  if (!EndsWithin(pid, 30, status)) {
    Kill(pid);
    FAIL() << "the run went on waiting for a spooler that is gone: " << Shown();
  }
  std::string shown = Shown();
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 2) << shown;
  EXPECT_TRUE(std::regex_search(
      shown, std::regex("^quillmark: [^\n]*/payroll.txt:4: printer Capture did not take the job: "
                        "the print spooler does not answer \\([^\n]+\\); "
                        "3 records printed before it; --lines 4- prints the rest\n")))
      << shown;
  EXPECT_NE(shown.find("Sent 3 jobs to Capture\nStopped at line 4; --lines 4- prints the rest.\n"),
            std::string::npos)
      << shown;
}

TEST_F(CupsPrinterTest, AStoppedQueueIsListedAsSuchAndTheRunSaysItsJobsWait) {
  spooler_->Admin({"/usr/sbin/cupsdisable", "-r", "toner low", "Capture"});
  spooler_->Admin({"/usr/sbin/lpadmin", "-p", "Other", "-E", "-v", "capture:/", "-m", "raw"});
  spooler_->Admin({"/usr/sbin/cupsreject", "Other"});
  WriteExport({Payg()});

  ProcessResult r = Quillmark("\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  2) Capture (default, stopped: toner low)\n"
                       "  3) Other (rejecting jobs)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Sent 1 job to Capture\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "quillmark: printer Capture is stopped: toner low; the jobs wait in its queue until "
            "it is started\n");
  spooler_->Admin({"/usr/sbin/cupsenable", "Capture"});
  EXPECT_EQ(Titles().size(), 1u);
}

TEST_F(CupsPrinterTest, TheFormStandsAtTheOriginOfANarrowMarginQueue) {
  // 2 mm from the left edge, 1.5 mm from the top: less than the 3.53 mm
  // Qt keeps at the least.
  spooler_->AddQueue("Narrow", PassThroughPpd("A4", 595, 842, "5.67 0 595 837.75"));
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("\n", "Narrow");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto pages = PdfWords(jobs[0].pdf);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* title = FindWord(pages[0], "PAYG");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x_min, 37 + 2.0, 0.05);
  EXPECT_NEAR(title->y_min, 15 + 1.5, 0.05);
}

TEST_F(CupsPrinterTest, ADuplexDefaultPostScriptQueueGetsOneSidedJobs) {
  std::string ppd = GenericPostScriptPpd();
  if (ppd.empty()) GTEST_SKIP() << "ppdc is not installed";
  spooler_->AddQueue("Laser", ppd, {"PageSize=A4", "Option1=True", "Duplex=DuplexNoTumble"});
  std::vector<SampleRecord> records = SampleRecords();
  auto etp = std::find_if(records.begin(), records.end(),
                          [](const SampleRecord& r) { return r.type == 3; });
  ASSERT_NE(etp, records.end());
  WriteExport({etp->text});

  ProcessResult r = Quillmark("\n", "Laser");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  std::ifstream in(jobs[0].pdf, std::ios::binary);
  std::string postscript((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(postscript.starts_with("%!PS")) << "through the real filters";
  EXPECT_EQ(postscript.find("/Duplex true"), std::string::npos);
  EXPECT_NE(postscript.find("/Duplex false"), std::string::npos);
}

// What a queue's filters handed its backend, as text.
std::string Captured(const CapturedJob& job) {
  std::ifstream in(job.pdf, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Through the Generic PostScript driver's filters, Latin text stays in
// outline fonts; a name in another script still prints. The filters
// (Ghostscript's ps2write) carry the page's objects in the PostScript: a
// bitmap font is a Type 3 font whose glyph procedures are image masks, an
// outline font a TrueType font with its font file. (The words "FontType 3"
// and "imagemask" are in the reader's own procedures either way.)
TEST_F(CupsPrinterTest, ALatinRecordReachesAPostScriptLaserInOutlineFonts) {
  std::string ppd = GenericPostScriptPpd();
  if (ppd.empty()) GTEST_SKIP() << "ppdc is not installed";
  spooler_->AddQueue("Laser", ppd, {"PageSize=A4"});
  const SampleRecord latin = SampleRecords().front();
  std::string other = Payg();
  const std::size_t surname = other.find("\tv8\t");
  ASSERT_NE(surname, std::string::npos);
  other.replace(surname + 1, 2, "\u738B\u5C0F\u660E");
  WriteExport({latin.text, other});

  ProcessResult r = Quillmark("\n", "Laser");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  const std::string outlines = Captured(jobs[0]);
  ASSERT_TRUE(outlines.starts_with("%!PS")) << "through the real filters";
  EXPECT_EQ(outlines.find("/Subtype/Type3"), std::string::npos) << "no bitmap font";
  EXPECT_EQ(outlines.find("PDF CharProc"), std::string::npos) << "no glyph procedures";
  EXPECT_EQ(outlines.find("/IM true"), std::string::npos) << "no glyph drawn as an image mask";
  EXPECT_NE(outlines.find("/Subtype/TrueType"), std::string::npos) << "the faces as fonts";
  EXPECT_NE(outlines.find("PDF FontFile"), std::string::npos) << "with their outlines";
  // The printer's interpreter finds the characters in those fonts (a bitmap
  // font's glyphs read back as nothing of the kind).
  const std::string read = RunProcess({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                       "-sDEVICE=txtwrite", "-sOutputFile=-", jobs[0].pdf},
                                      "", "/")
                               .out;
  EXPECT_NE(read.find("PAYG Payment Summary - Individual Non Business"), std::string::npos) << read;
  EXPECT_NE(read.find("Helen Louise MARSHALL"), std::string::npos) << read;
  const std::string mixed = Captured(jobs[1]);
  ASSERT_TRUE(mixed.starts_with("%!PS"));
  EXPECT_NE(mixed.find("%%Page: 1 1"), std::string::npos)
      << "the record with another script prints";
  EXPECT_NE(mixed.find("/Subtype/TrueType"), std::string::npos) << "its Latin text in outlines";
}

// The program's printer in this process, on the spooler's raw queue.
class CupsPrinterInProcessTest : public CupsPrinterTest {
 protected:
  Job PaygJob() {
    Job job;
    job.title = "PAYG payment summary 1";
    PageItem text;
    text.x = 37, text.y = 15;
    text.font = {"Times New Roman", 10, true};
    text.text = "PAYG";
    text.width = metrics_.WidthMm(text.font, text.text);
    job.pages.push_back({{text}});
    return job;
  }
  TextMetrics metrics_;
};

TEST_F(CupsPrinterInProcessTest, EveryJobAsksForTheCopiesOneSidedUnscaledA4Portrait) {
  CupsPrinter printer("Capture", metrics_, CupsJobSettings{2});
  printer.PrintJob(PaygJob());
  printer.PrintJob(PaygJob());
  std::ostringstream out, err;
  printer.Finish(true, out, err);
  EXPECT_EQ(out.str(), "Sent 2 jobs to Capture, 2 copies each\n");
  EXPECT_EQ(err.str(), "");
  std::vector<CapturedJob> jobs = spooler_->Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const CapturedJob& job : jobs) {
    EXPECT_EQ(job.copies, "2");
    for (const char* option :
         {"sides=one-sided", "print-scaling=none", "media=A4", "orientation-requested=3"})
      EXPECT_NE((" " + job.options + " ").find(std::string(" ") + option + " "), std::string::npos)
          << option << " in " << job.options;
  }
  EXPECT_EQ(PdfPageCount(jobs[0].pdf), 1) << "the copies are the spooler's, not pages";
}

// A driverless printer says over IPP what it reaches: the queue CUPS makes
// for it has the margins, and the form stands at that origin on what the
// printer receives.
TEST_F(CupsPrinterInProcessTest, TheFormStandsAtTheOriginADriverlessPrinterReports) {
  if (!IppPrinter::Installed()) GTEST_SKIP() << "ippeveprinter or avahi-daemon is not installed";
  // 2 mm left, 1.5 mm top, 5 mm right, 7 mm bottom: every side its own.
  IppPrinter ipp(200, 150, 500, 700);
  ASSERT_NO_FATAL_FAILURE(AddDriverlessQueue("Driverless", ipp.uri()));
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("\n", "Driverless");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(spooler_->Jobs().empty()) << "nothing on the capture queue";
  std::vector<std::string> received = ipp.Documents();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(PdfInfoField(received[0], "Producer"), "quillmark") << "the document as it was sent";
  auto pages = PdfWords(received[0]);
  ASSERT_EQ(pages.size(), 1u);
  // The title's form position is (37, 15).
  const PdfWord* title = FindWord(pages[0], "PAYG");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x_min, 37 + 2.0, 0.05);
  EXPECT_NEAR(title->y_min, 15 + 1.5, 0.05);
  ASSERT_EQ(Quillmark("1\n").status, 0);
  ExpectWordsMovedBy(received[0], PdfFile(1), 2.0, 1.5);

  // The checks' edge is where the right and bottom margins begin.
  CupsPrinter printer("Driverless", metrics_);
  EXPECT_TRUE(printer.printable_area_from_cups());
  PageArea area = printer.PrintableArea();
  EXPECT_NEAR(area.width, 210 - 2 - 5, 0.02);
  EXPECT_NEAR(area.height, 297 - 1.5 - 7, 0.02);
}

// A driverless printer that takes only PWG raster gets the page as CUPS's
// filters render it: the ink stands where the PDF file's does, moved from
// the PDF files' origin to the printer's, and keeps its size.
TEST_F(CupsPrinterTest, ARasterDriverlessPrinterGetsTheFormAtItsOriginUnscaled) {
  if (!IppPrinter::Installed()) GTEST_SKIP() << "ippeveprinter or avahi-daemon is not installed";
  IppPrinter ipp(200, 150, 500, 700, "image/pwg-raster");
  ASSERT_NO_FATAL_FAILURE(AddDriverlessQueue("Raster", ipp.uri()));
  WriteExport({SampleRecords().front().text});

  ProcessResult r = Quillmark("\n", "Raster");
  ASSERT_EQ(r.status, 0) << r.err;
  spooler_->Jobs();
  std::vector<std::string> received = ipp.Documents();
  ASSERT_EQ(received.size(), 1u);
  ASSERT_TRUE(received[0].ends_with(".pwg")) << received[0];
  std::string paper = (dir_ / "paper.pdf").string();
  ASSERT_TRUE(PwgRasterToPdf(received[0], paper));
  ASSERT_EQ(Quillmark("1\n").status, 0);

  std::optional<InkBox> printed = PdfInkBox(paper, 1);
  std::optional<InkBox> file = PdfInkBox(PdfFile(1), 1);
  ASSERT_TRUE(printed && file);
  // 600 dpi in both renderings: a pixel is 0.04 mm.
  EXPECT_NEAR(printed->left, file->left - kPdfOriginMm + 2.0, 0.1);
  EXPECT_NEAR(printed->top, file->top - kPdfOriginMm + 1.5, 0.1);
  EXPECT_NEAR(printed->right - printed->left, file->right - file->left, 0.1) << "unscaled";
  EXPECT_NEAR(printed->bottom - printed->top, file->bottom - file->top, 0.1) << "unscaled";
}

TEST_F(CupsPrinterInProcessTest, ThePrintableAreaIsTheDriversWhenItReportsOneElseQts) {
  spooler_->AddQueue("Margins", PassThroughPpd("A4", 595, 842, "12 18 583 824"));
  CupsPrinter margins("Margins", metrics_);
  EXPECT_TRUE(margins.printable_area_from_cups());
  PageArea area = margins.PrintableArea();
  EXPECT_NEAR(area.width, (583 - 12) * kMmPerPoint, 0.02);
  EXPECT_NEAR(area.height, (824 - 18) * kMmPerPoint, 0.02);
  // A raw queue reports nothing of the printer behind it.
  CupsPrinter raw("Capture", metrics_);
  EXPECT_FALSE(raw.printable_area_from_cups());
  EXPECT_GT(raw.PrintableArea().width, 0);
}

}  // namespace
}  // namespace quillmark
