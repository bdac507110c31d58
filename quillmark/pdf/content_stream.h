// The content stream of one page: text, outlines and lines as PDF's
// operators, with the graphics and text state kept so that what does not
// change is not said again.
#ifndef QUILLMARK_PDF_CONTENT_STREAM_H_
#define QUILLMARK_PDF_CONTENT_STREAM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/face.h"

namespace quillmark {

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

// Which of a document's fonts shows a glyph, and by what code: two bytes,
// or one in a simple font.
struct FontCode {
  int font;  // /F<font>
  std::uint16_t code;
  bool one_byte;
};

class ContentStream {
 public:
  // The document's fonts, which a stream names by index and whose glyphs
  // it shows by the codes the document gives them.
  class Fonts {
   public:
    virtual ~Fonts() = default;
    // The font of face that text showing none of its glyphs (only gaps) is
    // shown with.
    virtual int IndexOf(const Face& face) = 0;
    // The font and code glyph of face is shown by, standing for text in
    // copied text.
    virtual FontCode CodeFor(const Face& face, std::uint16_t glyph, std::u32string_view text) = 0;
  };

  // A stream for a page height_pt points high.
  ContentStream(double height_pt, Fonts& fonts) : height_(height_pt), fonts_(fonts) {}

  // Coordinates in points from the top-left corner, y downwards; as
  // PdfDocument's operations of the same names.
  void Text(double size_pt, double x, double y, const std::vector<ShownGlyph>& glyphs,
            const std::u32string& actual_text = {});
  void PlacedText(double size_pt, double x, double y, const std::vector<PlacedGlyph>& glyphs);
  void SetLineWidth(double pt);
  void StrokeRectangle(double x, double y, double width, double height);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Stroke();

  // The page's stream, its text ended; the stream starts again for the
  // next page, whose graphics state does not carry from this one.
  std::string TakePage();

 private:
  void SelectFont(int font, double size_pt);
  static void AppendCode(std::string& out, FontCode code);
  void BeginTextAt(double x, double y);
  void EndText();
  void Number(double v);
  void Point(double x, double y);

  double height_;
  Fonts& fonts_;
  std::string page_;
  int current_font_ = -1;
  double current_size_ = -1;
  double line_width_ = -1;
  bool in_text_ = false;
  long line_x_ = 0, line_y_ = 0;  // start of the text line, hundredths of a point
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_CONTENT_STREAM_H_
