/*
 * Turns a Job's pages of text, rectangles and lines, laid out in millimetres from the top-left
 * corner, into A4 PDF pages. Write makes one document for each job, while Begin, Append and Finish
 * gather many jobs into one book. WritePages walks the items, converting each to points and adding
 * the offset. WriteText picks a path for each text: shaped text goes out as placed glyphs, and the
 * rest as glyphs resolved one character at a time along the font chain. Both kinds of document use
 * the same font cache, so embeddings carry across them.
 */
#include "pdf/job_pdf_writer.h"

#include "common/text_decoding.h"
#include "fonts/shaped_text.h"

namespace quillmark {
namespace {

// At 72 points to an inch of 25.4 mm, 1 mm is about 2.835 pt, so A4 is about 595.3 by 841.9 pt.
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kA4WidthPt = 210 * kPointsPerMm;
constexpr double kA4HeightPt = 297 * kPointsPerMm;
// A tenth of a millimetre, about 0.283 pt, for every rectangle and line.
constexpr double kLineWidthPt = 0.1 * kPointsPerMm;

}  // namespace

void JobPdfWriter::WriteShapedText(PdfDocument& document, const PageItem& item, double x_pt,
                                   double baseline_pt) {
  const double size = item.font.points;
  std::vector<PlacedGlyph> glyphs;
  // x_em and y_em are fractions of the font size: at 10 pt, an offset of 0.5 em is 5 pt.
  for (const ShapedGlyph& g : metrics_.Shaped(item.font, item.text).glyphs)
    glyphs.push_back({g.face, g.glyph, g.text, g.x_em * size, g.y_em * size});
  // Glyphs stand in visual order, each mapped to its characters: readers
  // put right-to-left text back in reading order by its places.
  document.PlacedText(size, x_pt, baseline_pt, glyphs);
}

void JobPdfWriter::WriteText(PdfDocument& document, const PageItem& item, double dx_pt,
                             double dy_pt) {
  FontChain& chain = metrics_.ChainFor(item.font);
  Face& main = chain.main_face();
  // Top-left placement: the baseline sits one Windows ascent down.
  const double baseline_mm = item.y + main.WinAscentEm() * item.font.points / kPointsPerMm;
  const double x_pt = item.x * kPointsPerMm + dx_pt,
               baseline_pt = baseline_mm * kPointsPerMm + dy_pt;
  // Checked once the baseline is known, so both paths place a text at the same point.
  if (NeedsShaping(item.text)) return WriteShapedText(document, item, x_pt, baseline_pt);
  std::u32string text = common::CodePoints(item.text);
  std::vector<ShownGlyph> glyphs;
  glyphs.reserve(text.size());
  bool gaps = false;
  for (char32_t c : text) {
    const CharGlyph g = chain.Resolve(c);
    switch (g.kind) {
      case CharGlyph::Kind::kGlyph: glyphs.push_back({g.face, g.glyph, c}); break;
      // An invisible character adds neither a glyph nor a gap.
      case CharGlyph::Kind::kInvisible: break;
      case CharGlyph::Kind::kUndrawable:
        // Glyph 0 of the main face is a gap of the advance resolved for the character, so the text
        // after it keeps its place.
        glyphs.push_back({&main, 0, c, g.advance_em});
        gaps = true;
        break;
    }
  }
  // What no face draws still belongs to the copied text.
  document.Text(item.font.points, x_pt, baseline_pt, glyphs, gaps ? text : std::u32string());
}

std::string JobPdfWriter::Write(const Job& job, double dx_mm, double dy_mm) {
  PdfDocument document(kA4WidthPt, kA4HeightPt, cache_);
  document.SetTitle("quillmark - " + job.title);
  WritePages(document, job, dx_mm * kPointsPerMm, dy_mm * kPointsPerMm);
  return document.Finish();
}

void JobPdfWriter::Begin(const std::string& title, ObjectWriter::Sink sink) {
  book_.emplace(kA4WidthPt, kA4HeightPt, cache_, std::move(sink));
  book_->SetTitle("quillmark - " + title);
  // Stays true until the first job with pages, which fills the page the book starts with instead
  // of adding one.
  book_empty_ = true;
}

void JobPdfWriter::Append(const Job& job, double dx_mm, double dy_mm) {
  // A job without pages adds nothing, not even its bookmark, and leaves the book as it was.
  if (job.pages.empty()) return;
  if (!book_empty_) book_->NewPage();  // the document starts with a page of its own
  book_empty_ = false;
  // Called after any NewPage, so the job's first page is current when the bookmark is added.
  if (!job.bookmark.empty()) book_->AddBookmark(job.bookmark);
  WritePages(*book_, job, dx_mm * kPointsPerMm, dy_mm * kPointsPerMm);
}

void JobPdfWriter::Finish() {
  // Begin must have come first; book_ is emptied so the next Begin starts a new book.
  book_->Finish();
  book_.reset();
}

void JobPdfWriter::WritePages(PdfDocument& document, const Job& job, double dx, double dy) {
  // The first page of a job is the page the document is already on; each later page begins with
  // NewPage.
  bool first = true;
  for (const Page& page : job.pages) {
    if (!first) document.NewPage();
    first = false;
    for (const PageItem& item : page.items) {
      switch (item.kind) {
        case PageItem::Kind::kText: WriteText(document, item, dx, dy); break;
        case PageItem::Kind::kRectangle:
          // Set before every shape; ContentStream writes the width only when it changes, so the
          // repeats add nothing to the stream.
          document.SetLineWidth(kLineWidthPt);
          document.StrokeRectangle(item.x * kPointsPerMm + dx, item.y * kPointsPerMm + dy,
                                   item.width * kPointsPerMm, item.height * kPointsPerMm);
          break;
        case PageItem::Kind::kLine:
          document.SetLineWidth(kLineWidthPt);
          document.MoveTo(item.x * kPointsPerMm + dx, item.y * kPointsPerMm + dy);
          // The line runs from (x, y) to (x + width, y + height); a width or height of zero gives
          // a vertical or horizontal line.
          document.LineTo((item.x + item.width) * kPointsPerMm + dx,
                          (item.y + item.height) * kPointsPerMm + dy);
          document.Stroke();
          break;
      }
    }
  }
}

}  // namespace quillmark
