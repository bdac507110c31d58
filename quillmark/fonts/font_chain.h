// The faces a text prints with. A family's own face draws what it has; each
// character it lacks comes from the face fontconfig offers for it, at the
// same size, with that face's own advance. Widths for the layout and glyphs
// for a PDF file are both looked up here, so that they cannot disagree.
#ifndef QUILLMARK_FONTS_FONT_CHAIN_H_
#define QUILLMARK_FONTS_FONT_CHAIN_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "fonts/face.h"
#include "fonts/fallback_faces.h"

namespace quillmark {

// How one character prints.
struct CharGlyph {
  enum class Kind : std::uint8_t {
    kGlyph,       // a glyph of face
    kInvisible,   // a format character no face needs to draw: no room, no ink
    kUndrawable,  // no installed face has it: an empty gap, as wide as the missing-glyph box
  };
  Kind kind = Kind::kUndrawable;
  Face* face = nullptr;      // kGlyph only
  std::uint16_t glyph = 0;   // kGlyph only
  int advance = 0;           // where the next character starts, in the face's units
  double advance_em = 0;     // the same in ems
};

class FontFaces;

// One family and weight with the faces that stand in for it.
class FontChain {
 public:
  FontChain(FontFaces& faces, Face& main, std::unique_ptr<FallbackFaces> fallbacks);

  // The face the family resolved to.
  Face& main_face() { return main_; }
  CharGlyph Resolve(char32_t c);

  // At most this many characters beyond Latin-1 are remembered: a file of
  // distinct characters must not grow the memory without end.
  static constexpr std::size_t kRemembered = 4096;

 private:
  CharGlyph Look(char32_t c);

  FontFaces& faces_;
  Face& main_;
  std::unique_ptr<FallbackFaces> fallbacks_;
  CharGlyph latin1_[256];
  bool latin1_known_[256] = {};
  std::unordered_map<char32_t, CharGlyph> others_;
};

// Every face of a run, each read once, and a chain per family and weight.
class FontFaces {
 public:
  // The chain for text in family, bold or regular. Throws RunError when
  // no face with outlines is installed at all.
  FontChain& ChainFor(const std::string& family, bool bold);
  // The face of a font file, read once; nullptr when it cannot be read or
  // has no outlines a PDF file can embed.
  Face* FaceOfFile(const FaceFile& file);

 private:
  std::map<std::pair<std::string, bool>, std::unique_ptr<FontChain>> chains_;
  std::map<FaceFile, std::unique_ptr<Face>> files_;
};

// Characters that are never drawn, only steer the text around them (zero
// width spaces and joiners, direction marks, variation selectors, ...).
bool IsDefaultIgnorable(char32_t c);

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_FONT_CHAIN_H_
