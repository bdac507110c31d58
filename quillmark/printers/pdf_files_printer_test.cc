/*
 * Tests the PDF-per-job printer on real temporary folders: file names and numbering, modes limited
 * by the export's permissions, names at the file system's length limit, where text and fonts land
 * on the page, the closing line, and warnings about files an earlier run left. The fixture gives
 * each test a fresh folder with the stem "payroll" and builds simple jobs; pages are read back
 * with the PDF test helpers and pdftotext.
 */
#include "printers/pdf_files_printer.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_process.h"
#include "fonts/face.h"
#include "printers/pdf_page_origin.h"
#include "run_error.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::RunProcess;

class PdfFilesPrinterTest : public ::testing::Test {
 protected:
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so names are sorted for comparing with lists.
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Each page holds a bold title "Page N", a rectangle and a line, all at fixed form positions in
  // millimetres.
  static Job TextJob(const std::string& title, int pages = 1) {
    Job job;
    job.title = title;
    for (int p = 0; p < pages; ++p) {
      Page page;
      PageItem title_item;
      title_item.x = 37, title_item.y = 15;
      title_item.font = {"Times New Roman", 14, true};
      title_item.text = "Page " + std::to_string(p + 1);
      page.items.push_back(title_item);
      page.items.push_back({PageItem::Kind::kRectangle, 69, 107, 40, 7, {}, {}, {}});
      page.items.push_back({PageItem::Kind::kLine, 15, 240, 170, 0, {}, {}, {}});
      job.pages.push_back(page);
    }
    return job;
  }

  TextMetrics metrics_;
  common::test::TempDir temp_;
  // temp_ is declared before dir_, so it exists when dir_ is initialised from it; base_ follows
  // from dir_ the same way.
  fs::path dir_ = temp_.path();
  std::string base_ = (dir_ / "payroll").string();
};

// Only the last extension goes, and only from the last path segment; a leading dot is no
// extension, and a trailing one leaves the name.
TEST(PdfFilesNamingTest, TheBaseIsTheExportFilesNameWithoutItsLastExtension) {
  EXPECT_EQ(PdfBaseForExportFile("payroll.txt"), "payroll");
  EXPECT_EQ(PdfBaseForExportFile("/data/exports/payroll.2024.txt"), "payroll.2024");
  EXPECT_EQ(PdfBaseForExportFile("exports.d/payroll"), "payroll");
  EXPECT_EQ(PdfBaseForExportFile(".payroll"), ".payroll");
  EXPECT_EQ(PdfBaseForExportFile("my payroll.txt"), "my payroll");
  EXPECT_EQ(PdfBaseForExportFile("payroll."), "payroll");
}

TEST(PdfFilesNamingTest, JobNumbersHaveAtLeastFourDigits) {
  TextMetrics metrics;
  // Without payee names FileName needs no folder, so "out" need not exist.
  PdfFilesPrinter printer({"out/payroll", 0644}, metrics);
  EXPECT_EQ(printer.FileName(1), "out/payroll-0001.pdf");
  EXPECT_EQ(printer.FileName(12), "out/payroll-0012.pdf");
  // Five digits are kept whole rather than cut to four.
  EXPECT_EQ(printer.FileName(12345), "out/payroll-12345.pdf");
}

