// Where a character a family lacks is found: the faces fontconfig offers for
// it, in its order of preference, kept to those this program can embed.
#ifndef QUILLMARK_FONTS_FALLBACK_FACES_H_
#define QUILLMARK_FONTS_FALLBACK_FACES_H_

#include <string>
#include <vector>

namespace quillmark {

// One face of a font file (index 0 for a single-face file).
struct FaceFile {
  std::string path;
  int index = 0;
  auto operator<=>(const FaceFile&) const = default;
};

// The faces fontconfig offers for character c in text asked for in family
// (bold or regular), best first: only faces that have c, TrueType outlines
// and no colour (a colour emoji face draws bitmaps, which print as nothing
// on paper and embed as no outline).
std::vector<FaceFile> FallbackFacesFor(char32_t c, const std::string& family, bool bold);

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_FALLBACK_FACES_H_
