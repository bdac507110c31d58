// A PDF file of pages of text, outlines and lines, with each face embedded
// as subsets of the glyphs the file shows (a simple font of one-byte codes
// for its Latin text, a CID font for the rest), written out page by page: into
// memory for a file of one job, to a sink for a file of any length. Text is
// written with the faces' own advance widths, so it extracts and measures
// as the documents laid it out. The file carries what an archive asks of
// it: an identifier, XMP metadata that repeats the document information,
// an sRGB output intent, every font embedded, no transparency.
#ifndef QUILLMARK_PDF_PDF_DOCUMENT_H_
#define QUILLMARK_PDF_PDF_DOCUMENT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/face.h"
#include "pdf/character_maps.h"
#include "pdf/content_stream.h"
#include "pdf/font_cache.h"
#include "pdf/object_writer.h"

namespace quillmark {

class PdfDocument : private ContentStream::Fonts {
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
  // A bookmark (outline item) leading to the page being written, after
  // those before it; the file opens with them shown. Its items are
  // written as they come, one behind, so that a file of many keeps none.
  void AddBookmark(const std::string& utf8);

  // Coordinates in points from the top-left corner, y downwards.
  // Text with its baseline starting at (x, y), each glyph advancing by its
  // face's width. Copying it gives actual_text when that is not empty (for
  // text with characters that are not shown), else the glyphs' characters.
  void Text(double size_pt, double x, double y, const std::vector<ShownGlyph>& glyphs,
            const std::u32string& actual_text = {}) {
    page_.Text(size_pt, x, y, glyphs, actual_text);
  }
  // Text whose glyphs stand where a layout placed them (in visual order,
  // for right-to-left text), from the baseline origin (x, y).
  void PlacedText(double size_pt, double x, double y, const std::vector<PlacedGlyph>& glyphs) {
    page_.PlacedText(size_pt, x, y, glyphs);
  }
  void SetLineWidth(double pt) { page_.SetLineWidth(pt); }
  void StrokeRectangle(double x, double y, double width, double height) {
    page_.StrokeRectangle(x, y, width, height);
  }
  void MoveTo(double x, double y) { page_.MoveTo(x, y); }
  void LineTo(double x, double y) { page_.LineTo(x, y); }
  void Stroke() { page_.Stroke(); }

  // The whole file; for a document handed to a sink, the sink has had it
  // all and nothing is returned.
  std::string Finish();

 private:
  struct FontUse {
    int index;                         // /F<index>
    bool simple;                       // one-byte WinAnsi codes, else a CID font
    GlyphList glyphs;                  // by character code
    std::vector<std::uint16_t> codes;  // a CID font's, by glyph; 0 until shown
    int number = 0;                    // its first object, when written out
  };
  static constexpr int kPagesPerNode = 1000;
  // A CID font: the font, its CIDFont, descriptor, program, text map and
  // glyph map. A simple font: the font, descriptor, program and text map.
  static constexpr int kObjectsPerCidFont = 6;
  static constexpr int kObjectsPerSimpleFont = 4;
  int IndexOf(const Face& face) override;
  FontCode CodeFor(const Face& face, std::uint16_t glyph, std::u32string_view text) override;
  FontUse& UseOf(const Face& face, bool simple);
  void WriteDocumentObjects(ObjectWriter& w, const std::string& page_tree) const;
  static std::string FontResource(const FontUse& use, int number);
  static std::string FontDescriptor(const Face& face, const std::string& name, int flags,
                                    const char* file_key, int file);
  void WriteFont(ObjectWriter& w, int n, const Face& face, const FontUse& use);
  void WriteSimpleFont(ObjectWriter& w, int n, const Face& face, const FontUse& use);
  void WritePageOut();
  void WriteNodeOut();
  void WriteOutlineItem(int next);
  void WriteRest();

  double width_, height_;
  PdfFontCache& cache_;
  std::string title_;
  ContentStream page_;      // the page being written
  bool page_open_ = false;  // until the last page is written out
  std::map<std::pair<const Face*, bool>, FontUse> fonts_;  // by face and simple
  // Written out: the file so far, and the page tree node being filled.
  std::unique_ptr<ObjectWriter> streamed_;
  std::string memory_;  // the file, when it is built in memory
  int node_ = 0, node_pages_ = 0;
  long pages_written_ = 0;
  std::string node_kids_, root_kids_;
  // The bookmark of the page being written, when it has one.
  std::optional<std::string> page_bookmark_;
  // The outline's root and first item, when there is one; the last item
  // waits for the next one's number.
  int outlines_ = 0, first_item_ = 0;
  long items_ = 0;
  struct OutlineItem {
    int number = 0, page = 0, previous = 0;
    std::string title;
  } last_item_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_PDF_DOCUMENT_H_
