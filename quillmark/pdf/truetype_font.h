// A TrueType face as a PDF file embeds it: glyphs by character, design
// advances, the figures of its font descriptor, and subsets holding only
// the glyphs a file uses. Built once per face and run, so the font tables
// are read and parsed once however many files are written.
#ifndef QUILLMARK_PDF_TRUETYPE_FONT_H_
#define QUILLMARK_PDF_TRUETYPE_FONT_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QRawFont>

namespace quillmark {

class TrueTypeFont {
 public:
  // Reads the face's tables. ok() is false for a face without TrueType
  // outlines (a CFF font), which this class cannot subset.
  explicit TrueTypeFont(const QRawFont& raw);

  bool ok() const { return ok_; }
  // The PostScript name ("LiberationSerif-Bold").
  const std::string& postscript_name() const { return postscript_name_; }
  int units_per_em() const { return units_per_em_; }

  // The glyph of a character; 0 (the missing-glyph box) when it has none.
  std::uint16_t GlyphFor(char32_t c);
  // Advance width in design units.
  int Advance(std::uint16_t glyph) const;

  // Figures for the PDF font descriptor, in thousandths of an em.
  struct Descriptor {
    double x_min, y_min, x_max, y_max;
    double ascent, descent, cap_height, italic_angle;
    bool bold;
  };
  Descriptor descriptor() const;

  // A font program with the given glyphs (and the components of composite
  // ones) under their own numbers, every other glyph empty.
  QByteArray Subset(std::vector<std::uint16_t> glyphs) const;

 private:
  std::pair<std::uint32_t, std::uint32_t> GlyphRange(std::uint16_t glyph) const;

  bool ok_ = false;
  QRawFont raw_;
  std::string postscript_name_;
  int units_per_em_ = 1000;
  int num_glyphs_ = 0;
  int num_h_metrics_ = 0;
  bool long_loca_ = true;
  std::map<std::string, QByteArray> tables_;
  std::vector<std::uint16_t> advances_;
  std::uint16_t latin1_[256];
  std::unordered_map<char32_t, std::uint16_t> other_glyphs_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_TRUETYPE_FONT_H_
