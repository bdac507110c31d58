// The built program as a user's shell runs it: arguments, dialog answers on
// stdin, exit status, the one stderr line, and the PDF files it leaves.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "printers/pdf_page_origin.h"
#include "testing/test_pdf.h"
#include "testing/test_records.h"
#include "testing/test_spooler.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::ProcessResult;
using common::test::RunProcess;
using common::test::SplitLines;

// Without a display and without a print spooler: the terminal dialog with
// the PDF printer as its only entry.
const common::test::EnvironmentChanges kNoDesktop =
    common::test::WithoutDesktop({{"CUPS_SERVER", "/nonexistent/cups.sock"}});

// Builds one tab-separated record with no line ending: the type, then fields 1 to count-1, each
// from test::PaygFieldOr(i, "v<i>"). The default of 78 gives fields 0 to 77. Payg("1", 40) gives
// 40 fields in all, which the program reports as "record has 40 fields, field 77 is missing".
// Callers append "\r\n" themselves.
std::string Payg(const std::string& type = "1", int count = 78) {
  std::string line = type;
  for (int i = 1; i < count; ++i) line += "\t" + test::PaygFieldOr(i, "v" + std::to_string(i));
  return line;
}

// Each test gets a fresh temporary folder. It is the working folder of every run, so the relative
// paths in arguments and the PDF names the program prints both resolve inside it.
class ProgramTest : public ::testing::Test {
 protected:
  // Puts the built binary first as argv[0] and feeds answers on stdin as the dialog's input. It
  // runs with kNoDesktop, so the terminal dialog is the one shown.
  ProcessResult Quillmark(std::vector<std::string> args, const std::string& answers) {
    args.insert(args.begin(), QUILLMARK_BIN);
    return RunProcess(args, answers, dir_.string(), kNoDesktop);
  }

  // Written in binary mode so "\r\n" line ends and any bytes in the name or contents reach the
  // disk unchanged.
  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }

  // Lists only the top level of the folder. The names are sorted so tests can compare them with a
  // literal vector whatever order the directory yields.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The type 1 records of the bundled sample.
  std::vector<std::string> SampleRecords() const {
    std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                     std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> records;
    std::string text = all.str();
    // Splits only on "\r\n". A line without it, such as the last one, runs to the end of the text,
    // and start is then set to text.size() to end the loop. Only lines beginning "1\t" are kept,
    // so records of other types and blank lines drop out.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\r\n", start);
      std::string line = text.substr(start, end - start);
      if (line.starts_with("1\t")) records.push_back(line);
      start = end == std::string::npos ? text.size() : end + 2;
    }
    return records;
  }

  common::test::TempDir temp_;
  // Must stay declared after temp_. Members are initialised in declaration order, so moving it up
  // would call path() on a TempDir not yet constructed.
  fs::path dir_ = temp_.path();
};

