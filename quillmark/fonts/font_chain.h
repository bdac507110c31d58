// The faces a text prints with. A family's own face draws what it has; each
// character it lacks comes from the face fontconfig offers for it, at the
// same size, with that face's own advance. Widths for the layout and glyphs
// for a PDF file are both looked up here, so that they cannot disagree.
#ifndef QUILLMARK_FONTS_FONT_CHAIN_H_
#define QUILLMARK_FONTS_FONT_CHAIN_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFont>
#include <QRawFont>
#include <QString>

#include "fonts/fallback_faces.h"
#include "fonts/truetype_face.h"

namespace quillmark {

// How one character prints.
struct CharGlyph {
  enum class Kind : std::uint8_t {
    kGlyph,       // a glyph of face
    kInvisible,   // a format character no face needs to draw: no room, no ink
    kUndrawable,  // no installed face has it: an empty gap, as wide as the missing-glyph box
  };
  Kind kind = Kind::kUndrawable;
  TrueTypeFace* face = nullptr;  // kGlyph only
  std::uint16_t glyph = 0;       // kGlyph only
  int advance = 0;               // where the next character starts, in the face's units
  double advance_em = 0;         // the same in ems
};

class FontFaces;

// One family and weight with the faces that stand in for it.
class FontChain {
 public:
  FontChain(FontFaces& faces, std::unique_ptr<TrueTypeFace> main, std::string family, bool bold);

  // The face the family resolved to.
  TrueTypeFace& main_face() { return *main_; }
  const CharGlyph& Resolve(char32_t c);

 private:
  CharGlyph Look(char32_t c);

  FontFaces& faces_;
  std::unique_ptr<TrueTypeFace> main_;
  std::string family_;
  bool bold_;
  CharGlyph latin1_[256];
  bool latin1_known_[256] = {};
  std::unordered_map<char32_t, CharGlyph> others_;
};

// Every face of a run, each read once, and a chain per family and weight.
class FontFaces {
 public:
  // The chain for text in font's family and weight.
  FontChain& ChainFor(const QFont& font);
  // The face of a font file, read once; nullptr when it cannot be read or
  // has no TrueType outlines.
  TrueTypeFace* FaceOfFile(const FaceFile& file);
  // The face Qt resolved a font to, read once: the same as a chain's own
  // face when that is the one.
  TrueTypeFace* FaceOfRawFont(const QRawFont& raw);

 private:
  std::map<std::pair<QString, bool>, std::unique_ptr<FontChain>> chains_;
  std::map<FaceFile, std::unique_ptr<TrueTypeFace>> files_;
  std::map<QString, TrueTypeFace*> raw_faces_;  // by family, style and weight
  std::vector<std::unique_ptr<TrueTypeFace>> other_raw_faces_;
};

// Characters that are never drawn, only steer the text around them (zero
// width spaces and joiners, direction marks, variation selectors, ...).
bool IsDefaultIgnorable(char32_t c);

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_FONT_CHAIN_H_
