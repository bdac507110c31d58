/*
 * Tests PdfFontCache through its two lookups. The same face and glyph list give back the very
 * embedding kept before. Another list, another face, or the simple rather than the CID font of a
 * face gives another subset tag. Glyph lists are built from a regular and a bold Times New Roman
 * face found by FallbackFaces, and a simple font's widths string is rebuilt here from the face's
 * advances so it can be compared whole.
 */
#include "pdf/font_cache.h"

#include <memory>

#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"
#include "pdf/pdf_strings.h"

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
  // The same address: the second call finds its key in the recent list instead of building again.
  EXPECT_EQ(&first, &again);
  GlyphList b{{0, U""}, {regular_.GlyphFor(U'Z'), U"Z"}};
  const PdfFontCache::Embedding& other = cache_.For(regular_, b);
  EXPECT_NE(other.tag, first.tag) << "other glyphs make another subset";
  EXPECT_LT(other.program_length, first.program_length) << "a file carries only its glyphs";
  EXPECT_NE(cache_.For(bold_, b).tag, other.tag) << "another face makes another subset";
}

// A simple font's widths run from its first code shown to its last, each
// the glyph's advance in thousandths of an em, 0 for a code between them
// that is not shown.
TEST_F(PdfFontCacheTest, ASimpleFontsWidthsRunFromItsFirstCodeToItsLastWithHolesAtZero) {
  // One entry for each one-byte code; glyph 0 marks a code not shown, which Simple leaves out of
  // the subset and gives a width of 0.
  GlyphList by_code(256, {0, U""});
  by_code['A'] = {regular_.GlyphFor(U'A'), U"A"};
  by_code['C'] = {regular_.GlyphFor(U'C'), U"C"};
  by_code[0xE9] = {regular_.GlyphFor(U'\u00E9'), U"\u00E9"};
  const PdfFontCache::Embedding& simple = cache_.ForSimple(regular_, by_code);
  const double em = 1000.0 / regular_.units_per_em();
  std::string expected = "/FirstChar 65 /LastChar 233 /Widths [ " +
                         Format(regular_.Advance(regular_.GlyphFor(U'A')) * em) + " 0 " +
                         Format(regular_.Advance(regular_.GlyphFor(U'C')) * em);
  // Codes 'D' (68) through 232 are not shown, so 165 zeros stand between C and é, whose code 0xE9
  // is 233.
  for (int code = 'D'; code < 0xE9; ++code) expected += " 0";
  expected += " " + Format(regular_.Advance(regular_.GlyphFor(U'\u00E9')) * em) + " ]";
  EXPECT_EQ(simple.widths, expected);
  EXPECT_TRUE(simple.encoding.empty()) << "the standard encoding needs no map";

  // The same glyphs as a CID list, with the missing glyph first; its tag is hashed from another
  // list and without the simple mark.
  GlyphList cid{{0, U""}, by_code['A'], by_code['C'], by_code[0xE9]};
  EXPECT_NE(cache_.For(regular_, cid).tag, simple.tag) << "the face's two fonts differ";
  // Only three lookups have come since, well within kKept, so the kept object comes back.
  EXPECT_EQ(&cache_.ForSimple(regular_, by_code), &simple) << "kept for the next file";
}

}  // namespace
}  // namespace quillmark
