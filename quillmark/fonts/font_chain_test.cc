/*
 * Checks how FontChain resolves characters. A character the family has comes from its main face. A
 * character the family lacks (Chinese, Korean, Japanese) comes from another face that has
 * outlines. A character no face draws becomes a gap as wide as the missing-glyph box, and format
 * characters take no room. The fixture gets every chain from one FontFaces, so the tests can also
 * check that each family and weight pair has a single chain.
 */
#include "fonts/font_chain.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

class FontChainTest : public ::testing::Test {
 protected:
  // Returns a reference into faces_, so it is valid only while the fixture lives, and repeated
  // calls can be compared by address.
  FontChain& Chain(bool bold) {
    return faces_.ChainFor("Times New Roman", bold);
  }
  FontFaces faces_;
};

TEST_F(FontChainTest, WhatTheFamilyHasComesFromItsOwnFace) {
  FontChain& chain = Chain(false);
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\u05D0'}) {
    const CharGlyph g = chain.Resolve(c);
    ASSERT_EQ(g.kind, CharGlyph::Kind::kGlyph) << static_cast<int>(c);
    EXPECT_EQ(g.face, &chain.main_face());
    EXPECT_EQ(g.glyph, chain.main_face().GlyphFor(c));
  }
  EXPECT_NEAR(chain.Resolve(U'W').advance_em, 1933 / 2048.0, 1e-12);
  // Bold and regular are separate chains, while asking again for regular gives the same object
  // back.
  EXPECT_NE(&Chain(true), &chain);
  EXPECT_EQ(&Chain(false), &chain) << "one chain per family and weight";
}

TEST_F(FontChainTest, CharactersTheFamilyLacksComeFromAFaceWithOutlines) {
  FontChain& chain = Chain(false);
  // Chinese, Korean, Japanese: the names a payroll may hold.
  for (char32_t c : {U'\u738B', U'\uAE40', U'\u3055'}) {
    const CharGlyph g = chain.Resolve(c);
    ASSERT_EQ(g.kind, CharGlyph::Kind::kGlyph)
        << static_cast<int>(c) << ": install a CJK face with TrueType outlines (fonts-wqy-zenhei)";
    // A fallback must be a different face, and it must have glyf outlines so a PDF file can embed
    // it.
    ASSERT_NE(g.face, &chain.main_face());
    EXPECT_TRUE(g.face->has_outlines());
    EXPECT_NE(g.glyph, 0) << "the glyph has ink";
    EXPECT_DOUBLE_EQ(g.advance_em,
                     g.face->Advance(g.glyph) / static_cast<double>(g.face->units_per_em()));
    EXPECT_GT(g.advance_em, 0.5) << "an ideograph is about an em wide";
  }
  // Two ideographs that resolve to the same fallback point at one Face object.
  EXPECT_EQ(chain.Resolve(U'\u738B').face, chain.Resolve(U'\u5C0F').face)
      << "a face is read once and shared";
}

TEST_F(FontChainTest, WhatNoFaceHasIsAGapAndFormatCharactersTakeNoRoom) {
  FontChain& chain = Chain(true);
  // Unassigned, so in no face; a private-use character of the last plane.
  for (char32_t c : {U'\u0378', U'\U0010FFFD'}) {
    const CharGlyph g = chain.Resolve(c);
    EXPECT_EQ(g.kind, CharGlyph::Kind::kUndrawable) << static_cast<int>(c);
    EXPECT_EQ(g.face, nullptr);
    // The expected gap is glyph 0's advance divided by the main face's units per em.
    EXPECT_DOUBLE_EQ(g.advance_em, chain.main_face().Advance(0) /
                                       static_cast<double>(chain.main_face().units_per_em()))
        << "as wide as the missing-glyph box, as before";
  }
  // A variation selector and a word joiner: never reported, never wide.
  for (char32_t c : {U'\uFE0F', U'\u2060'}) {
    const CharGlyph g = chain.Resolve(c);
    // Format characters must not be reported as undrawable, and their advance must be exactly
    // zero.
    EXPECT_NE(g.kind, CharGlyph::Kind::kUndrawable) << static_cast<int>(c);
    EXPECT_EQ(g.advance_em, 0) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace quillmark
