// The ETP payment summary as a user gets it: the program run on an export
// file, printing to the PDF printer, and the PDF files read back with
// poppler's tools.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/text_metrics.h"
#include "printers/pdf_page_origin.h"
#include "testing/test_etp_form.h"
#include "testing/test_pdf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using etp_form::Edge;
using etp_form::Expected;

// pdftotext reports boxes in PDF points, 72 to the inch, and an inch is 25.4 mm, so one millimetre
// is about 2.835 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
// How far, in millimetres, a word's measured corner may sit from where the form puts it.
constexpr double kToleranceMm = 0.2;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One word from pdftotext, with its left, top and right edges; the bottom edge is not kept.
struct Word {
  std::string text;
  double x0, y0, x1;  // millimetres
};

// The `&amp;` entity comes last so that an `&` it produces is never taken as the start of one of
// the other entities.
std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&#39;", "'"},
                                                          {"&apos;", "'"},  {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at; (at = s.find(from)) != std::string::npos;)
      s.replace(at, std::string(from).size(), to);
  return s;
}

// The words of each page, with their boxes in millimetres from the PDF
// printer's origin, as the form places them.
std::vector<std::vector<Word>> ReadWords(const fs::path& pdf) {
  fs::path html = pdf;
  html.replace_extension(".html");
  std::string command = "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string text = ReadFile(html);
  std::vector<std::vector<Word>> pages;
  // Each match is either a page tag, with no groups matched, or one word with its xMin, yMin and
  // xMax and its text; yMax is matched but not captured.
  static const std::regex item(
      R"re(<page [^>]*>|<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    // A page tag opens a new list of words.
    if (!m[1].matched) {
      pages.emplace_back();
      continue;
    }
    // Words seen before any page tag have no page to go on and are dropped.
    if (pages.empty()) continue;
    // Both axes are shifted by the same origin, so the boxes compare directly with the form's
    // millimetre positions.
    const double origin = kPdfOriginMm;
    pages.back().push_back({Unescape(m[4]), std::stod(m[1]) / kPointsPerMm - origin,
                            std::stod(m[2]) / kPointsPerMm - origin,
                            std::stod(m[3]) / kPointsPerMm - origin});
  }
  return pages;
}

std::string PdfInfo(const fs::path& pdf) {
  fs::path out = pdf;
  out.replace_extension(".info");
  std::string command = "pdfinfo '" + pdf.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(out);
}

class EtpOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quillmark-etp-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(getpid()));
    // A leftover directory with the same name is cleared first, so that old PDFs cannot satisfy
    // the file checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // After a failure the directory stays, for the PDFs and logs to be inspected.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Writes the records as an export file with CRLF line ends, prints it to
  // the PDF printer (entry 1 of the terminal dialog) and returns the exit
  // status.
  int PrintToPdf(const std::vector<std::vector<std::string>>& records) {
    // Binary mode keeps `\r\n` exactly as written.
    std::ofstream out(dir_ / "etp.txt", std::ios::binary);
    for (const auto& record : records) {
      for (std::size_t i = 0; i < record.size(); ++i) out << (i ? "\t" : "") << record[i];
      out << "\r\n";
    }
    out.close();
    // The program runs inside the test directory so its PDFs land there. printf answers the dialog
    // with entry 1, and the offscreen Qt platform lets it run without a display.
    std::string command = "cd '" + dir_.string() +
                          "' && printf '1\\n' | QT_QPA_PLATFORM=offscreen '" + QUILLMARK_BIN +
                          "' etp.txt > stdout.txt 2> stderr.txt";
    int status = std::system(command.c_str());
    // A run killed by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

// Where the first word of an item starts, in millimetres: its print position
// plus any leading blanks, measured as the printer measures them.
struct Placed {
  std::string text;
  double start;  // where the whole text starts
  double y;
};

// A left edge keeps x. A right edge starts at x minus the text's width, so a 12 mm value ending at
// 167 starts at 155. A continued item starts where the item before it ends, measured in that
// item's own font.
std::vector<Placed> Place(const std::vector<Expected>& items, const Fields& fields,
                          TextMetrics& metrics) {
  std::vector<Placed> placed;
  for (const Expected& e : items) {
    std::string text = e.Text(fields);
    FontSpec font{"Times New Roman", e.points, e.bold};
    double width = metrics.WidthMm(font, text);
    switch (e.edge) {
      case Edge::kLeft: placed.push_back({text, e.x, e.y}); break;
      case Edge::kRight: placed.push_back({text, e.x - width, e.y}); break;
      case Edge::kAfterPrevious: {
        const Placed& before = placed.back();
        // `placed` grows by one for each item, so this is the item placed just before.
        const Expected& prior = items[placed.size() - 1];
        double end = before.start +
                     metrics.WidthMm({"Times New Roman", prior.points, prior.bold}, before.text);
        placed.push_back({text, end, before.y});
        break;
      }
    }
  }
  return placed;
}

// Each item is matched by its first word to the nearest PDF word with the same text, and that
// word's top-left corner must lie within the tolerance.
void ExpectPageMatchesForm(const std::vector<Word>& words, const std::vector<Expected>& items,
                           const Fields& fields, TextMetrics& metrics) {
  std::vector<Placed> placed = Place(items, fields, metrics);
  int marks = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Placed& p = placed[i];
    marks += p.text == "X";
    std::size_t first = p.text.find_first_not_of(' ');
    // An empty or all-blank value prints nothing that pdftotext could report, so it is not looked
    // for.
    if (first == std::string::npos) continue;
    // pdftotext splits at blanks, so only the text up to the first blank after the start can match
    // one word.
    std::string word = p.text.substr(first, p.text.find(' ', first) - first);
    FontSpec font{"Times New Roman", items[i].points, items[i].bold};
    // Leading blanks move the first word right. For "  Benefits", the word starts after two
    // blanks' width in 6-point bold.
    double x = p.start + metrics.WidthMm(font, p.text.substr(0, first));
    const Word* nearest = nullptr;
    double distance = 1e9;
    for (const Word& w : words) {
      if (w.text != word) continue;
      double d = std::hypot(w.x0 - x, w.y0 - p.y);
      // Taking the nearest match lets repeated words such as "State" and "Postcode" each pair with
      // their own occurrence.
      if (d < distance) distance = d, nearest = &w;
    }
    SCOPED_TRACE("\"" + p.text + "\"");
    ASSERT_NE(nearest, nullptr) << "no word \"" << word << "\"";
    EXPECT_NEAR(nearest->x0, x, kToleranceMm);
    EXPECT_NEAR(nearest->y0, p.y, kToleranceMm);
  }
  // The position checks would still pass with a stray extra X, so the total number of marks must
  // also match.
  int printed_marks = 0;
  for (const Word& w : words) printed_marks += w.text == "X";
  EXPECT_EQ(printed_marks, marks);
}

