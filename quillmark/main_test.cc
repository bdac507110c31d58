// The built program as a user's shell runs it: arguments, dialog answers on
// stdin, exit status, the one stderr line, and the PDF files it leaves.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "testing/test_pdf.h"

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

std::string Payg(const std::string& type = "1", int count = 78) {
  std::string line = type;
  for (int i = 1; i < count; ++i) line += "\tv" + std::to_string(i);
  return line;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProcessResult Quillmark(std::vector<std::string> args, const std::string& answers) {
    args.insert(args.begin(), QUILLMARK_BIN);
    return RunProcess(args, answers, dir_.string(), kNoDesktop);
  }

  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }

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
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\r\n", start);
      std::string line = text.substr(start, end - start);
      if (line.starts_with("1\t")) records.push_back(line);
      start = end == std::string::npos ? text.size() : end + 2;
    }
    return records;
  }

  common::test::TempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(ProgramTest, WithoutAnArgumentItShowsHowToUseIt) {
  ProcessResult r = Quillmark({}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("usage: quillmark <export file>\n")) << r.err;

  r = Quillmark({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("usage: quillmark <export file>\n"));
  r = Quillmark({"--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("quillmark ")) << r.out;
}

TEST_F(ProgramTest, APathThatCannotBeReadStopsBeforeTheDialog) {
  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "") << "no dialog";
  EXPECT_EQ(r.err, "quillmark: cannot open payroll.txt: No such file or directory\n");

  fs::create_directory(dir_ / "exports");
  r = Quillmark({"exports"}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: exports is not a regular file\n");
}

TEST_F(ProgramTest, APathWithBlanksNeedsNoQuotesAndFailsWithThem) {
  Write("my payroll.txt", Payg() + "\r\n");
  ProcessResult r = Quillmark({"my", "payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("Wrote my payroll-0001.pdf\n")) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "my payroll-0001.pdf"));

  r = Quillmark({"\"my payroll.txt\""}, "1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quillmark: cannot open \"my payroll.txt\": No such file or directory\n");
}

TEST_F(ProgramTest, CancelInTheDialogExitsOneQuietly) {
  Write("payroll.txt", Payg() + "\r\n");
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
  std::string compositor = (dir_ / "wayland-0").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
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
  ProcessResult r = Quillmark({"payroll.txt"}, "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quillmark: payroll.txt:3: record has 40 fields, field 77 is missing; "
            "1 records printed before it\n");
  EXPECT_TRUE(
      r.out.ends_with("Printer [1]: Wrote payroll-0001.pdf\n"
                      "Skipped 1 record of other types.\n"))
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
  ASSERT_GE(records.size(), 2u);
  std::string file;
  for (const std::string& r : records) file += r + "\r\n";
  Write("payroll-export.txt", file);

  ProcessResult r = Quillmark({"payroll-export.txt"}, "garbage\n1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Please answer with a number from 1 to 1, or c to cancel.\n"),
            std::string::npos);
  char last[32];
  std::snprintf(last, sizeof last, "%04zu", records.size());
  EXPECT_TRUE(r.out.ends_with("Wrote payroll-export-0001.pdf to payroll-export-" +
                              std::string(last) + ".pdf\n"))
      << r.out;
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
  EXPECT_NEAR(title->x_min, 37, 0.1);
  EXPECT_NEAR(title->y_min, 15, 0.1);
  // Gross payments, field 23, right-aligned on x = 95 at y = 108.
  std::vector<std::string> fields;
  std::stringstream split(records[0]);
  for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
  ASSERT_FALSE(fields[23].empty());
  const PdfWord* gross = FindWord(pages[0], fields[23]);
  ASSERT_NE(gross, nullptr) << fields[23];
  EXPECT_NEAR(gross->x_max, 95, 0.1);
  EXPECT_NEAR(gross->y_min, 108, 0.1);
}

// The bundled sample as a Unix tool leaves it: line feeds, a record of
// another type and blank lines at the end; readable by its owner only.
TEST_F(ProgramTest, AnExportWithUnixLineEndsPrintsEveryRecordIntoFilesAsPrivateAsItself) {
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::stringstream sample;
  sample << in.rdbuf();
  std::string file;
  for (char c : sample.str())
    if (c != '\r') file += c;
  if (!file.ends_with('\n')) file += '\n';
  Write("payroll.txt", file + "4\tanother type\n\n\n");
  ASSERT_EQ(::chmod((dir_ / "payroll.txt").c_str(), 0600), 0);

  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(PdfPageCount((dir_ / "payroll-0005.pdf").string()), 2) << "an ETP payment summary";
  EXPECT_EQ(Files().size(), 10u);
}

// What would vanish without a word on paper is told on stderr, one line
// each, and counted after the closing line; the file is printed all the
// same, as the form lays it out.
TEST_F(ProgramTest, WhatTheFormCannotShowIsToldAndTheRecordStillPrinted) {
  const std::string sample = SampleRecords()[0];
  std::vector<std::string> fields;
  for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1) {
    tab = sample.find('\t', at);
    fields.push_back(sample.substr(at, tab - at));
  }
  fields[9] = "Helen\U0010FFFD";  // first given name
  fields[11] = "Unit 14, Bellbrook Heights Retirement Village, 1402 Pacific Hwy";  // address
  fields[5] = std::string(2000, 'B');                                              // payer's name
  std::string record = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) record += "\t" + fields[i];
  Write("payroll.txt", record + "\r\n");

  ProcessResult r = Quillmark({"payroll.txt"}, "1\n");
  EXPECT_EQ(r.status, 0) << r.err;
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
  EXPECT_NE(FindWord(pages[0], "Retirement"), nullptr) << "the address as the form lays it out";
  EXPECT_NE(FindWord(pages[0], "TaxPack"), nullptr);
}

}  // namespace
}  // namespace quillmark
