// A TrueType face as this program reads it: the face Qt resolved a font to,
// or one face of a font file (a single face or a collection). The character
// map, the design advances, the figures of a PDF font descriptor and each
// glyph's outline come from the face's own tables, so that widths on the
// page and in a PDF file have one source. Built once per face and run.
#ifndef QUILLMARK_FONTS_TRUETYPE_FACE_H_
#define QUILLMARK_FONTS_TRUETYPE_FACE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QRawFont>

namespace quillmark {

class TrueTypeFace {
 public:
  // The face Qt resolved a font to. A face whose tables Qt cannot give (a
  // Type 1 font) still answers glyphs and advances, through Qt.
  explicit TrueTypeFace(const QRawFont& raw);
  // Face index of a font file's bytes: the face of a single-face file
  // (index 0) or one face of a collection (.ttc). The bytes must outlive
  // the face. ok() is false when they hold no such face.
  TrueTypeFace(const QByteArray& file, int index);
  // The same from a file on disk, mapped rather than read; nullptr when it
  // cannot be opened or holds no such face.
  static std::unique_ptr<TrueTypeFace> FromFile(const std::string& path, int index);

  TrueTypeFace(const TrueTypeFace&) = delete;
  TrueTypeFace& operator=(const TrueTypeFace&) = delete;

  // Whether glyphs and advances can be answered at all.
  bool ok() const { return ok_; }
  // Whether the face has TrueType (glyf) outlines, which a PDF file embeds
  // as a subset. A CFF or Type 1 face has not.
  bool has_outlines() const { return has_outlines_; }
  // Whether the face draws with bitmaps only (colour emoji): nothing a
  // printer can scale, nothing to embed.
  bool bitmaps_only() const {
    return !has_outlines_ && (tables_.count("CBLC") || tables_.count("EBLC"));
  }
  const std::string& family() const { return family_; }
  // The PostScript name ("LiberationSerif-Bold"), in the characters a PDF
  // name may hold.
  const std::string& postscript_name() const { return postscript_name_; }
  int units_per_em() const { return units_per_em_; }
  int glyph_count() const { return num_glyphs_; }

  // The glyph of a character; 0 (the missing-glyph box) when it has none.
  std::uint16_t GlyphFor(char32_t c);
  // Advance width and left side bearing in design units.
  int Advance(std::uint16_t glyph) const;
  int LeftSideBearing(std::uint16_t glyph) const;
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

  // A table by its tag ("head"); empty when the face has none.
  QByteArray Table(std::string_view tag) const;
  // The glyph's outline in the glyf table; empty for a glyph without one
  // (a blank) or a face without outlines.
  QByteArray GlyphData(std::uint16_t glyph) const;

 private:
  void ReadTables();
  void ReadCharacterMap();
  std::uint16_t LookUp(char32_t c) const;

  bool ok_ = false;
  bool has_outlines_ = false;
  QRawFont raw_;  // only for a face without tables
  std::unique_ptr<QFile> mapped_;
  std::map<std::string, QByteArray, std::less<>> tables_;  // views into the face's bytes
  QByteArray hmtx_, loca_, glyf_;                          // looked up for every glyph
  std::string family_;
  std::string postscript_name_;
  int units_per_em_ = 1000;
  int num_glyphs_ = 0;
  int num_h_metrics_ = 0;
  bool long_loca_ = true;
  QByteArray cmap_;  // the chosen subtable
  int cmap_format_ = 0;
  std::uint16_t latin1_[256];
  std::unordered_map<char32_t, std::uint16_t> other_glyphs_;
};

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_TRUETYPE_FACE_H_
