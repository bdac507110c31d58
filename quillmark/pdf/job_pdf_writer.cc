#include "pdf/job_pdf_writer.h"

#include <algorithm>

#include <QChar>

#include "common/text_decoding.h"

namespace quillmark {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kA4WidthPt = 210 * kPointsPerMm;
constexpr double kA4HeightPt = 297 * kPointsPerMm;
constexpr double kLineWidthPt = 0.1 * kPointsPerMm;

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

bool NeedsShaping(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI: return true;
    default: break;
  }
  // Conjoining Hangul letters build syllables only when shaped.
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
    return true;
  // Scripts whose letters stand glyph by glyph, as written.
  switch (QChar::script(c)) {
    case QChar::Script_Unknown:
    case QChar::Script_Inherited:
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Ethiopic:
    case QChar::Script_Cherokee:
    case QChar::Script_CanadianAboriginal:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
    case QChar::Script_Yi: return false;
    default: return true;
  }
}

bool JobPdfWriter::CanWrite(const Job& job) {
  for (const Page& page : job.pages) {
    for (const PageItem& item : page.items) {
      if (item.kind != PageItem::Kind::kText) continue;
      if (!metrics_.ChainFor(item.font).main_face().has_outlines()) return false;
      if (IsAscii(item.text)) continue;
      for (char32_t c : common::CodePoints(item.text))
        if (NeedsShaping(c)) return false;
    }
  }
  return true;
}

void JobPdfWriter::WriteText(PdfDocument& document, const PageItem& item, double dx_pt,
                             double dy_pt) {
  FontChain& chain = metrics_.ChainFor(item.font);
  TrueTypeFace& main = chain.main_face();
  std::u32string text = common::CodePoints(item.text);
  std::vector<ShownGlyph> glyphs;
  glyphs.reserve(text.size());
  bool gaps = false;
  for (char32_t c : text) {
    const CharGlyph& g = chain.Resolve(c);
    switch (g.kind) {
      case CharGlyph::Kind::kGlyph: glyphs.push_back({g.face, g.glyph, c}); break;
      case CharGlyph::Kind::kInvisible: break;
      case CharGlyph::Kind::kUndrawable:
        glyphs.push_back({&main, 0, c, g.advance_em});
        gaps = true;
        break;
    }
  }
  // Top-left placement: the baseline sits one Windows ascent down.
  const double baseline_mm = item.y + main.WinAscentEm() * item.font.points / kPointsPerMm;
  // What no face draws still belongs to the copied text.
  document.Text(item.font.points, item.x * kPointsPerMm + dx_pt, baseline_mm * kPointsPerMm + dy_pt,
                glyphs, gaps ? text : std::u32string());
}

QByteArray JobPdfWriter::Write(const Job& job, double dx_mm, double dy_mm) {
  const double dx = dx_mm * kPointsPerMm, dy = dy_mm * kPointsPerMm;
  PdfDocument document(kA4WidthPt, kA4HeightPt, cache_);
  document.SetTitle("quillmark - " + job.title);
  bool first = true;
  for (const Page& page : job.pages) {
    if (!first) document.NewPage();
    first = false;
    for (const PageItem& item : page.items) {
      switch (item.kind) {
        case PageItem::Kind::kText: WriteText(document, item, dx, dy); break;
        case PageItem::Kind::kRectangle:
          document.SetLineWidth(kLineWidthPt);
          document.StrokeRectangle(item.x * kPointsPerMm + dx, item.y * kPointsPerMm + dy,
                                   item.width * kPointsPerMm, item.height * kPointsPerMm);
          break;
        case PageItem::Kind::kLine:
          document.SetLineWidth(kLineWidthPt);
          document.MoveTo(item.x * kPointsPerMm + dx, item.y * kPointsPerMm + dy);
          document.LineTo((item.x + item.width) * kPointsPerMm + dx,
                          (item.y + item.height) * kPointsPerMm + dy);
          document.Stroke();
          break;
      }
    }
  }
  return document.Finish();
}

}  // namespace quillmark
