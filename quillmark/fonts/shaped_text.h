// Text that prints right only when shaped as a whole: right-to-left
// scripts (placed in visual order), and scripts whose letters join, stack
// or reorder. Qt's text layout shapes it, with the faces Qt picks for its
// characters; its width and the place of every glyph both come from that
// one layout.
#ifndef QUILLMARK_FONTS_SHAPED_TEXT_H_
#define QUILLMARK_FONTS_SHAPED_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include <QFont>

#include "fonts/font_chain.h"
#include "fonts/truetype_face.h"

namespace quillmark {

// Whether a character only prints right when shaped with its neighbours.
bool NeedsShaping(char32_t c);
// Whether any character of UTF-8 text does.
bool NeedsShaping(const std::string& utf8);

struct ShapedGlyph {
  TrueTypeFace* face;
  std::uint16_t glyph;  // never 0: what no face draws is left out
  std::u32string text;  // the characters it stands for (more than one for a ligature)
  double x_em, y_em;    // its origin from the text's, in ems; y downwards
};

struct ShapedText {
  // From left to right; what no face with TrueType outlines draws (a
  // colour emoji, say) is left out, leaving its room empty.
  std::vector<ShapedGlyph> glyphs;
  double width_em = 0;
  // False when a face Qt picked has outlines other than TrueType (CFF),
  // which only Qt's writer embeds.
  bool embeddable = true;
};

// Lays out UTF-8 text as one line in font's family and weight (its size
// does not matter), in the direction of its first strong character (a
// Hebrew name with a Latin word in it reads from the right), starting at
// its left end.
ShapedText Shape(FontFaces& faces, const QFont& font, const std::string& utf8);

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_SHAPED_TEXT_H_