TEST_F(PdfFilesPrinterTest, EachJobIsAFileOfItsOwnWithItsPagesAndNothingElseIsLeft) {
  // Files take the export's mode less the umask: 0644 under 027 gives 0640.
  mode_t old_umask = ::umask(027);
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  printer.Prepare();
  printer.PrintJob(TextJob("PAYG payment summary 1"));
  printer.PrintJob(TextJob("ETP payment summary 2", 2));
  ::umask(old_umask);
  // Exactly the two PDFs, with no other file beside them.
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"payroll-0001.pdf", "payroll-0002.pdf"}));
  EXPECT_EQ(PdfPageCount(base_ + "-0001.pdf"), 1);
  EXPECT_EQ(PdfPageCount(base_ + "-0002.pdf"), 2);
  struct stat st;
  ASSERT_EQ(::stat((base_ + "-0001.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "0644 less the umask";
}

// The files hold tax file numbers: nobody may read them who may not read
// the export.
TEST_F(PdfFilesPrinterTest, FilesAreNoMoreOpenThanTheExportFile) {
  struct Case {
    mode_t export_permissions, umask, file_mode;
  };
  // The mode is the export's read and write bits less the umask: 0755 keeps 0644, and 04770 keeps
  // 0660, which umask 007 leaves as it is.
  const Case kCases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0644, 077, 0600},
      {0755, 022, 0644}, {0666, 002, 0664}, {0440, 022, 0440}, {04770, 007, 0660},
  };
  for (const Case& c : kCases) {
    // A file of the same name from an earlier run is open to all.
    std::ofstream(base_ + "-0001.pdf") << "an older file";
    // Its 0666 must not survive: the check below sees the new file's mode.
    ASSERT_EQ(::chmod((base_ + "-0001.pdf").c_str(), 0666), 0);
    mode_t old_umask = ::umask(c.umask);
    PdfFilesPrinter printer({base_, c.export_permissions}, metrics_);
    printer.Prepare();
    printer.PrintJob(TextJob("PAYG payment summary 1"));
    ::umask(old_umask);
    struct stat st;
    ASSERT_EQ(::stat((base_ + "-0001.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file_mode)
        << std::oct << c.export_permissions << " " << c.umask;
    fs::remove(base_ + "-0001.pdf");
  }
}

// The temporary name does not grow with the file's name, so every name the
// folder takes can be written.
TEST_F(PdfFilesPrinterTest, NamesAsLongAsTheFileSystemTakesAreWritten) {
  const long name_max = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  // A limit above 20 leaves name_max - 9 a usable length.
  ASSERT_GT(name_max, 20);
  for (long length : {236L, name_max - 9}) {  // "-0001.pdf" makes it up to 245 and the limit
    std::string base = (dir_ / std::string(static_cast<std::size_t>(length), 'p')).string();
    PdfFilesPrinter printer({base, 0644}, metrics_);
    printer.Prepare();
    printer.PrintJob(TextJob("PAYG payment summary 1"));
    printer.PrintJob(TextJob("PAYG payment summary 2"));
    std::ostringstream out, err;
    printer.Finish(true, out, err);
    // Both files, numbered one after the other, give the "to" form of the closing line.
    EXPECT_EQ(out.str(), "Wrote " + base + "-0001.pdf to " + base + "-0002.pdf\n");
    EXPECT_EQ(PdfPageCount(base + "-0002.pdf"), 1) << length;
    // The temporary names of the form .quillmark-<pid>-<n>.tmp must all be gone.
    EXPECT_EQ(FilesInFolder().size(), 2u) << "no temporary file is left";
    // A fresh folder for the next length.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(PdfFilesPrinterTest, TextStandsWhereThePageSaysInTheTimesMetricFace) {
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  Job job = TextJob("PAYG payment summary 1");
  PageItem amount;
  amount.font = {"Times New Roman", 10, true};
  amount.text = "31,406.00";
  amount.width = metrics_.WidthMm(amount.font, amount.text);
  amount.x = 95 - amount.width;  // as a right-aligned move puts it
  amount.y = 108;
  job.pages[0].items.push_back(amount);
  printer.PrintJob(job);

  auto pages = PdfWords(base_ + "-0001.pdf");
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* title = FindWord(pages[0], "Page");
  ASSERT_NE(title, nullptr);
  // Form positions from the printable area's origin.
  const double o = kPdfOriginMm;
  EXPECT_NEAR(title->x_min, o + 37, 0.1);
  EXPECT_NEAR(title->y_min, o + 15, 0.1) << "the line's top, one Windows ascent above the baseline";
  const PdfWord* number = FindWord(pages[0], "31,406.00");
  ASSERT_NE(number, nullptr);
  // The right edge is where the item's x plus its measured width puts it.
  EXPECT_NEAR(number->x_max, o + 95, 0.1);
  EXPECT_NEAR(number->y_min, o + 108, 0.1);
  // Times New Roman is asked for, and Liberation Serif must stand in for it.
  for (const std::string& font : PdfFontNames(base_ + "-0001.pdf"))
    EXPECT_NE(font.find("LiberationSerif"), std::string::npos) << font;
}

TEST_F(PdfFilesPrinterTest, FilesOfTheSameNameAreReplaced) {
  std::ofstream(base_ + "-0001.pdf") << "an older file";
  // No Prepare here: creating the file opens the folder itself.
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  printer.PrintJob(TextJob("PAYG payment summary 1"));
  EXPECT_EQ(PdfPageCount(base_ + "-0001.pdf"), 1);
}

TEST_F(PdfFilesPrinterTest, TheClosingLineSaysWhichFilesWereWritten) {
  // Each call starts in an empty folder, so no earlier files can bring a warning.
  auto closing = [&](int jobs) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    PdfFilesPrinter printer({base_, 0644}, metrics_);
    for (int k = 0; k < jobs; ++k) printer.PrintJob(TextJob("t"));
    std::ostringstream out, err;
    printer.Finish(true, out, err);
    EXPECT_EQ(err.str(), "");
    return out.str();
  };
  EXPECT_EQ(closing(0), "Wrote no PDF files\n");
  EXPECT_EQ(closing(1), "Wrote " + base_ + "-0001.pdf\n");
  EXPECT_EQ(closing(3), "Wrote " + base_ + "-0001.pdf to " + base_ + "-0003.pdf\n");
}

TEST_F(PdfFilesPrinterTest, FilesLeftFromALongerEarlierRunAreNamed) {
  // Beside them, names of other files that only look like the run's own.
  for (const char* name : {"payroll-0003.pdf", "payroll-0009.pdf", "payroll-00010.pdf",
                           "payroll-x.pdf", "other-0012.pdf", "payroll-0002.pdf",
                           "payroll--draft.pdf", "payroll-0004-.pdf", "payroll-12345678901.pdf"})
    std::ofstream(dir_ / name) << "old";
  // Of these, only 0003 and 0009 are of the run's pattern and past its last number 2; 0002 is
  // replaced by this run, 00010 is not how 10 is written, and the others lack digits, have another
  // stem, an empty payee part or more than nine digits.
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  printer.PrintJob(TextJob("t"));
  printer.PrintJob(TextJob("t"));
  std::ostringstream out, err;
  printer.Finish(true, out, err);
  EXPECT_EQ(err.str(), "quillmark: warning: 2 files, " + base_ + "-0003.pdf to " + base_ +
                           "-0009.pdf, are left from an earlier run\n");

  // Finish can run again on the same printer: with 0009 gone, one file is left to name.
  fs::remove(dir_ / "payroll-0009.pdf");
  std::ostringstream out1, err1;
  printer.Finish(true, out1, err1);
  EXPECT_EQ(err1.str(), "quillmark: warning: " + base_ + "-0003.pdf is left from an earlier run\n");

  std::ostringstream out2, err2;
  printer.Finish(false, out2, err2);
  EXPECT_EQ(err2.str(), "") << "a stopped run says only why it stopped";
}

// A run named otherwise than the one before it (with the payees' names or
// without, or a payee renamed) leaves that run's files of the same numbers:
// they are named as left over too, and this run's own files are not.
TEST_F(PdfFilesPrinterTest, FilesOfTheSameNumbersNamedOtherwiseAreLeftFromAnEarlierRun) {
  struct Case {
    const char* what;
    std::vector<std::string> earlier;
    bool payee_names;
    std::string warning;
  };
  // Each case writes jobs 1 and 2 with the payee parts given below; a file counts as left over
  // when its name is not one this run wrote.
  const Case kCases[] = {
      {"numbered files beside a run named by payee",
       {"payroll-0001.pdf", "payroll-0002.pdf"},
       true,
       "2 files, " + base_ + "-0001.pdf to " + base_ + "-0002.pdf, are"},
      {"files named by payee beside a numbered run",
       {"payroll-0002-NGUYEN-Thanh.pdf"},
       false,
       base_ + "-0002-NGUYEN-Thanh.pdf is"},
      {"a payee renamed since",
       {"payroll-0001-NGUYEN-Tan.pdf"},
       true,
       base_ + "-0001-NGUYEN-Tan.pdf is"},
      {"the same names again",
       {"payroll-0001-SMITH-Jo.pdf", "payroll-0002-NGUYEN-Thanh.pdf"},
       true,
       ""},
  };
  for (const Case& c : kCases) {
    // Empties the folder so that one case's files do not reach the next.
    for (const std::string& name : FilesInFolder()) fs::remove(dir_ / name);
    for (const std::string& name : c.earlier) std::ofstream(dir_ / name) << "old";
    PdfFilesPrinter printer({base_, 0644}, metrics_, c.payee_names);
    printer.Prepare();
    int number = 0;
    for (const char* payee : {"SMITH-Jo", "NGUYEN-Thanh"}) {
      Job job = TextJob("PAYG payment summary");
      job.number = ++number;
      // job.payee goes into the name as given, cut only by bytes, so it is written here in its
      // file-name form.
      job.payee = payee;
      printer.PrintJob(job);
    }
    std::ostringstream out, err;
    printer.Finish(true, out, err);
    // An empty expected warning means nothing at all on err.
    EXPECT_EQ(err.str(), c.warning.empty()
                             ? ""
                             : "quillmark: warning: " + c.warning + " left from an earlier run\n")
        << c.what;
  }
}

TEST_F(PdfFilesPrinterTest, AFolderThatCannotBeWrittenStopsBeforeTheFirstJob) {
  PdfFilesPrinter printer({(dir_ / "missing" / "payroll").string(), 0644}, metrics_);
  try {
    printer.Prepare();
    FAIL() << "Prepare accepted a missing folder";
  } catch (const RunError& e) {
    // The message names the folder with its trailing slash, as PdfFolder keeps it.
    EXPECT_EQ(std::string(e.what()),
              "cannot write in " + (dir_ / "missing").string() + "/: No such file or directory");
  }
  // Prepare fails before any file, trial or not, is made.
  EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(PdfFilesPrinterTest, TextOutsideTheLatinFaceIsPrintedAndExtractsAsWritten) {
  // Names from the payroll are not all Latin. Characters Liberation Serif
  // lacks must still reach the page (from a fallback face), not as empty
  // boxes that extract as some other character.
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  Job job = TextJob("PAYG payment summary 1");
  PageItem name;
  name.x = 30, name.y = 49;
  name.font = {"Times New Roman", 10, false};
  // Characters from several scripts and symbols; some need a face other than Liberation Serif.
  name.text = "Zo\u00eb M\u00fcller \u20ac5 \u6f22\u5b57 \u2713";
  job.pages[0].items.push_back(name);
  printer.PrintJob(job);
  // A second file follows one that needed a fallback face and must still come out whole.
  printer.PrintJob(TextJob("PAYG payment summary 2"));

  auto pages = PdfWords(base_ + "-0001.pdf");
  ASSERT_EQ(pages.size(), 1u);
  // Each word must come out of the text as written, not as other characters.
  for (const char* word : {"Zo\u00eb", "M\u00fcller", "\u20ac5", "\u6f22\u5b57", "\u2713"})
    EXPECT_NE(FindWord(pages[0], word), nullptr) << word;
  const PdfWord* first = FindWord(pages[0], "Zo\u00eb");
  ASSERT_NE(first, nullptr);
  // The first word starts where the item is placed, measured from the page origin.
  EXPECT_NEAR(first->x_min, kPdfOriginMm + 30, 0.1);
  EXPECT_NEAR(first->y_min, kPdfOriginMm + 49, 0.1);
  EXPECT_NE(FindWord(pages[0], "Page"), nullptr);
  EXPECT_EQ(PdfPageCount(base_ + "-0002.pdf"), 1);
}

TEST_F(PdfFilesPrinterTest, RightToLeftTextReadsInItsOwnOrder) {
  // Liberation Serif has Hebrew letters; they must still stand right to
  // left, so that the word reads (and extracts) as written.
  PdfFilesPrinter printer({base_, 0644}, metrics_);
  Job job = TextJob("PAYG payment summary 1");
  PageItem name;
  name.x = 30, name.y = 49;
  name.font = {"Times New Roman", 10, false};
  name.text = "\u05e9\u05dc\u05d5\u05dd";
  job.pages[0].items.push_back(name);
  printer.PrintJob(job);

  // pdftotext with "-" writes the text to standard output, so the word order can be checked.
  std::string text = RunProcess({"/usr/bin/pdftotext", base_ + "-0001.pdf", "-"}, "", "/").out;
  EXPECT_NE(text.find("\u05e9\u05dc\u05d5\u05dd"), std::string::npos) << text;
}

TEST_F(PdfFilesPrinterTest, AFaceWithoutTrueTypeOutlinesIsStillPrinted) {
  // The documents ask for Times New Roman only; a machine whose Times is a
  // CFF face must still get its text, embedded as the face's CFF program.
  if (metrics_.ChainFor({"C059", 10, false}).main_face().outlines() != Face::Outlines::kCff)
    GTEST_SKIP() << "no CFF face C059 here";

  PdfFilesPrinter printer({base_, 0644}, metrics_);
  Job job = TextJob("PAYG payment summary 1");
  PageItem cff;
  cff.x = 20, cff.y = 50;
  cff.font = {"C059", 10, false};
  cff.text = "Outlined";
  job.pages[0].items.push_back(cff);
  printer.PrintJob(job);
  // The same job twice: each file is checked on its own, so the face must be embedded in both.
  printer.PrintJob(job);
  for (const char* name : {"-0001.pdf", "-0002.pdf"}) {
    auto pages = PdfWords(base_ + name);
    ASSERT_EQ(pages.size(), 1u);
    const PdfWord* word = FindWord(pages[0], "Outlined");
    ASSERT_NE(word, nullptr) << name;
    EXPECT_NEAR(word->x_min, kPdfOriginMm + 20, 0.1) << "Qt's writer from the same origin";
    EXPECT_NE(FindWord(pages[0], "Page"), nullptr);
  }
}

// A long export name leaves the payee's part fewer bytes: the name is cut
// to the folder's limit, never inside a character, and every file is
// written.
TEST_F(PdfFilesPrinterTest, PayeeNamesAreCutSoThatTheWholeNameFits) {
  // The stem is chosen from the folder's own limit, so the payee's budget is known exactly.
  const std::size_t name_max = static_cast<std::size_t>(::pathconf(dir_.c_str(), _PC_NAME_MAX));
  // "-0001-" and ".pdf" leave the payee eight bytes.
  const std::string stem(name_max - 18, 'p');
  PdfFilesPrinter printer({(dir_ / stem).string(), 0644}, metrics_, true);
  printer.Prepare();
  Job job = TextJob("PAYG payment summary 1");
  job.number = 1;
  job.payee = "\u5c71\u7530-\u592a\u90ce";  // the eighth byte begins the fourth character
  // Of the 13 bytes, the cut at 8 backs to the start of the fourth character at 7 and then past
  // the dash at 6.
  printer.PrintJob(job);
  job.number = 2;
  job.payee = "NGUYEN-Thanh";
  // Eight ASCII bytes are kept as they are, ending in the T after the dash.
  printer.PrintJob(job);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{stem + "-0001-\u5c71\u7530.pdf",
                                                       stem + "-0002-NGUYEN-T.pdf"}));
}

}  // namespace
}  // namespace quillmark
