// A PDF file built in memory: pages of text, outlines and lines, with each
// TrueType face embedded as a subset of the glyphs the file uses. Text is
// written with the faces' own advance widths, so it extracts and measures
// as the documents laid it out.
#ifndef QUILLMARK_PDF_PDF_DOCUMENT_H_
#define QUILLMARK_PDF_PDF_DOCUMENT_H_

#include <list>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>

#include "pdf/truetype_font.h"

namespace quillmark {

// Glyph and the character it stands for, as a file uses them.
using GlyphMap = std::map<std::uint16_t, char32_t>;

// A face's embedded objects for one glyph map, kept across the files of a
// run: the records of one export mostly share their glyphs, and building and
// compressing a font program costs more than the rest of a file.
class PdfFontCache {
 public:
  struct Embedding {
    std::string tag;           // the subset's six capitals
    QByteArray program;        // deflated font program
    qsizetype program_length;  // before compression
    QByteArray to_unicode;     // deflated character map
    std::string widths;        // the /W array's contents
  };
  // Every file embeds at least the printable ASCII glyphs, so that records
  // differing only in their letters and digits share one embedding.
  static GlyphMap WithAscii(TrueTypeFont& font, const GlyphMap& used);
  const Embedding& For(TrueTypeFont& font, const GlyphMap& glyphs);

 private:
  static constexpr std::size_t kKept = 32;
  std::list<std::pair<std::pair<TrueTypeFont*, GlyphMap>, Embedding>> recent_;
};

class PdfDocument {
 public:
  // A document of pages the given size, in points; it starts with one page.
  PdfDocument(double width_pt, double height_pt, PdfFontCache& cache);

  void SetTitle(const std::string& utf8) { title_ = utf8; }
  void NewPage();

  // Coordinates in points from the top-left corner, y downwards.
  // Text with its baseline starting at (x, y).
  void Text(TrueTypeFont& font, double size_pt, double x, double y, const std::u32string& text);
  void SetLineWidth(double pt);
  void StrokeRectangle(double x, double y, double width, double height);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void Stroke();

  // The whole file.
  QByteArray Finish();

 private:
  struct FontUse {
    int index;  // /F<index>
    GlyphMap glyphs;
  };
  void Number(double v);
  void Point(double x, double y);

  double width_, height_;
  PdfFontCache& cache_;
  std::string title_;
  std::vector<std::string> pages_;  // content streams
  std::map<TrueTypeFont*, FontUse> fonts_;
  const TrueTypeFont* current_font_ = nullptr;
  double current_size_ = -1;
  double line_width_ = -1;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_PDF_DOCUMENT_H_