// Without a desktop to ask in, a missing path is an error of one line, as
// every other error is; the usage text is for --help.
TEST_F(ProgramTest, WithoutAnArgumentItSaysSoInOneLineAndHelpShowsHowToUseIt) {
  // With no arguments nothing goes to stdout and the exit status is 2. This is the same one-line
  // error form every other failing run uses.
  ProcessResult r = Quillmark({}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quillmark: no export file given (see quillmark --help)\n");

  r = Quillmark({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("usage: quillmark [options] <export file>\n"));
  r = Quillmark({"--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("quillmark ")) << r.out;
}

TEST_F(ProgramTest, APathThatCannotBeReadStopsBeforeTheDialog) {
  // "1\n" is offered on stdin, but stdout must stay empty. That proves the open failure is
  // reported before the dialog is printed or read.
  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "") << "no dialog";
  EXPECT_EQ(r.err, "quillmark: cannot open payroll.txt: No such file or directory\n");

  fs::create_directory(dir_ / "exports");
  // A folder opens but is not a regular file, so it gets its own message and still exits 2.
  r = Quillmark({"exports"}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: exports is not a regular file\n");
}

TEST_F(ProgramTest, APathWithBlanksNeedsNoQuotesAndFailsWithThem) {
  Write("my payroll.txt", Payg() + "\r\n");
  // The two arguments are joined with one blank into the single path "my payroll.txt". The output
  // name keeps the blank, as "my payroll-0001.pdf".
  ProcessResult r = Quillmark({"my", "payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("Wrote my payroll-0001.pdf\n")) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "my payroll-0001.pdf"));

  // Quotes inside an argument are taken literally as part of the name, so this path does not
  // exist.
  r = Quillmark({"\"my payroll.txt\""}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: cannot open \"my payroll.txt\": No such file or directory\n");
}

TEST_F(ProgramTest, CancelInTheDialogExitsOneQuietly) {
  Write("payroll.txt", Payg() + "\r\n");
  // The answers are: "c", the word Cancel, end of input with no answer at all, and an invalid
  // answer followed by c. Each must exit 1 with nothing on stderr. The check after the loop shows
  // that no file was made.
  for (const char* answers : {"c\n", "Cancel\n", "", "x\nc\n"}) {
    ProcessResult r = Quillmark({"payroll.txt"}, answers);
    EXPECT_EQ(r.status, 1) << answers;
    EXPECT_EQ(r.err, "") << answers;
    EXPECT_TRUE(
        r.out.starts_with("Select Printer For PAYGW Summaries\n"
                          "  1) PDF files  ./payroll-NNNN.pdf (default)\n"
                          "Printer [1]: "))
        << r.out;
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"payroll.txt"});
}

// Qt told to use X while only a Wayland display answers would end the
// program as it starts; the terminal dialog serves instead.
TEST_F(ProgramTest, ADisplayOfAnotherKindThanQtIsToldToUseMeansTheTerminalDialog) {
  Write("payroll.txt", Payg() + "\r\n");
  // A listening Unix socket at an absolute path stands in for a Wayland compositor that answers.
  // QT_QPA_PLATFORM=xcb points Qt at X, which kNoDesktop leaves without a display.
  std::string compositor = (dir_ / "wayland-0").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most sizeof sun_path - 1 bytes. The zeroed sockaddr_un keeps the path terminated.
  std::strncpy(address.sun_path, compositor.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  common::test::EnvironmentChanges env = kNoDesktop;
  env["WAYLAND_DISPLAY"] = compositor;
  env["QT_QPA_PLATFORM"] = "xcb";
  ProcessResult r = RunProcess({QUILLMARK_BIN, "payroll.txt"}, "c\n", dir_.string(), env);
  ::close(fd);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with("Select Printer For PAYGW Summaries\n")) << r.out;
}

TEST_F(ProgramTest, ARecordThatFailsPartWayLeavesNoFileAndOneLineOnStderr) {
  Write("payroll.txt",
        Payg() + "\r\n" + Payg("4") + "\r\n" + Payg("1", 40) + "\r\n" + Payg() + "\r\n");
  // A bare Enter takes the dialog's default entry, the PDF printer.
  ProcessResult r = Quillmark({"payroll.txt"}, "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt:3: record has 40 fields, field 77 is missing; "
            "1 record printed before it\n");
  EXPECT_TRUE(
      r.out.ends_with("Printer [1]: Wrote payroll-0001.pdf\n"
                      "Skipped 1 record of other types.\n"
                      "Stopped at line 3; --lines 4- prints the rest.\n"))
      << r.out;
  EXPECT_EQ(Files(), (std::vector<std::string>{"payroll-0001.pdf", "payroll.txt"}));
}

TEST_F(ProgramTest, AFolderThatCannotBeWrittenStopsBeforeTheFirstRecord) {
  Write("payroll.txt", Payg() + "\r\n");
  ProcessResult r =
      RunProcess({QUILLMARK_BIN, (dir_ / "payroll.txt").string()}, "1\n", "/proc", kNoDesktop);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("quillmark: cannot write in /proc/: ")) << r.err;
  EXPECT_EQ(SplitLines(r.err).size(), 1u);
  EXPECT_EQ(r.out.find("Wrote"), std::string::npos);
}

TEST_F(ProgramTest, TheSamplePrintsOneOnePageFilePerRecordWithTheTitleAndAmountsInPlace) {
  std::vector<std::string> records = SampleRecords();
  // At least two records, so the closing line names a range of files rather than one.
  ASSERT_GE(records.size(), 2u);
  std::string file;
  for (const std::string& r : records) file += r + "\r\n";
  Write("payroll-export.txt", file);

  // "garbage" is not a valid choice. The retry prompt gives the range 1 to 1 because the PDF
  // printer is the only entry; the second answer then picks it.
  ProcessResult r = Quillmark({"payroll-export.txt"}, "garbage\n1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Please answer with a number from 1 to 1, or c to cancel.\n"),
            std::string::npos);
  char last[32];
  // The last file number is zero-padded to four digits. For example, 4 records give "0004".
  std::snprintf(last, sizeof last, "%04zu", records.size());
  EXPECT_TRUE(r.out.ends_with("Wrote payroll-export-0001.pdf to payroll-export-" +
                              std::string(last) + ".pdf\n"))
      << r.out;
  // The export itself plus one PDF per record. Any extra entry would be a temporary file left
  // behind.
  EXPECT_EQ(Files().size(), records.size() + 1) << "no temporary file is left";

  for (std::size_t k = 1; k <= records.size(); ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "payroll-export-%04zu.pdf", k);
    std::string path = (dir_ / name).string();
    EXPECT_EQ(PdfPageCount(path), 1) << name;
    for (const std::string& font : PdfFontNames(path))
      EXPECT_NE(font.find("LiberationSerif"), std::string::npos) << font;
  }
  auto pages = PdfWords((dir_ / "payroll-export-0001.pdf").string());
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* title = FindWord(pages[0], "PAYG");
  ASSERT_NE(title, nullptr);
  // Form positions from the PDF printer's origin.
  const double o = kPdfOriginMm;
  EXPECT_NEAR(title->x_min, o + 37, 0.1);
  EXPECT_NEAR(title->y_min, o + 15, 0.1);
  // Gross payments, field 23, right-aligned on x = 95 at y = 108.
  std::vector<std::string> fields;
  std::stringstream split(records[0]);
  // Splitting on tabs puts the type at index 0, so fields[23] is the field the program numbers 23.
  for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
  ASSERT_FALSE(fields[23].empty());
  const PdfWord* gross = FindWord(pages[0], fields[23]);
  ASSERT_NE(gross, nullptr) << fields[23];
  EXPECT_NEAR(gross->x_max, o + 95, 0.1);
  EXPECT_NEAR(gross->y_min, o + 108, 0.1);
}

// The bundled sample as a Unix tool leaves it: line feeds, a record of
// another type and blank lines at the end; readable by its owner only.
TEST_F(ProgramTest, AnExportWithUnixLineEndsPrintsEveryRecordIntoFilesAsPrivateAsItself) {
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::stringstream sample;
  sample << in.rdbuf();
  std::string file;
  // Drops every carriage return, leaving Unix line ends. A final line feed is added if missing, so
  // the appended type 4 record starts a line of its own.
  for (char c : sample.str())
    if (c != '\r') file += c;
  if (!file.ends_with('\n')) file += '\n';
  Write("payroll.txt", file + "4\tanother type\n\n\n");
  // The export is readable and writable by its owner only. The loop below expects each PDF to
  // carry exactly those permissions.
  ASSERT_EQ(::chmod((dir_ / "payroll.txt").c_str(), 0600), 0);

  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The two blank lines at the end are passed over in silence; only the type 4 record is counted
  // as skipped.
  EXPECT_TRUE(
      r.out.ends_with("Printer [1]: Wrote payroll-0001.pdf to payroll-0009.pdf\n"
                      "Skipped 1 record of other types.\n"))
      << r.out;
  for (int k = 1; k <= 9; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "payroll-%04d.pdf", k);
    EXPECT_EQ(fs::status(dir_ / name).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  // The fifth file is a two-page ETP summary, so that document type passes through this path too.
  EXPECT_EQ(PdfPageCount((dir_ / "payroll-0005.pdf").string()), 2) << "an ETP payment summary";
  EXPECT_EQ(Files().size(), 10u);
}

// An export's name may hold a line feed or a terminal's escape sequence;
// wherever the terminal shows it, it is escaped as in the error lines.
TEST_F(ProgramTest, AnExportsNameIsShownEscapedInTheDialogTheClosingLineAndTheWarning) {
  // The name holds a line feed and an ESC sequence that would clear a terminal. The shown form
  // writes them as \n and \x1b, as the error lines do.
  const std::string name = "pay\nroll\x1b[2J";
  const std::string shown = "pay\\nroll\\x1b[2J";
  Write(name + ".txt", Payg() + "\r\n");
  // A stale -0005.pdf that this one-record run will not write. It draws the single warning while
  // the exit status stays 0.
  Write(name + "-0005.pdf", "from an earlier run");

  ProcessResult r = Quillmark({name + ".txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  1) PDF files  ./" + shown + "-NNNN.pdf"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Printer [1]: Wrote " + shown + "-0001.pdf\n")) << r.out;
  EXPECT_EQ(r.err, "quillmark: warning: " + shown + "-0005.pdf is left from an earlier run\n");
}

// What would vanish without a word on paper is told on stderr, one line
// each, and counted after the closing line; the file is printed all the
// same, as the form lays it out.
TEST_F(ProgramTest, WhatTheFormCannotShowIsToldAndTheRecordStillPrinted) {
  const std::string sample = SampleRecords()[0];
  std::vector<std::string> fields;
  // Splits on tabs, keeping empty fields and the last field. The loop runs once more after find
  // returns npos and then stops.
  for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1) {
    tab = sample.find('\t', at);
    fields.push_back(sample.substr(at, tab - at));
  }
  // A code point the test expects no installed font to draw. It is reported as U+10FFFD, yet the
  // file is still written.
  fields[9] = "Helen\U0010FFFD";  // first given name
  fields[11] = "Unit 14, Bellbrook Heights Retirement Village, 1402 Pacific Hwy";  // address
  fields[5] = std::string(2000, 'B');                                              // payer's name
  std::string record = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) record += "\t" + fields[i];
  Write("payroll.txt", record + "\r\n");

  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // One warning per problem, in this fixed order. The closing line counts all three and points to
  // stderr.
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt:1: warning: field 9 has characters no installed font can draw: "
            "U+10FFFD\n"
            "quillmark: payroll.txt:1: warning: field 11 overlaps \"* refer to TaxPack\"\n"
            "quillmark: payroll.txt:1: warning: field 5 runs past the edge of the page\n");
  EXPECT_TRUE(
      r.out.ends_with("Printer [1]: Wrote payroll-0001.pdf\n"
                      "Gave 3 warnings (see stderr).\n"))
      << r.out;
  auto pages = PdfWords((dir_ / "payroll-0001.pdf").string());  // qpdf --check too
  ASSERT_EQ(pages.size(), 1u);
  // The long address is still printed where the form puts it, overlapping the form's own text
  // rather than being dropped.
  EXPECT_NE(FindWord(pages[0], "Retirement"), nullptr) << "the address as the form lays it out";
  EXPECT_NE(FindWord(pages[0], "TaxPack"), nullptr);
}

// The options, each through the program as a script runs it.

// Three PAYG records, one for each of these payees, as line 1, 2 and 4, a
// record of another type on line 3.
std::string ThreePayees() {
  // Overrides field 8 (surname) and field 9 (first name) in an otherwise Payg-style record.
  auto payee = [](const std::string& surname, const std::string& first) {
    std::string line = "1";
    for (int i = 1; i < 78; ++i)
      line += "\t" + (i == 8   ? surname
                       : i == 9 ? first
                                : test::PaygFieldOr(i, "v" + std::to_string(i)));
    return line + "\r\n";
  };
  return payee("NGUYEN", "Thanh") + payee("O'BRIEN", "Mary Jane") + Payg("4") + "\r\n" +
         payee("../..", "");
}

TEST_F(ProgramTest, OutputPutsTheFilesInAFolderMadeForThemOpenToTheOwnerOnly) {
  Write("payroll.txt", ThreePayees());
  // --output makes both missing folders, "2026" and "2026/summaries". With --pdf and empty stdin
  // there is no dialog. The files are numbered 1 to 3 by PAYG record, not by line.
  ProcessResult r = Quillmark({"--pdf", "--output", "2026/summaries", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wrote 2026/summaries/payroll-0001.pdf to 2026/summaries/payroll-0003.pdf\n"
            "Skipped 1 record of other types.\n");
  for (const char* folder : {"2026", "2026/summaries"})
    EXPECT_EQ(fs::status(dir_ / folder).permissions(), fs::perms::owner_all) << folder;
  EXPECT_EQ(PdfPageCount((dir_ / "2026/summaries/payroll-0003.pdf").string()), 1);

  // A folder that is there keeps its mode; without --pdf the dialog offers it.
  fs::create_directory(dir_ / "shared");
  // An existing folder with group access must keep that mode after the run.
  fs::permissions(dir_ / "shared", fs::perms::owner_all | fs::perms::group_all);
  r = Quillmark({"--output", "shared/", "payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("Select Printer For PAYGW Summaries\n"
                        "  1) PDF files  shared/payroll-NNNN.pdf (default)\n"))
      << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "shared/payroll-0003.pdf"));
  EXPECT_EQ(fs::status(dir_ / "shared").permissions(), fs::perms::owner_all | fs::perms::group_all);

  // A folder below a regular file cannot be made. The system's "Not a directory" reason is passed
  // through in one line with exit 2.
  r = Quillmark({"--pdf", "--output", "payroll.txt/x", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: cannot make the folder payroll.txt/x: Not a directory\n");
}

TEST_F(ProgramTest, PdfAndPrinterNeedNoDialog) {
  Write("payroll.txt", ThreePayees());
  // --pdf chooses the PDF printer, so nothing is read from stdin and the output holds only the
  // closing lines.
  ProcessResult r = Quillmark({"--pdf", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote payroll-0001.pdf to payroll-0003.pdf\nSkipped 1 record of other types.\n")
      << "no dialog";

  // No spooler answers here: there is no queue of that name.
  r = Quillmark({"--printer", "office-laser", "payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "quillmark: there is no printer queue named \"office-laser\"; no queues are set up\n");
}

// A queue is named exactly on the command line; in the dialog, by its
// number or its name, its case aside.
TEST_F(ProgramTest, PrinterSendsToTheQueueNamedAndSaysHowManyJobs) {
  // Needs a real cupsd; the test is skipped where none is installed. The spooler records each job
  // it receives instead of printing it.
  if (!CaptureSpooler::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  CaptureSpooler spooler;
  spooler.AddQueue("front-desk", PassThroughPpd("A4", 595, 842, "0 0 595 842"));
  common::test::EnvironmentChanges env = kNoDesktop;
  // Points the program at this spooler's socket, replacing the nonexistent one from kNoDesktop.
  env["CUPS_SERVER"] = spooler.socket();
  Write("payroll.txt", ThreePayees());
  auto run = [&](std::vector<std::string> args, const std::string& answers) {
    args.insert(args.begin(), QUILLMARK_BIN);
    return RunProcess(args, answers, dir_.string(), env);
  };

  ProcessResult r = run({"--printer", "front-desk", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Sent 3 jobs to front-desk\nSkipped 1 record of other types.\n");

  // On the command line the name must match exactly, so a change of case fails. The error lists
  // every queue the spooler has.
  r = run({"--printer", "Front-Desk", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "quillmark: there is no printer queue named \"Front-Desk\"; the queues are: Capture, "
            "front-desk\n");

  r = run({"--lines", "2", "payroll.txt"}, "FRONT-DESK\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("Printer [2]: Sent 1 job to front-desk\n")) << r.out;

  std::vector<CapturedJob> jobs = spooler.Jobs();
  // Three jobs from the first run and one from the dialog run. The failed run sent none.
  ASSERT_EQ(jobs.size(), 4u);
  // The job's title carries the record's file number, 2, from the line chosen.
  EXPECT_EQ(jobs[3].title, "quillmark - PAYG payment summary 2");
}

TEST_F(ProgramTest, CheckTellsEveryLineThatWouldFailAndPrintsNothing) {
  // A record whose only problem is a 2000-character payer's name. That draws a warning but does
  // not count as a failure.
  const std::string past_the_edge = [] {
    std::string line = "1";
    for (int i = 1; i < 78; ++i)
      line += "\t" + (i == 5 ? std::string(2000, 'B') : test::PaygFieldOr(i, "v"));
    return line;
  }();
  // The totals after the counts: two PAYG summaries of one payee (the
  // made-up records share a tax file number) with no amounts.
  const std::string totals =
      "Totals of the records checked:\n"
      "  PAYG payment summaries: 2\n"
      "  Employee details sheets: 0\n"
      "  ETP payment summaries: 0\n"
      "  Payees: 1\n"
      "  Substitutes for a tax file number: none\n"
      "PAYG payment summaries:\n"
      "  Gross payments                                          0.00\n"
      "  Total tax withheld                                      0.00\n"
      "  Total allowances                                        0.00\n"
      "  Lump sum A                                              0.00\n"
      "  Lump sum B                                              0.00\n"
      "  Lump sum D                                              0.00\n"
      "  Lump sum E                                              0.00\n"
      "  CDEP payments                                           0.00\n"
      "  Reportable fringe benefits                              0.00\n"
      "  Reportable employer superannuation                      0.00\n"
      "ETP payment summaries:\n"
      "  Gross amount                                            0.00\n"
      "  Tax withheld                                            0.00\n"
      "  Assessable amount                                       0.00\n"
      "  Pre July 1983 component                                 0.00\n"
      "  Post June 1983 untaxed element                          0.00\n"
      "  Post June 1994 invalidity component                     0.00\n";
  struct Case {
    std::string file;
    int status;
    std::string out, err;
  };
  // The first case mixes failures: a non-numeric type, short records and an empty line. Any
  // failing line makes the status 2. The second case has only a skipped record and a warning, so
  // the status is 0.
  const Case cases[] = {
      {Payg() + "\r\n" + Payg("X") + "\r\n" + Payg("1", 40) + "\r\n\r\n" + Payg("1", 40) + "\r\n" +
           past_the_edge + "\r\n",
       2, "Checked 5 records: 4 would fail\nGave 1 warning (see stderr).\n" + totals,
       "quillmark: payroll.txt:2: record type \"X\" is not a number\n"
       "quillmark: payroll.txt:3: record has 40 fields, field 77 is missing\n"
       "quillmark: payroll.txt:4: empty line\n"
       "quillmark: payroll.txt:5: record has 40 fields, field 77 is missing\n"
       "quillmark: payroll.txt:6: warning: field 5 runs past the edge of the page\n"},
      {Payg() + "\r\n" + Payg("4") + "\r\n" + past_the_edge + "\r\n", 0,
       "Checked 2 records: all would print\nSkipped 1 record of other types.\n"
       "Gave 1 warning (see stderr).\n" + totals,
       "quillmark: payroll.txt:3: warning: field 5 runs past the edge of the page\n"},
  };
  for (const Case& c : cases) {
    // Rewritten for each case, and the same name is checked afterwards. --check must leave no PDF
    // behind in either case.
    Write("payroll.txt", c.file);
    ProcessResult r = Quillmark({"--check", "payroll.txt"}, "");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Files(), std::vector<std::string>{"payroll.txt"}) << "nothing printed";
  }
}

// The bundled sample's numbers all pass and its totals follow the check; a
// wrong number is told by a printing run as well, and the record printed.
TEST_F(ProgramTest, CheckTotalsTheSampleAndAWrongNumberWarnsWhenPrinted) {
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::stringstream sample;
  sample << in.rdbuf();
  // The whole sample as it ships, with its CRLF line ends and records of every type.
  Write("payroll.txt", sample.str());
  ProcessResult r = Quillmark({"--check", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Checked 9 records: all would print\nTotals of the records "
                                "checked:\n  PAYG payment summaries: 4\n"))
      << r.out;
  EXPECT_NE(r.out.find("  Total tax withheld                                 24,170.00\n"),
            std::string::npos)
      << r.out;

  std::string record = SampleRecords().at(3);  // DE SILVA's
  // The last digit of DE SILVA's tax file number is changed so it fails the check digit. at(3) and
  // find both rely on the sample holding that record and that number.
  record.replace(record.find("212 909 552"), 11, "212 909 554");
  Write("wrong.txt", record + "\r\n");
  r = Quillmark({"--pdf", "wrong.txt"}, "");
  EXPECT_EQ(r.status, 0);
  // A printing run reports the bad check digit as a warning with the payee's name and the field
  // number. The file is still written and the status stays 0.
  EXPECT_EQ(r.err,
            "quillmark: wrong.txt:1: warning: DE SILVA Anjali: the tax file number \"212 909 "
            "554\" (field 6) fails the tax office's check digit\n");
  EXPECT_EQ(r.out, "Wrote wrong-0001.pdf\nGave 1 warning (see stderr).\n");
}

// Lines a list names beyond the file's last get one word, not silence.
TEST_F(ProgramTest, LinesPastTheEndOfTheFileWarnOnce) {
  std::string file;
  for (int i = 0; i < 9; ++i) file += Payg() + "\r\n";
  Write("payroll.txt", file);
  ProcessResult r = Quillmark({"--pdf", "--lines", "25-,3,20", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt: warning: line 20 is past the end of the file (9 lines)\n");
  EXPECT_EQ(r.out, "Wrote payroll-0003.pdf\nGave 1 warning (see stderr).\n");
  // 5-20 begins inside the file, so its reach past the end is not reported.
  r = Quillmark({"--check", "--lines", "5-20", "payroll.txt"}, "");
  EXPECT_EQ(r.err, "") << "a range that begins inside the file names lines it has";
}

TEST_F(ProgramTest, LinesPrintsOnlyThoseRecordsIntoTheFilesAFullRunGivesThem) {
  // Line 3 would stop a full run; lines outside the list are not laid out.
  Write("payroll.txt", Payg() + "\r\n" + Payg() + "\r\n" + Payg("1", 40) + "\r\n" + Payg("4") +
                           "\r\n" + Payg() + "\r\n" + Payg() + "\r\n");
  // Placeholder files of three bytes each. Any larger one afterwards was replaced by this run.
  for (int k = 1; k <= 6; ++k) Write("payroll-000" + std::to_string(k) + ".pdf", "old");

  ProcessResult r = Quillmark({"--pdf", "--lines", "2,5-", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no word about files numbered past the last";
  EXPECT_EQ(r.out, "Wrote payroll-0002.pdf to payroll-0005.pdf (3 files)\n");
  std::vector<std::string> replaced;
  for (const std::string& name : Files())
    if (name.ends_with(".pdf") && fs::file_size(dir_ / name) > 3) replaced.push_back(name);
  EXPECT_EQ(replaced,
            (std::vector<std::string>{"payroll-0002.pdf", "payroll-0004.pdf", "payroll-0005.pdf"}));

  // Naming the failing line alone still stops the run with exit 2, and none were printed before
  // it.
  r = Quillmark({"--pdf", "--lines", "3", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt:3: record has 40 fields, field 77 is missing; "
            "0 records printed before it\n");

  // A range whose end is below its start is rejected as a usage error.
  r = Quillmark({"--pdf", "--lines", "2-1", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: --lines: \"2-1\" is not a line number or range such as 3, 7-9 or 12- "
            "(see quillmark --help)\n");
}

TEST_F(ProgramTest, NamesPayeeNamesEachFileAfterItsPayeeToo) {
  Write("payroll.txt", ThreePayees());
  // The surname and first name are added to the file name, with the apostrophe and the blank each
  // turned into "-". The "../.." payee with no first name gets a plain numbered name.
  ProcessResult r = Quillmark({"--pdf", "--names", "payee", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wrote payroll-0001-NGUYEN-Thanh.pdf to payroll-0003.pdf\n"
            "Skipped 1 record of other types.\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"payroll-0001-NGUYEN-Thanh.pdf",
                                               "payroll-0002-O-BRIEN-Mary-Jane.pdf",
                                               "payroll-0003.pdf", "payroll.txt"}));
}

TEST_F(ProgramTest, SingleFilePutsEveryRecordsPagesInOneFileInTheirOrder) {
  std::vector<std::string> records = SampleRecords();
  std::string file;
  for (const std::string& record : records) file += record + "\r\n";
  Write("payroll.txt", file);
  fs::create_directory(dir_ / "out");
  // The output folder is made beforehand. The dialog shows a single PDF file named after the
  // export, and the bare Enter takes it.
  ProcessResult r = Quillmark({"--single-file", "--output", "out", "payroll.txt"}, "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("Select Printer For PAYGW Summaries\n"
                        "  1) PDF file  out/payroll.pdf (default)\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Wrote out/payroll.pdf\n")) << r.out;
  std::vector<std::string> in_out;
  for (const auto& entry : fs::directory_iterator(dir_ / "out"))
    in_out.push_back(entry.path().filename());
  // Only the finished file is in the folder.
  EXPECT_EQ(in_out, std::vector<std::string>{"payroll.pdf"}) << "no temporary file is left";
  auto pages = PdfWords((dir_ / "out/payroll.pdf").string());
  // One page per record, since SampleRecords returns only PAYG records.
  ASSERT_EQ(pages.size(), records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::vector<std::string> fields;
    std::stringstream split(records[k]);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    // Only the first word of the surname is searched for, so a surname such as "DE SILVA" still
    // matches a single word.
    std::string surname = fields[8].substr(0, fields[8].find(' '));
    EXPECT_NE(FindWord(pages[k], surname), nullptr) << "page " << k + 1 << ": " << surname;
  }
}

// A run of PAYG records with payees PAYEE00001, PAYEE00002, ... to one
// PDF file: its exit status and peak memory in kilobytes.
std::pair<int, long> SingleFileRunOf(int records, const fs::path& dir, const std::string& name) {
  std::string file;
  for (int k = 1; k <= records; ++k) {
    char surname[16];
    std::snprintf(surname, sizeof surname, "PAYEE%05d", k);
    std::string record = Payg();
    // Finds the field written as v8, which is field 8, the surname, and puts the numbered surname
    // in its place.
    record.replace(record.find("\tv8\t") + 1, 2, surname);
    file += record + "\r\n";
  }
  std::ofstream(dir / name, std::ios::binary) << file;
  // stdout and stderr of the run go to output.txt in the same folder. Each call overwrites it.
  pid_t pid = common::test::StartProcess(
      {QUILLMARK_BIN, "--pdf", "--single-file", "--output", dir.string(), (dir / name).string()},
      kNoDesktop, (dir / "output.txt").string());
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  // ru_maxrss is the child's peak resident size in kilobytes. A death by signal is mapped to 128
  // plus the signal number, as a shell reports it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

// A disk that fills (here a file size limit) while the one file is written
// leaves no file, not even the temporary one, and nothing counts as printed.
TEST_F(ProgramTest, ASingleFileThatCannotBeWrittenIsNotLeftAndNoRecordCountsAsPrinted) {
  std::string file;
  for (int k = 0; k < 300; ++k) file += SampleRecords().front() + "\r\n";
  Write("payroll.txt", file);
  // The shell sets a file size limit and then execs the binary, passed in as $0. The exit status
  // is therefore the program's own.
  ProcessResult r =
      RunProcess({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" --pdf --single-file payroll.txt",
                  QUILLMARK_BIN},
                 "", dir_.string(), kNoDesktop);
  EXPECT_EQ(r.status, 2) << r.err;
  // Nothing counts as printed: the records were laid out, but the one file never came into being.
  EXPECT_EQ(r.out, "Wrote no PDF files\n");
  EXPECT_TRUE(r.err.starts_with("quillmark: payroll.txt:")) << r.err;
  EXPECT_TRUE(
      r.err.ends_with(": cannot write payroll.pdf: File too large; payroll.pdf was not "
                      "written; 0 records printed before it\n"))
      << r.err;
  // Even the partly written temporary file is removed.
  EXPECT_EQ(Files(), std::vector<std::string>{"payroll.txt"});
}

// In the one file of the whole run each record is found by its bookmark
// (its file number, payee and document, at its first page), and the
// file's title names the export in the document information and the XMP
// metadata alike.
TEST_F(ProgramTest, TheSingleFileHasABookmarkPerRecordAndIsTitledByTheExport) {
  fs::copy_file(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                dir_ / "payroll.txt");
  ProcessResult r = Quillmark({"--pdf", "--single-file", "payroll.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string path = (dir_ / "payroll.pdf").string();
  EXPECT_EQ(QpdfProblems(path), "");
  std::string outlines =
      RunProcess({"/usr/bin/qpdf", "--json", "--json-key=outlines", path}, "", "/").out;
  std::vector<std::pair<int, std::string>> bookmarks;
  // Pairs each outline item's 1-based destination page with its title, in the order they appear in
  // qpdf's JSON.
  std::regex item("\"destpageposfrom1\": ([0-9]+),[^}]*?\"title\": \"([^\"]*)\"");
  for (auto it = std::sregex_iterator(outlines.begin(), outlines.end(), item);
       it != std::sregex_iterator(); ++it)
    bookmarks.emplace_back(std::stoi((*it)[1]), (*it)[2]);
  // An ETP payment summary is two pages.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "0001 MARSHALL Helen - PAYG payment summary"},
      {2, "0002 NGUYEN Thanh - PAYG payment summary"},
      {3, "0003 O'BRIEN Patrick - PAYG payment summary"},
      {4, "0004 DE SILVA Anjali - PAYG payment summary"},
      {5, "0005 KELLY Graham - ETP payment summary"},
      {7, "0006 WHITFIELD Norman - ETP payment summary"},
      {9, "0007 TRAN Minh - ETP payment summary"},
      {11, "0008 MARSHALL Helen - employee details sheet"},
      {12, "0009 NGUYEN Thanh - employee details sheet"},
  };
  EXPECT_EQ(bookmarks, expected) << outlines;
  EXPECT_EQ(PdfInfoField(path, "Title"), "quillmark - payroll.txt");
  EXPECT_NE(PdfMetadata(path).find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">quillmark - "
                                   "payroll.txt</rdf:li>"),
            std::string::npos)
      << PdfMetadata(path);
  // A file of one record needs no bookmark.
  r = Quillmark({"--pdf", "--lines", "2", "payroll.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunProcess({"/usr/bin/qpdf", "--json", "--json-key=outlines",
                        (dir_ / "payroll-0002.pdf").string()},
                       "", "/")
                .out.find("\"title\""),
            std::string::npos);
}

// A year end is 20,000 records and more: the one file must not be built
// in memory, yet hold every page in order.
TEST_F(ProgramTest, SingleFileOfManyRecordsTakesNoMoreMemoryThanAFew) {
  const auto [few_status, few_kb] = SingleFileRunOf(500, dir_, "few.txt");
  // Both runs share the folder. output.txt holds the larger run's messages when it fails.
  const auto [many_status, many_kb] = SingleFileRunOf(5000, dir_, "payroll.txt");
  ASSERT_EQ(few_status, 0);
  ASSERT_EQ(many_status, 0) << common::test::ReadFile(dir_ / "output.txt");
  // Peak memory must stay under 64 MB in all and grow by less than 8 MB from 500 to 5000 records.
  // A file built in memory would grow with the record count.
  EXPECT_LT(many_kb, 64 * 1024);
  EXPECT_LT(many_kb - few_kb, 8 * 1024) << "500 records: " << few_kb << " KB, 5000: " << many_kb;

  const std::string path = (dir_ / "payroll.pdf").string();
  EXPECT_EQ(QpdfProblems(path), "");
  EXPECT_EQ(PdfPageCount(path), 5000);
  // Pages at the start, the end and where the file's page tree goes on to
  // its next node, each its own record's (reading all takes poppler 10 s).
  for (int first : {1, 999, 1999, 4998}) {
    std::vector<std::string> pages = PdfPagesText(path, first, first + 2);
    ASSERT_GE(pages.size(), 3u) << "pages " << first << " on";
    for (int k = first; k < first + 3; ++k) {
      char surname[16];
      std::snprintf(surname, sizeof surname, "PAYEE%05d", k);
      EXPECT_NE(pages[k - first].find(surname), std::string::npos) << "page " << k;
    }
  }
}

TEST_F(ProgramTest, TwoDashesEndTheOptions) {
  Write("--check payroll.txt", Payg() + "\r\n");
  // After "--" the remaining arguments are a path even when they look like options. They are
  // joined with a blank, as in the blanks test.
  ProcessResult r = Quillmark({"--pdf", "--", "--check", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote --check payroll-0001.pdf\n");

  // An unknown option gets one error line that names the "--" way to pass a path starting with
  // "-".
  r = Quillmark({"--colour", "payroll.txt"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: unknown option --colour (a path that starts with - goes after --) "
            "(see quillmark --help)\n");
}

// An interrupt stops the run after the job in hand: the files so far stay,
// the closing line says how far it got, and how to print the rest.
TEST_F(ProgramTest, AnInterruptStopsBetweenTwoJobsWithExitThree) {
  std::string file;
  // Far more records than can be printed in the time before the interrupt.
  for (int i = 0; i < 20000; ++i) file += Payg() + "\r\n";
  Write("payroll.txt", file);
  const std::string out = (dir_ / "out").string();
  pid_t pid = common::test::StartProcess(
      {QUILLMARK_BIN, "--pdf", "--output", out, (dir_ / "payroll.txt").string()}, kNoDesktop,
      (dir_ / "output.txt").string());
  // Waits up to 2000 × 5 ms, about 10 seconds, for the first file. The interrupt then lands
  // partway through the run.
  for (int i = 0; i < 2000 && !fs::exists(out + "/payroll-0001.pdf"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The program must catch the interrupt and exit normally with status 3, not be ended by the
  // signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(dir_ / "output.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines = SplitLines(text.str());
  ASSERT_EQ(lines.size(), 2u) << text.str();
  const std::string wrote = "Wrote " + out + "/payroll-0001.pdf to " + out + "/payroll-";
  ASSERT_TRUE(lines[0].starts_with(wrote) && lines[0].ends_with(".pdf")) << lines[0];
  // stoi reads the digits and stops at ".pdf". For example, "0042.pdf" gives 42.
  int written = std::stoi(lines[0].substr(wrote.size()));
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 20000);
  // Each line holds one record here, so the next line to print is the count written plus one.
  std::string next = std::to_string(written + 1);
  EXPECT_EQ(lines[1], "Cancelled before line " + next + "; --lines " + next + "- prints the rest.");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
  // Exactly the files the closing line counts, with no partial one from the job in hand.
  EXPECT_EQ(files, static_cast<std::size_t>(written)) << "no temporary file is left";
}

// On a terminal a run of over a second shows its progress on stderr, one
// line redrawn in place, and clears it before the closing line.
TEST_F(ProgramTest, ALongRunShowsItsProgressOnATerminalAndClearsIt) {
  std::string file;
  for (int i = 0; i < 8000; ++i) file += Payg() + "\r\n";  // some seconds
  Write("payroll.txt", file);
  // Opens a pseudo-terminal master. Its slave becomes the child's stderr, so the program sees a
  // terminal there while stdin and stdout are /dev/null.
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, ::ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  // The child must not keep the master open.
  posix_spawn_file_actions_addclose(&actions, terminal);
  pid_t pid = common::test::SpawnProcess({QUILLMARK_BIN, "--pdf", "--output",
                                          (dir_ / "out").string(), (dir_ / "payroll.txt").string()},
                                         kNoDesktop, actions);
  std::string shown;
  char buffer[4096];
  // Reads until the child's side closes. Once it exits, reading the master ends with an error or
  // end of file.
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  // Carriage return, then erase to end of line: the line is redrawn in place. stderr must start
  // with it.
  const std::string redraw = "\r\033[K[";
  ASSERT_TRUE(shown.starts_with(redraw)) << "nothing before it: " << shown;
  // Some count past the first thousand, whichever the first redraw reaches.
  EXPECT_TRUE(std::regex_search(shown, std::regex("\\] [1-7],[0-9]{3} of 8,000 \\(")))
      << "the count of the total, in thousands: " << shown;
  EXPECT_NE(shown.find(" of 8,000 ("), std::string::npos) << "the count of the total: " << shown;
  EXPECT_NE(shown.find("s left\r\033[K"), std::string::npos) << "the time left: " << shown;
  EXPECT_TRUE(shown.ends_with(")\r\033[K") || shown.ends_with(" left\r\033[K"))
      << "cleared at the end: " << shown;
  // No line feed at all. The closing line went to stdout, which is /dev/null here.
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, redrawn in place";
}

}  // namespace
}  // namespace quillmark
