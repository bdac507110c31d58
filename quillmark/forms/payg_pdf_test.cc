// The PAYG page as a user gets it: the program run on an export file, the
// PDF printer chosen in the terminal dialog, the file read back with poppler.
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "printers/pdf_page_origin.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kTolerance = 0.2;  // mm

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

struct Word {
  std::string text;
  double x_min, y_min, x_max, y_max;  // mm
};

// The words of page 1 with their boxes, as pdftotext -bbox reports them,
// in mm from the PDF printer's origin, as the form places them.
std::vector<Word> WordsOf(const fs::path& pdf) {
  std::string html = Output("pdftotext -bbox '" + pdf.string() + "' -");
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const std::smatch& m = *it;
    const double o = kPdfOriginMm;
    words.push_back({m[5], std::stod(m[1]) / kPointsPerMm - o, std::stod(m[2]) / kPointsPerMm - o,
                     std::stod(m[3]) / kPointsPerMm - o, std::stod(m[4]) / kPointsPerMm - o});
  }
  return words;
}

const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

class PaygPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillmark-payg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One type 1 record of 78 fields; lines end in carriage return + line feed.
  void WriteExport(const std::string& name) {
    std::string line = "1";
    for (int i = 1; i <= 77; ++i) {
      std::string value = "v" + std::to_string(i);
      if (i == 1) value = "2024";
      if (i == 23) value = "52000.00";  // gross payments
      if (i == 17) value = "11450.00";  // total tax withheld
      line += "\t" + value;
    }
    std::ofstream(dir_ / name, std::ios::binary) << line << "\r\n";
  }

  // Prints the export with the PDF printer (entry 1 of the terminal dialog)
  // from inside the temporary folder; returns the exit status.
  int PrintToPdf(const std::string& name) {
    std::string command = "cd '" + dir_.string() +
                          "' && echo 1 | env -u DISPLAY -u WAYLAND_DISPLAY "
                          "QT_QPA_PLATFORM=offscreen '" QUILLMARK_BIN "' '" +
                          name + "' >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(PaygPdfTest, OneRecordIsOnePageWithTheTitleAndAmountsWhereTheFormPutsThem) {
  WriteExport("payroll.txt");
  ASSERT_EQ(PrintToPdf("payroll.txt"), 0) << ReadFile(dir_ / "stderr.txt");
  fs::path pdf = dir_ / "payroll-0001.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << ReadFile(dir_ / "stdout.txt");
  EXPECT_FALSE(fs::exists(dir_ / "payroll-0002.pdf"));
  EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("\nPages:           1\n"),
            std::string::npos);

  std::vector<Word> words = WordsOf(pdf);
  const Word* title = FindWord(words, "PAYG");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x_min, 37, kTolerance);
  EXPECT_NEAR(title->y_min, 15, kTolerance);
  const Word* gross = FindWord(words, "52000.00");
  ASSERT_NE(gross, nullptr);
  EXPECT_NEAR(gross->x_max, 95, kTolerance);
  EXPECT_NEAR(gross->y_min, 108, kTolerance);
  const Word* withheld = FindWord(words, "11450.00");
  ASSERT_NE(withheld, nullptr);
  EXPECT_NEAR(withheld->x_max, 165, kTolerance);
  // Times New Roman's metric twin carries the widths the amounts rely on.
  EXPECT_NE(Output("pdffonts '" + pdf.string() + "'").find("LiberationSerif"), std::string::npos);
}

}  // namespace
}  // namespace quillmark
