// Test support: what poppler's tools read from a PDF file, in millimetres.
#ifndef QUILLMARK_TESTING_TEST_PDF_H_
#define QUILLMARK_TESTING_TEST_PDF_H_

#include <string>
#include <vector>

namespace quillmark {

struct PdfWord {
  std::string text;
  double x_min, y_min, x_max, y_max;  // mm from the page's top-left corner
};

// Every word of every page, page by page (pdftotext -bbox).
std::vector<std::vector<PdfWord>> PdfWords(const std::string& path);
// The first word equal to text on a page; nullptr when there is none.
const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text);
// pdfinfo's page count; -1 when the file is no readable PDF.
int PdfPageCount(const std::string& path);
// The names of the fonts pdffonts lists.
std::vector<std::string> PdfFontNames(const std::string& path);

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_TEST_PDF_H_
