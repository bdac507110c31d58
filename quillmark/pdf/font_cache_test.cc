#include "pdf/font_cache.h"

#include <memory>

#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"

namespace quillmark {
namespace {

class PdfFontCacheTest : public ::testing::Test {
 protected:
  static std::unique_ptr<Face> Times(bool bold) {
    FaceFile file = FallbackFaces("Times New Roman", bold).Best();
    return Face::FromFile(file.path, file.index);
  }

  PdfFontCache cache_;
  std::unique_ptr<Face> regular_face_ = Times(false), bold_face_ = Times(true);
  Face &regular_ = *regular_face_, &bold_ = *bold_face_;
};

TEST_F(PdfFontCacheTest, RecordsOfTheSameGlyphsShareOneEmbedding) {
  GlyphList a{{0, U""}, {regular_.GlyphFor(U'\u00E9'), U"\u00E9"}, {regular_.GlyphFor(U'Z'), U"Z"}};
  const PdfFontCache::Embedding& first = cache_.For(regular_, a);
  const PdfFontCache::Embedding& again = cache_.For(regular_, a);
  EXPECT_EQ(&first, &again);
  GlyphList b{{0, U""}, {regular_.GlyphFor(U'Z'), U"Z"}};
  const PdfFontCache::Embedding& other = cache_.For(regular_, b);
  EXPECT_NE(other.tag, first.tag) << "other glyphs make another subset";
  EXPECT_LT(other.program_length, first.program_length) << "a file carries only its glyphs";
  EXPECT_NE(cache_.For(bold_, b).tag, other.tag) << "another face makes another subset";
}

}  // namespace
}  // namespace quillmark
