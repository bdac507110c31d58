// The sheet as a user gets it: the program run on an export file, printing to
// PDF files, and the files read back with poppler's tools.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printers/pdf_page_origin.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// A form position in the PDF file's points: from the PDF printer's origin.
float Points(float mm) { return static_cast<float>((kPdfOriginMm + mm) * 72 / 25.4); }

// One word of pdftotext's bounding-box output, in points from the page's top-left, with the page
// counted from 0; yMax is not kept.
struct Word {
  int page;
  float x_min, y_min, x_max;
  std::string text;
};

// Runs the command through the shell and returns everything it wrote to standard output, or an
// empty string when the pipe cannot be opened.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// pdftotext -bbox writes one word element per line. Each line that opens a page element advances
// the page count, which starts at -1 so the first page is 0.
std::vector<Word> Words(const fs::path& pdf) {
  std::string html = Output("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  static const std::regex kWord(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  std::vector<Word> words;
  int page = -1;
  std::istringstream lines(html);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, kWord)) {
      words.push_back({page, std::stof(m[1]), std::stof(m[2]), std::stof(m[3]), m[4]});
    }
  }
  return words;
}

int Pages(const fs::path& pdf) {
  std::string info = Output("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  std::smatch m;
  static const std::regex kPages(R"(Pages:\s+(\d+))");
  // The page count pdfinfo reports, or -1 when its output has no Pages line, as when the file does
  // not exist.
  return std::regex_search(info, m, kPages) ? std::stoi(m[1]) : -1;
}

class EmployeeDetailsPdfTest : public ::testing::Test {
 protected:
  // Each test gets a fresh directory from mkdtemp, and TearDown removes it with everything in it,
  // so one test's output files never meet another's.
  void SetUp() override {
    char pattern[] = "/tmp/quillmark-details-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the records as sheets.txt and prints them to PDF files from the
  // terminal dialog; returns the exit status.
  int Print(const std::vector<std::vector<std::string>>& records) {
    // Binary mode keeps the "\r\n" line ends as written; fields are separated by tabs.
    std::ofstream file(dir_ / "sheets.txt", std::ios::binary);
    for (const auto& record : records) {
      for (std::size_t k = 0; k < record.size(); ++k) file << (k ? "\t" : "") << record[k];
      file << "\r\n";
    }
    file.close();
    // Running from the directory puts the PDF files next to the input, and the piped "1" answers
    // the dialog. With the display variables unset and the offscreen platform, the program needs
    // no display. QUILLMARK_BIN is a string literal joined to its neighbours at compile time.
    std::string command = "cd '" + dir_.string() +
                          "' && echo 1 | env -u DISPLAY -u WAYLAND_DISPLAY "
                          "QT_QPA_PLATFORM=offscreen '" QUILLMARK_BIN
                          "' sheets.txt "
                          ">out.txt 2>err.txt";
    int status = std::system(command.c_str());
    // Returns -1 when the program did not exit normally, for instance when a signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path Pdf(int job) const {
    char name[32];
    // Job 1 prints to sheets-0001.pdf, with the job number zero-padded to four digits.
    std::snprintf(name, sizeof name, "sheets-%04d.pdf", job);
    return dir_ / name;
  }

  std::string Err() const {
    std::ifstream in(dir_ / "err.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// Fields 1 to 11 as single words, so that each is one word of the PDF text.
std::vector<std::string> Sheet(std::vector<std::string> list) {
  // Field 0 is the type and field 11 is the heading "Earnings"; the list follows.
  std::vector<std::string> record = {"2",         "Statement", "Harbourside", "12345678901",
                                     "123456782", "Citizen",   "Jane",        "Mary",
                                     "Wharf",     "Balmain",   "NSW",         "Earnings"};
  record.insert(record.end(), list.begin(), list.end());
  return record;
}

// A word on the page whose top-left corner lies at (x, y) millimetres.
::testing::AssertionResult HasWordAt(const std::vector<Word>& words, int page,
                                     const std::string& text, float x, float y) {
  for (const Word& w : words) {
    // 0.3 points is about 0.1 mm of tolerance on each coordinate of the corner.
    if (w.page == page && w.text == text && std::fabs(w.x_min - Points(x)) < 0.3f &&
        std::fabs(w.y_min - Points(y)) < 0.3f)
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "no \"" << text << "\" at (" << x << ", " << y << ") mm on page " << page + 1;
}

TEST_F(EmployeeDetailsPdfTest, SheetStandsOnThePageWhereTheFormPutsIt) {
  ASSERT_EQ(Print({Sheet({"Salary", "1,000.00", "Deductions", "Tax", "250.00"})}), 0) << Err();
  ASSERT_EQ(Pages(Pdf(1)), 1);
  std::vector<Word> words = Words(Pdf(1));
  struct At {
    const char* text;
    float x, y;
  };
  const At fixed[] = {
      {"Printed", 25, 211},  {"Statement", 55, 20},   {"Employer", 25, 30},
      {"Employer", 145, 30}, {"Harbourside", 25, 35}, {"12345678901", 145, 35},
      {"Employee", 25, 45},  {"Tax", 25, 50},         {"123456782", 25, 55},
      {"Surname", 25, 62},   {"Given", 115, 62},      {"Citizen", 25, 67},
      {"Jane", 115, 67},     {"Address", 25, 74},     {"Wharf,", 25, 79},
      {"Earnings", 85, 99},  {"Salary", 60, 104},     {"Deductions", 85, 114},
      {"Tax", 60, 119},
  };
  for (const At& at : fixed) EXPECT_TRUE(HasWordAt(words, 0, at.text, at.x, at.y));
  int amounts = 0;
  for (const Word& w : words) {
    if (w.text == "1,000.00" || w.text == "250.00") {
      ++amounts;
      // Amounts are right-aligned, so it is their right edge that stands at 130 mm.
      EXPECT_NEAR(w.x_max, Points(130), 0.3f) << w.text;
    }
  }
  EXPECT_EQ(amounts, 2);
}

TEST_F(EmployeeDetailsPdfTest, LongListGoesOnOverFurtherPagesOfOneFile) {
  std::vector<std::string> list;
  // Rows run from 104 to 204 in 5 mm steps, which is 21 per page. The 50 rows therefore fill pages
  // of 21, 21 and 8, and the last row lands at 104 + 7 × 5 = 139.
  for (int k = 1; k <= 50; ++k) list.insert(list.end(), {"Item" + std::to_string(k), "1.00"});
  ASSERT_EQ(Print({Sheet(list)}), 0) << Err();
  // 21 rows a page: 21, 21 and 8.
  ASSERT_EQ(Pages(Pdf(1)), 3);
  EXPECT_FALSE(fs::exists(Pdf(2)));
  std::vector<Word> words = Words(Pdf(1));
  for (int page = 0; page < 3; ++page) {
    EXPECT_TRUE(HasWordAt(words, page, "Statement", 55, 20));
    EXPECT_TRUE(HasWordAt(words, page, "Earnings", 85, 99));
    EXPECT_TRUE(HasWordAt(words, page, "Printed", 25, 211));
  }
  EXPECT_TRUE(HasWordAt(words, 0, "Item21", 60, 204));
  EXPECT_TRUE(HasWordAt(words, 1, "Item22", 60, 104));
  EXPECT_TRUE(HasWordAt(words, 2, "Item50", 60, 139));
}

TEST_F(EmployeeDetailsPdfTest, ListEndingOnANameLeavesNoFileOfItsOwn) {
  EXPECT_EQ(Print({Sheet({"Salary", "1.00"}), Sheet({"Salary", "1.00", "Bonus"})}), 2);
  EXPECT_NE(Err().find("sheets.txt:2: "), std::string::npos) << Err();
  EXPECT_EQ(Pages(Pdf(1)), 1);
  EXPECT_FALSE(fs::exists(Pdf(2)));
  // Nor a temporary file.
  std::set<std::string> names;
  // The directory must hold only the input, the captured output and the one PDF.
  for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"sheets.txt", "out.txt", "err.txt", "sheets-0001.pdf"}));
}

}  // namespace
}  // namespace quillmark
