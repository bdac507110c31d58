// Font programs a PDF file embeds: only the glyphs the file shows (and the
// parts of composite glyphs), without hinting, renumbered from 0, cut by
// HarfBuzz's subsetter from TrueType and CFF outlines alike.
#ifndef QUILLMARK_PDF_FONT_SUBSET_H_
#define QUILLMARK_PDF_FONT_SUBSET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/face.h"

struct hb_face_t;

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
// glyph). Without characters it has no character map (a PDF file maps its
// own codes to glyphs); with them, a character map of those characters to
// their glyphs, which a simple font's reader looks its glyphs up by.
FontSubset SubsetOf(const Face& face, const std::vector<std::uint16_t>& glyphs,
                    const std::u32string& characters = {});

// A face made ready for many subsets: the tables each subset would parse
// again are parsed once. The face must outlive it.
class SubsetSource {
 public:
  explicit SubsetSource(const Face& face);
  ~SubsetSource();
  SubsetSource(const SubsetSource&) = delete;
  SubsetSource& operator=(const SubsetSource&) = delete;

  // As SubsetOf(face, glyphs, characters).
  FontSubset Of(const std::vector<std::uint16_t>& glyphs,
                const std::u32string& characters = {}) const;

 private:
  const Face& face_;
  hb_face_t* prepared_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_FONT_SUBSET_H_
