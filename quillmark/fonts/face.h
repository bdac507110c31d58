// A face as this program uses it: one face of a font file (a single face or
// a collection), read through HarfBuzz. The character map, the design
// advances, the figures of a PDF font descriptor and the outlines a PDF
// file embeds all come from this one reading, so that widths on the page
// and in a PDF file have one source. Built once per face and run.
#ifndef QUILLMARK_FONTS_FACE_H_
#define QUILLMARK_FONTS_FACE_H_

#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quillmark {

class Face {
 public:
  // How the face's glyphs are drawn, which decides how a PDF file embeds it.
  enum class Outlines : std::uint8_t {
    kNone,      // bitmaps only (colour emoji), or outlines no PDF font takes
    kTrueType,  // quadratic outlines (glyf)
    kCff,       // PostScript outlines (CFF)
  };

  // Face index of a font file (index 0 for a single-face file); nullptr
  // when it cannot be read or holds no such face.
  static std::unique_ptr<Face> FromFile(const std::string& path, int index);
  // The same from a file's bytes, copied.
  static std::unique_ptr<Face> FromBytes(const std::string& bytes, int index);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  Outlines outlines() const { return outlines_; }
  // Whether a PDF file can embed the face's glyphs.
  bool has_outlines() const { return outlines_ != Outlines::kNone; }
  const std::string& family() const { return family_; }
  // The PostScript name ("LiberationSerif-Bold"), in the characters a PDF
  // name may hold.
  const std::string& postscript_name() const { return postscript_name_; }
  int units_per_em() const { return units_per_em_; }
  int glyph_count() const { return glyph_count_; }

  // The glyph of a character; 0 (the missing-glyph box) when it has none.
  std::uint16_t GlyphFor(char32_t c) const;
  // Advance width in design units.
  int Advance(std::uint16_t glyph) const;
  // The Windows ascent (OS/2 usWinAscent) as a fraction of the em: where a
  // line's baseline lies below its top.
  double WinAscentEm() const;
  // The Windows descent (OS/2 usWinDescent) as a fraction of the em: how
  // far below the baseline the line's lowest ink may reach.
  double WinDescentEm() const;

  // Figures for the PDF font descriptor, in thousandths of an em.
  struct Descriptor {
    double x_min, y_min, x_max, y_max;
    double ascent, descent, cap_height, italic_angle;
    bool bold;
    bool serif;
  };
  Descriptor descriptor() const;

  // HarfBuzz's face and font (at one unit per design unit), for shaping
  // and subsetting.
  hb_face_t* hb_face() const { return face_; }
  hb_font_t* hb_font() const { return font_; }

 private:
  Face(hb_face_t* face);

  hb_face_t* face_;
  hb_font_t* font_;
  Outlines outlines_ = Outlines::kNone;
  std::string family_;
  std::string postscript_name_;
  int units_per_em_ = 1000;
  int glyph_count_ = 0;
  mutable std::uint16_t latin1_[256];  // glyphs of Latin-1, looked up once
};

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_FACE_H_
