// A PDF file of pages of text, outlines and lines, with each face embedded
// as a subset of the glyphs the file shows, written out page by page: into
// memory for a file of one job, to a sink for a file of any length. Text is
// written with the faces' own advance widths, so it extracts and measures
// as the documents laid it out. The file carries what an archive asks of
// it: an identifier, XMP metadata that repeats the document information,
// an sRGB output intent, every font embedded, no transparency.
#ifndef QUILLMARK_PDF_PDF_DOCUMENT_H_
#define QUILLMARK_PDF_PDF_DOCUMENT_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/face.h"
#include "pdf/object_writer.h"

namespace quillmark {

// A glyph of a face and the characters it stands for (more than one for a
// ligature), in the order a file first shows them.
using GlyphList = std::vector<std::pair<std::uint16_t, std::u32string>>;

// A face's embedded objects for one glyph list, kept across the files of a
// run: records that show the same glyphs share them, and building and
// compressing a font program costs more than the rest of a file.
class PdfFontCache {
 public:
  struct Embedding {
    std::string tag;                 // the subset's six capitals
    Face::Outlines outlines;         // which font program it is
    std::string program;             // deflated font program
    std::size_t program_length;      // before compression
    std::string to_unicode;          // deflated character map: codes to text
    std::string encoding;            // deflated map of codes to the subset's glyphs
    std::string widths;              // the /W array's contents
  };
  // glyphs[0] is the missing glyph; a file's characters are numbered as
  // the list's indexes.
  const Embedding& For(const Face& face, const GlyphList& glyphs);

 private:
  static constexpr std::size_t kKept = 32;
  std::list<std::pair<std::pair<const Face*, GlyphList>, Embedding>> recent_;
};

// One glyph of a text: shown from face, standing for c in copied text; or,
// glyph 0, not shown but moving the next glyph by gap_em ems.
struct ShownGlyph {
  const Face* face;
  std::uint16_t glyph;
  char32_t c;
  double gap_em = 0;
};

// A glyph placed by a text layout: from face, standing for text, its
// origin (dx, dy) points right of and below the text's.
struct PlacedGlyph {
  const Face* face;
  std::uint16_t glyph;
  std::u32string text;
  double dx, dy;
};

class PdfDocument {
 public:
  // A document of pages the given size, in points; it starts with one page.
  PdfDocument(double width_pt, double height_pt, PdfFontCache& cache);
  // A document handed to sink as it grows: each page as soon as the next
  // one starts, and what depends on every page (the fonts, the page tree)
  // at Finish. What the document keeps stays small however many pages it
  // has: their object numbers and places, and the glyphs it shows.
  PdfDocument(double width_pt, double height_pt, PdfFontCache& cache, ObjectWriter::Sink sink);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  void SetTitle(const std::string& utf8) { title_ = utf8; }
  void NewPage();

  // Coordinates in points from the top-left corner, y downwards.
  // Text with its baseline starting at (x, y), each glyph advancing by its
  // face's width. Copying it gives actual_text when that is not empty (for
  // text with characters that are not shown), else the glyphs' characters.
  void Text(double size_pt, double x, double y, const std::vector<ShownGlyph>& glyphs,
            const std::u32string& actual_text = {});
  // Text whose glyphs stand where a layout placed them (in visual order,
  // for right-to-left text), from the baseline origin (x, y).
  void PlacedText(double size_pt, double x, double y, const std::vector<PlacedGlyph>& glyphs);
  void SetLineWidth(double pt);
  void StrokeRectangle(double x, double y, double width, double height);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Stroke();

  // The whole file; for a document handed to a sink, the sink has had it
  // all and nothing is returned.
  std::string Finish();

 private:
  struct FontUse {
    int index;                         // /F<index>
    GlyphList glyphs;                  // by character code
    std::vector<std::uint16_t> codes;  // by glyph; 0 until shown
    int number = 0;                    // its first object, when written out
  };
  static constexpr int kPagesPerNode = 1000;
  // The font, its CIDFont, descriptor, program, text map and glyph map.
  static constexpr int kObjectsPerFont = 6;
  std::uint16_t CodeFor(FontUse& use, std::uint16_t glyph, std::u32string_view text);
  FontUse& UseOf(const Face& face);
  void SelectFont(const Face& face, double size_pt);
  void BeginTextAt(double x, double y);
  void EndText();
  void Number(double v);
  void Point(double x, double y);
  void WriteDocumentObjects(ObjectWriter& w, const std::string& page_tree) const;
  static std::string FontResource(const FontUse& use, int number);
  void WriteFont(ObjectWriter& w, int n, const Face& face, const FontUse& use);
  void WritePageOut();
  void WriteNodeOut();
  void WriteRest();

  double width_, height_;
  PdfFontCache& cache_;
  std::string title_;
  std::vector<std::string> pages_;  // content streams; only the last when written out
  std::map<const Face*, FontUse> fonts_;
  // Graphics and text state of the page being written.
  const Face* current_font_ = nullptr;
  double current_size_ = -1;
  double line_width_ = -1;
  bool in_text_ = false;
  long line_x_ = 0, line_y_ = 0;  // start of the text line, hundredths of a point
  // Written out: the file so far, and the page tree node being filled.
  std::unique_ptr<ObjectWriter> streamed_;
  std::string memory_;  // the file, when it is built in memory
  int node_ = 0, node_pages_ = 0;
  long pages_written_ = 0;
  std::string node_kids_, root_kids_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_PDF_DOCUMENT_H_