TEST_F(EtpOutputTest, EachMarkOutcomeIsATwoPagePdfLaidOutAsTheForm) {
  // Not a death benefit, paid to the trustee, and paid to a non-dependant: one record for each way
  // the marks can be drawn.
  const std::string codes[] = {" ", "T", "N"};
  std::vector<std::vector<std::string>> records;
  for (const std::string& code : codes) records.push_back(etp_form::Record(code));
  ASSERT_EQ(PrintToPdf(records), 0) << ReadFile(dir_ / "stderr.txt");
  TextMetrics metrics;
  for (std::size_t k = 0; k < records.size(); ++k) {
    // The program writes one PDF for each record, numbered from 0001.
    fs::path pdf = dir_ / ("etp-000" + std::to_string(k + 1) + ".pdf");
    SCOPED_TRACE(pdf.filename().string() + ", field 30 \"" + codes[k] + "\"");
    ASSERT_TRUE(fs::exists(pdf));
    std::string info = PdfInfo(pdf);
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +2\n"))) << info;
    // pdfinfo names the standard size in brackets on its page size line.
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    std::vector<std::vector<Word>> pages = ReadWords(pdf);
    ASSERT_EQ(pages.size(), 2u);
    Fields fields(records[k]);
    ExpectPageMatchesForm(pages[0], etp_form::Page(etp_form::kFirstCaption, codes[k]), fields,
                          metrics);
    ExpectPageMatchesForm(pages[1], etp_form::Page(etp_form::kSecondCaption, codes[k]), fields,
                          metrics);
  }
  // Three records give exactly three files.
  EXPECT_FALSE(fs::exists(dir_ / "etp-0004.pdf"));
}

// Printed at its true size, a file keeps its ink where an ordinary laser
// reaches: the heading and the copy caption no longer sit at the top edge.
TEST_F(EtpOutputTest, NoInkWithinSixMillimetresOfTheTopOrLeftEdge) {
  ASSERT_EQ(PrintToPdf({etp_form::Record("T")}), 0) << ReadFile(dir_ / "stderr.txt");
  std::string pdf = (dir_ / "etp-0001.pdf").string();
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    // Neither the strip along the top edge nor the strip along the left edge may carry ink.
    EXPECT_EQ(PdfInkIn(pdf, page, 0, 0, 210, 6), 0);
    EXPECT_EQ(PdfInkIn(pdf, page, 0, 0, 6, 297), 0);
    EXPECT_GT(PdfInkIn(pdf, page, 0, 6, 210, 6), 0) << "the heading just below";
  }
}

// The second of three records lacks its contact date. The run must stop with status 2, keep the
// first PDF and report the bad line and how many records were printed.
TEST_F(EtpOutputTest, RecordMissingItsLastFieldLeavesNoPdf) {
  std::vector<std::string> whole = etp_form::Record("T"), short_one = whole;
  short_one.pop_back();
  EXPECT_EQ(PrintToPdf({whole, short_one, whole}), 2);
  EXPECT_TRUE(fs::exists(dir_ / "etp-0001.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "etp-0002.pdf"));
  std::string err = ReadFile(dir_ / "stderr.txt");
  EXPECT_NE(err.find("etp.txt:2:"), std::string::npos) << err;
  EXPECT_NE(err.find("1 record printed before it"), std::string::npos) << err;
  // Exactly one PDF exists, so neither the short record nor the third one left any file under
  // another name.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    files += entry.path().extension() == ".pdf";
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace quillmark
