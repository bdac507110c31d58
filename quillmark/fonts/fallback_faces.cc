#include "fonts/fallback_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace quillmark {
namespace {

// Outlines of a kind a PDF file embeds, and no colour.
bool Embeddable(FcPattern* font) {
  FcBool outline = FcFalse, colour = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) return false;
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

}  // namespace

FallbackFaces::FallbackFaces(const std::string& family, bool bold) : all_(FcCharSetCreate()) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  fonts_ = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  for (int i = 0; fonts_ && i < fonts_->nfont; ++i) {
    FcPattern* font = fonts_->fonts[i];
    FcCharSet* characters = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (!Embeddable(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch)
      continue;
    // A face with nothing that the faces before it lack is never the
    // first to have a character: leaving it out keeps the look short.
    // The family's own face is always kept.
    if (!candidates_.empty() && FcCharSetIsSubset(characters, all_)) continue;
    FcCharSetMerge(all_, characters, nullptr);
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The upper bits name an instance of a variable face; the face is the lower.
    candidates_.push_back({{reinterpret_cast<const char*>(file), index & 0xFFFF}, characters});
  }
}

FallbackFaces::~FallbackFaces() {
  FcCharSetDestroy(all_);
  if (fonts_) FcFontSetDestroy(fonts_);
}

FaceFile FallbackFaces::Best() const {
  return candidates_.empty() ? FaceFile{} : candidates_.front().file;
}

std::vector<FaceFile> FallbackFaces::With(char32_t c, std::size_t limit) const {
  std::vector<FaceFile> faces;
  if (!FcCharSetHasChar(all_, c)) return faces;
  for (const Candidate& candidate : candidates_) {
    if (faces.size() == limit) break;
    if (FcCharSetHasChar(candidate.characters, c)) faces.push_back(candidate.file);
  }
  return faces;
}

}  // namespace quillmark
