// Which faces a text in a family may print with: the faces fontconfig
// offers for the family, weight and slant, in its order of preference,
// asked for once and kept to those this program can embed. Which of them
// has a character is then a look at their character sets in memory, not
// another question to fontconfig.
#ifndef QUILLMARK_FONTS_FALLBACK_FACES_H_
#define QUILLMARK_FONTS_FALLBACK_FACES_H_

#include <cstddef>
#include <string>
#include <vector>

struct _FcCharSet;
struct _FcFontSet;

namespace quillmark {

// One face of a font file (index 0 for a single-face file).
struct FaceFile {
  std::string path;
  int index = 0;
  auto operator<=>(const FaceFile&) const = default;
};

class FallbackFaces {
 public:
  // Upright text in family, bold or regular.
  FallbackFaces(const std::string& family, bool bold);
  ~FallbackFaces();
  FallbackFaces(const FallbackFaces&) = delete;
  FallbackFaces& operator=(const FallbackFaces&) = delete;

  // The best face for the family itself: the first fontconfig offers that
  // this program can embed. Empty path when there is none at all.
  FaceFile Best() const;
  // The faces that have character c, best first, at most limit of them:
  // only faces with outlines and no colour (a colour emoji face draws
  // bitmaps, which print as nothing on paper and embed as no outline).
  std::vector<FaceFile> With(char32_t c, std::size_t limit = 3) const;
  // How many faces are looked at for a character (each adds characters
  // that none before it has).
  std::size_t size() const { return candidates_.size(); }

 private:
  struct Candidate {
    FaceFile file;
    _FcCharSet* characters;  // owned by fonts_
  };
  _FcFontSet* fonts_ = nullptr;
  std::vector<Candidate> candidates_;
  _FcCharSet* all_ = nullptr;  // every character of every candidate
};

}  // namespace quillmark

#endif  // QUILLMARK_FONTS_FALLBACK_FACES_H_
