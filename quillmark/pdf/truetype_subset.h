// Font programs a PDF file embeds: only the glyphs the file shows, numbered
// in the order the file first shows them, without the hinting programs and
// instructions (a PDF reader scales outlines itself). A face's glyphs are
// read and stripped once per run, so that a file costs only the copying of
// its own glyphs.
#ifndef QUILLMARK_PDF_TRUETYPE_SUBSET_H_
#define QUILLMARK_PDF_TRUETYPE_SUBSET_H_

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QByteArray>

#include "fonts/truetype_face.h"

namespace quillmark {

class TrueTypeSubsetter {
 public:
  // face must have TrueType outlines and outlive the subsetter.
  explicit TrueTypeSubsetter(const TrueTypeFace& face) : face_(face) {}

  // A TrueType font program whose glyph i is glyphs[i] of the face, with
  // its own advance; glyphs[0] should be 0, the missing glyph. The parts of
  // composite glyphs follow under numbers of their own.
  QByteArray Subset(const std::vector<std::uint16_t>& glyphs);

 private:
  // The glyph's outline without its instructions.
  const QByteArray& Unhinted(std::uint16_t glyph);

  const TrueTypeFace& face_;
  std::unordered_map<std::uint16_t, QByteArray> unhinted_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_TRUETYPE_SUBSET_H_
