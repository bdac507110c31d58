/*
 * Tests SubsetOf on installed faces, mostly by reading each cut program back as a Face and
 * comparing it with the face it came from. Glyph extents and advances must match under the
 * subset's new numbers, the glyph count must stay close to the number asked for, and hinting
 * tables must be gone, as must the character map when no characters were given. A cut with
 * characters is checked through its own character map. A CFF cut is checked only by its first
 * header byte and its advances.
 */
#include "pdf/font_subset.h"

#include <hb-ot.h>
#include <gtest/gtest.h>

#include "fonts/fallback_faces.h"

namespace quillmark {
namespace {

std::unique_ptr<Face> FaceOf(const char* family, bool bold) {
  FaceFile file = FallbackFaces(family, bold).Best();
  // Null when FallbackFaces finds no file, so each test can assert the face is there before using
  // it.
  return file.path.empty() ? nullptr : Face::FromFile(file.path, file.index);
}

bool HasTable(const Face& face, hb_tag_t tag) {
  hb_blob_t* blob = hb_face_reference_table(face.hb_face(), tag);
  // HarfBuzz gives an empty blob for a missing table, so its length tells whether the table is
  // present.
  const bool present = hb_blob_get_length(blob) > 0;
  hb_blob_destroy(blob);
  return present;
}

hb_glyph_extents_t ExtentsOf(const Face& face, std::uint16_t glyph) {
  hb_glyph_extents_t extents{};
  hb_font_get_glyph_extents(face.hb_font(), glyph, &extents);
  return extents;
}

TEST(FontSubsetTest, ASubsetHoldsTheChosenGlyphsWithTheirOutlinesAndAdvancesAndNothingElse) {
  std::unique_ptr<Face> face = FaceOf("Times New Roman", false);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->outlines(), Face::Outlines::kTrueType);
  // "é" and "Å" are composites in many faces: their parts must come along.
  std::vector<std::uint16_t> chosen{0, face->GlyphFor(U'P'), face->GlyphFor(U'\u00E9'),
                                    face->GlyphFor(U'5'), face->GlyphFor(U'\u00C5')};
  FontSubset subset = SubsetOf(*face, chosen);
  EXPECT_LT(subset.program.size(), 4000u) << "a subset, not the whole face";
  ASSERT_EQ(subset.numbers.size(), chosen.size());

  std::unique_ptr<Face> read = Face::FromBytes(subset.program, 0);
  ASSERT_NE(read, nullptr);
  // Five glyphs were asked for, so at most 9 may come back: the chosen ones plus room for four
  // parts of the composites é and Å.
  EXPECT_LE(read->glyph_count(), static_cast<int>(chosen.size()) + 4)
      << "nothing but the chosen glyphs and the parts of two composites";
  EXPECT_EQ(subset.advances.size(), static_cast<std::size_t>(read->glyph_count()));
  // Starts at 1: index 0 is the missing glyph, which need have no ink.
  for (std::size_t i = 1; i < chosen.size(); ++i) {
    const std::uint16_t now = subset.numbers[i];
    const hb_glyph_extents_t original = ExtentsOf(*face, chosen[i]), copied = ExtentsOf(*read, now);
    EXPECT_GT(copied.width, 0) << i << ": the glyph has its ink";
    EXPECT_EQ(copied.x_bearing, original.x_bearing) << i;
    EXPECT_EQ(copied.y_bearing, original.y_bearing) << i;
    EXPECT_EQ(copied.width, original.width) << i;
    EXPECT_EQ(copied.height, original.height) << i;
    EXPECT_EQ(read->Advance(now), face->Advance(chosen[i])) << i;
    // advances is indexed by the subset's numbers, the same numbers the read-back face uses.
    EXPECT_EQ(subset.advances[now], face->Advance(chosen[i])) << i;
  }
  for (hb_tag_t hinting : {HB_TAG('f', 'p', 'g', 'm'), HB_TAG('p', 'r', 'e', 'p'),
                           HB_TAG('c', 'v', 't', ' ')})
    EXPECT_FALSE(HasTable(*read, hinting)) << "no hinting program";
  // Without characters, Cut adds cmap to the dropped tables.
  EXPECT_FALSE(HasTable(*read, HB_TAG('c', 'm', 'a', 'p'))) << "a PDF file maps its own codes";
}

// A simple font's reader finds each glyph through the program's own
// character map: each character asked for leads to its glyph's outline,
// and no other character leads anywhere.
TEST(FontSubsetTest, ASubsetWithCharactersMapsEachToItsOwnGlyph) {
  std::unique_ptr<Face> face = FaceOf("Times New Roman", false);
  ASSERT_NE(face, nullptr);
  const std::u32string characters = U"A\u00E9(\u20AC\u201C";
  std::vector<std::uint16_t> chosen{0};
  // chosen[i + 1] is the glyph of characters[i], after the missing glyph at 0; the loop below
  // relies on that offset.
  for (char32_t c : characters) chosen.push_back(face->GlyphFor(c));
  FontSubset subset = SubsetOf(*face, chosen, characters);
  std::unique_ptr<Face> read = Face::FromBytes(subset.program, 0);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(HasTable(*read, HB_TAG('c', 'm', 'a', 'p')));
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::uint16_t glyph = read->GlyphFor(characters[i]);
    EXPECT_EQ(glyph, subset.numbers[i + 1]) << i;
    const hb_glyph_extents_t original = ExtentsOf(*face, chosen[i + 1]),
                             copied = ExtentsOf(*read, glyph);
    EXPECT_GT(copied.width, 0) << i;
    EXPECT_EQ(copied.width, original.width) << i;
    EXPECT_EQ(copied.height, original.height) << i;
    EXPECT_EQ(read->Advance(glyph), face->Advance(chosen[i + 1])) << i;
  }
  // Characters left out lead to glyph 0, although the full face has glyphs for them.
  for (char32_t other : {U'B', U'a', U'\u00E8', U' '})
    EXPECT_EQ(read->GlyphFor(other), 0) << static_cast<unsigned>(other);
}

TEST(FontSubsetTest, ACffFaceIsCutToABareCffProgramOfItsGlyphs) {
  std::unique_ptr<Face> face = FaceOf("Cantarell", false);
  ASSERT_NE(face, nullptr) << "install fonts-cantarell";
  ASSERT_EQ(face->outlines(), Face::Outlines::kCff);
  std::vector<std::uint16_t> chosen{0, face->GlyphFor(U'Z'), face->GlyphFor(U'a')};
  FontSubset subset = SubsetOf(*face, chosen);
  // Longer than the four-byte CFF header, so [0] can be read and a program follows it.
  ASSERT_GT(subset.program.size(), 4u);
  // A CFF program starts with its version (1) and header size.
  EXPECT_EQ(subset.program[0], 1);
  // The missing glyph keeps number 0.
  EXPECT_EQ(subset.numbers[0], 0);
  EXPECT_NE(subset.numbers[1], subset.numbers[2]);
  // advances has one entry for each glyph of the cut, so the cut holds exactly the three glyphs
  // asked for.
  EXPECT_EQ(subset.advances.size(), 3u);
  for (std::size_t i = 1; i < chosen.size(); ++i)
    EXPECT_EQ(subset.advances[subset.numbers[i]], face->Advance(chosen[i])) << i;
  EXPECT_LT(subset.program.size(), 2000u) << "a subset, not the whole face";
}

}  // namespace
}  // namespace quillmark
