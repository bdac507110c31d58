// Font programs a PDF file embeds: only the glyphs the file shows (and the
// parts of composite glyphs), without hinting, renumbered from 0, cut by
// HarfBuzz's subsetter from TrueType and CFF outlines alike.
#ifndef QUILLMARK_PDF_FONT_SUBSET_H_
#define QUILLMARK_PDF_FONT_SUBSET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/face.h"

namespace quillmark {

struct FontSubset {
  // A TrueType font file, or for CFF outlines the bare CFF font program
  // (as a PDF file embeds it); empty when the face could not be cut.
  std::string program;
  // The subset's number of each glyph asked for, in the order asked.
  std::vector<std::uint16_t> numbers;
  // The advance of each of the subset's glyphs, in the face's units.
  std::vector<int> advances;
};

// The subset of face holding glyphs (glyphs[0] should be 0, the missing
// glyph).
FontSubset SubsetOf(const Face& face, const std::vector<std::uint16_t>& glyphs);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_FONT_SUBSET_H_
