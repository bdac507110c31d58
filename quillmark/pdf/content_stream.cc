#include "pdf/content_stream.h"

#include <cmath>

#include "pdf/pdf_strings.h"

namespace quillmark {

std::string ContentStream::TakePage() {
  EndText();
  std::string page = std::move(page_);
  page_.clear();
  current_font_ = -1;
  line_width_ = -1;
  return page;
}

void ContentStream::Number(double v) {
  page_ += Format(v);
  page_ += ' ';
}

void ContentStream::Point(double x, double y) {
  page_ += FormatHundredths(Hundredths(x));
  page_ += ' ';
  page_ += FormatHundredths(Hundredths(height_ - y));
  page_ += ' ';
}

void ContentStream::EndText() {
  if (!in_text_) return;
  page_ += "ET\n";
  in_text_ = false;
}

void ContentStream::SelectFont(int font, double size_pt) {
  if (current_font_ == font && current_size_ == size_pt) return;
  page_ += "/F" + std::to_string(font) + ' ';
  Number(size_pt);
  page_ += "Tf\n";
  current_font_ = font;
  current_size_ = size_pt;
}

// Codes are written as the bytes they are, in a literal string: half the
// size of hexadecimal.
void ContentStream::AppendCode(std::string& out, FontCode code) {
  if (!code.one_byte) AppendLiteralByte(out, static_cast<unsigned char>(code.code >> 8));
  AppendLiteralByte(out, static_cast<unsigned char>(code.code));
}

void ContentStream::Text(double size_pt, double x, double y, const std::vector<ShownGlyph>& glyphs,
                         const std::u32string& actual_text) {
  if (glyphs.empty()) return;
  BeginTextAt(x, y);
  if (!actual_text.empty())
    page_ += "/Span << /ActualText " + TextString(actual_text) + " >> BDC\n";

  // One show operator per run of glyphs shown with one font; a gap makes
  // it an array with the gap's move in it. A gap goes with the glyphs
  // before it, or at the start with those after it; text of gaps alone is
  // shown with its face's font.
  std::vector<FontCode> codes;
  codes.reserve(glyphs.size());
  for (const ShownGlyph& g : glyphs)
    codes.push_back(g.glyph == 0 ? FontCode{-1, 0, false}
                                 : fonts_.CodeFor(*g.face, g.glyph, std::u32string_view(&g.c, 1)));
  int font = -1;
  for (const FontCode& code : codes) {
    if (code.font >= 0) {
      font = code.font;
      break;
    }
  }
  if (font < 0) font = fonts_.IndexOf(*glyphs[0].face);
  for (FontCode& code : codes) {
    if (code.font < 0) code.font = font;
    font = code.font;
  }
  for (std::size_t i = 0; i < glyphs.size();) {
    const int run_font = codes[i].font;
    SelectFont(run_font, size_pt);
    std::string shown;
    bool gaps = false, open = false;
    for (; i < glyphs.size() && codes[i].font == run_font; ++i) {
      const ShownGlyph& g = glyphs[i];
      if (g.glyph == 0) {
        if (open) shown += ')';
        open = false;
        shown += ' ' + Format(-g.gap_em * 1000) + ' ';
        gaps = true;
        continue;
      }
      if (!open) shown += '(';
      open = true;
      AppendCode(shown, codes[i]);
    }
    if (open) shown += ')';
    page_ += gaps ? "[" + shown + "] TJ\n" : shown + " Tj\n";
  }
  if (!actual_text.empty()) page_ += "EMC\n";
}

void ContentStream::BeginTextAt(double x, double y) {
  if (!in_text_) {
    page_ += "BT\n";
    in_text_ = true;
    line_x_ = line_y_ = 0;
  }
  // Each text starts a line relative to the last: the same y, or the same
  // x, is then one short number.
  const long tx = Hundredths(x), ty = Hundredths(height_ - y);
  page_ += FormatHundredths(tx - line_x_) + ' ' + FormatHundredths(ty - line_y_) + " Td\n";
  line_x_ = tx, line_y_ = ty;
}

void ContentStream::PlacedText(double size_pt, double x, double y,
                               const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  BeginTextAt(x + glyphs[0].dx, y + glyphs[0].dy);
  // Where the next glyph would stand without a move, in points from the
  // line's start: glyphs that follow on go into one string.
  double pen = 0, line_dx = glyphs[0].dx, line_dy = glyphs[0].dy;
  std::string shown;
  auto show = [&] {
    if (!shown.empty()) page_ += '(' + shown + ") Tj\n";
    shown.clear();
  };
  for (const PlacedGlyph& g : glyphs) {
    const FontCode code = fonts_.CodeFor(*g.face, g.glyph, g.text);
    if (current_font_ != code.font || current_size_ != size_pt) {
      show();
      SelectFont(code.font, size_pt);
    }
    if (g.dy != line_dy || std::abs(g.dx - (line_dx + pen)) > 0.001) {
      show();
      const long tx = Hundredths(x + g.dx), ty = Hundredths(height_ - (y + g.dy));
      page_ += FormatHundredths(tx - line_x_) + ' ' + FormatHundredths(ty - line_y_) + " Td\n";
      line_x_ = tx, line_y_ = ty;
      line_dx = g.dx, line_dy = g.dy, pen = 0;
    }
    AppendCode(shown, code);
    pen += g.face->Advance(g.glyph) * size_pt / g.face->units_per_em();
  }
  show();
}

void ContentStream::SetLineWidth(double pt) {
  if (pt == line_width_) return;
  EndText();
  line_width_ = pt;
  Number(pt);
  page_ += "w\n";
}

void ContentStream::StrokeRectangle(double x, double y, double width, double height) {
  EndText();
  Point(x, y);
  page_ +=
      FormatHundredths(Hundredths(width)) + ' ' + FormatHundredths(-Hundredths(height)) + " re S\n";
}

void ContentStream::MoveTo(double x, double y) {
  EndText();
  Point(x, y);
  page_ += "m ";
}

void ContentStream::LineTo(double x, double y) {
  Point(x, y);
  page_ += "l ";
}

void ContentStream::Stroke() { page_ += "S\n"; }

}  // namespace quillmark
