#include "fonts/fallback_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace quillmark {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetFree {
  void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

bool Embeddable(FcPattern* font, char32_t c) {
  FcCharSet* characters = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
      !FcCharSetHasChar(characters, c))
    return false;
  FcBool outline = FcFalse, colour = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) return false;
  FcChar8* format = nullptr;
  return FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
         std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0;
}

// More than the first in case it cannot be read after all; fewer than all,
// which would cost a look at every installed face.
constexpr std::size_t kEnough = 3;

}  // namespace

std::vector<FaceFile> FallbackFacesFor(char32_t c, const std::string& family, bool bold) {
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
  FcCharSetAddChar(wanted.get(), c);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  FcResult result;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(
      FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  std::vector<FaceFile> faces;
  for (int i = 0; fonts && i < fonts->nfont && faces.size() < kEnough; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    int index = 0;
    if (!Embeddable(font, c) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The upper bits name an instance of a variable face; the face is the lower.
    faces.push_back({reinterpret_cast<const char*>(file), index & 0xFFFF});
  }
  return faces;
}

}  // namespace quillmark
