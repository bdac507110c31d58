// Text that prints right only when shaped as a whole: right-to-left
// scripts (placed in visual order by the bidirectional algorithm, fribidi),
// and scripts whose letters join, stack or reorder (shaped by HarfBuzz),
// with the faces of the family's chain. Its width and the place of every
// glyph both come from that one shaping.
#ifndef QUILLMARK_FONTS_SHAPED_TEXT_H_
#define QUILLMARK_FONTS_SHAPED_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/face.h"
#include "fonts/font_chain.h"

namespace quillmark {

// Whether a character only prints right when shaped with its neighbours.
bool NeedsShaping(char32_t c);
// Whether any character of UTF-8 text does.
bool NeedsShaping(const std::string& utf8);

struct ShapedGlyph {
  Face* face;
  std::uint16_t glyph;  // never 0: what no face draws is left out
  // The characters it stands for (more than one for a ligature; none for
  // the second and later glyphs of one character).
  std::u32string text;
  double x_em, y_em;  // its origin from the text's, in ems; y downwards
};

struct ShapedText {
  // From left to right; what no face draws is left out, leaving its room
  // empty (as wide as the missing-glyph box of the family's face).
  std::vector<ShapedGlyph> glyphs;
  double width_em = 0;
};

// Lays out UTF-8 text as one line with chain's faces (design advances, no
// kerning), in the direction of its first strong character (a Hebrew name
// with a Latin word in it reads from the right), starting at its left end.
ShapedText Shape(FontChain& chain, const std::string& utf8);

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_SHAPED_TEXT_H_
