// Test support: what poppler's tools read from a PDF file, in millimetres.
#ifndef QUILLMARK_TESTING_TEST_PDF_H_
#define QUILLMARK_TESTING_TEST_PDF_H_

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct PdfWord {
  std::string text;
  double x_min, y_min, x_max, y_max;  // mm from the page's top-left corner
};

// Every word of every page, page by page (pdftotext -bbox). A file a test
// reads must also be one qpdf finds nothing wrong with, and Ghostscript
// (the reader CUPS's filters print with) must read the same characters on
// each page as poppler: both are checked here too, as failures of the test.
std::vector<std::vector<PdfWord>> PdfWords(const std::string& path);
// The first word equal to text on a page; nullptr when there is none.
const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text);
// pdfinfo's page count; -1 when the file is no readable PDF.
int PdfPageCount(const std::string& path);
// The text of pages first to last, a string each (pdftotext -f -l): a few
// pages of a long file, which poppler would take seconds to read whole.
// Ghostscript must read the same characters on each, as for PdfWords.
std::vector<std::string> PdfPagesText(const std::string& path, int first, int last);
// Ghostscript's text of pages first to last, a string each
// (gs -sDEVICE=txtwrite), laid out as it places it.
std::vector<std::string> GhostscriptPagesText(const std::string& path, int first, int last);
// The characters of text other than white space, in their order.
std::u32string CharactersShown(const std::string& utf8);
// The names of the fonts pdffonts lists.
std::vector<std::string> PdfFontNames(const std::string& path);
// What qpdf --check finds wrong with the file; empty when it finds nothing.
std::string QpdfProblems(const std::string& path);
// A field of pdfinfo's ("Producer", "CreationDate" in ISO form); empty when
// the file has none.
std::string PdfInfoField(const std::string& path, const std::string& field);
// The file's XMP metadata packet (pdfinfo -meta).
std::string PdfMetadata(const std::string& path);
// The file with its streams decompressed and every object at the top
// level (qpdf --qdf), to read its objects as text.
std::string PdfUncompressed(const std::string& path);
// The dark pixels of a region of a page rendered in grey at 150 dpi, the
// region in mm from the page's top-left corner: how much ink is there.
int PdfInkIn(const std::string& path, int page, double x, double y, double width, double height);

// The box round every dark pixel of a page rendered in grey at 600 dpi, in
// mm from the page's top-left corner; nothing for a blank page.
struct InkBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<InkBox> PdfInkBox(const std::string& path, int page);

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_TEST_PDF_H_
