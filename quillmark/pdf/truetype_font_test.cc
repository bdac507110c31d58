/*
 * Checks TrueTypeFont against the face Qt resolves for a Times request. It covers the descriptor
 * figures and PostScript name, and compares glyph numbers and advances with QRawFont's own. It
 * also loads a subset back into QRawFont to confirm that chosen glyphs keep their outlines and
 * widths while an unchosen one comes back empty.
 */
#include "pdf/truetype_font.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <gtest/gtest.h>

#include "job/text_metrics.h"

namespace quillmark {
namespace {

QRawFont RawTimes(bool bold) {
  QFont font = MakeQFont({"Times New Roman", 10, bold});
  font.setPixelSize(100);
  return QRawFont::fromFont(font);
}

TEST(TrueTypeFontTest, KnowsTheFaceAsAPdfDescribesIt) {
  TrueTypeFont font(RawTimes(true));
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font.postscript_name(), "LiberationSerif-Bold");
  TrueTypeFont::Descriptor d = font.descriptor();
  // About 891 thousandths of an em, after descriptor() scales from design units.
  EXPECT_NEAR(d.ascent, 891, 1);
  EXPECT_LT(d.descent, 0);
  EXPECT_TRUE(d.bold);
  EXPECT_FALSE(TrueTypeFont(RawTimes(false)).descriptor().bold);
}

TEST(TrueTypeFontTest, GlyphsAndAdvancesAreTheFacesOwn) {
  QRawFont raw = RawTimes(false);
  TrueTypeFont font(raw);
  QList<quint32> expected = raw.glyphIndexesForString("A\xC3\xA9\xE2\x82\xAC");  // A é €
  ASSERT_EQ(expected.size(), 3);
  EXPECT_EQ(font.GlyphFor(U'A'), expected[0]);
  EXPECT_EQ(font.GlyphFor(U'\u00E9'), expected[1]);
  EXPECT_EQ(font.GlyphFor(U'\u20AC'), expected[2]);
  EXPECT_EQ(font.GlyphFor(U'\U0001F600'), 0) << "no emoji in a Times face";
  // The same design width TextMetrics measures with: 'W' is 0.944 em.
  EXPECT_EQ(font.Advance(font.GlyphFor(U'W')), 1933);
  EXPECT_EQ(font.units_per_em(), 2048);
}

TEST(TrueTypeFontTest, ASubsetHoldsTheChosenGlyphsUnderTheirNumbersAndNothingElse) {
  QRawFont raw = RawTimes(false);
  TrueTypeFont font(raw);
  // "é" is a composite in many faces: its parts must come along.
  std::vector<std::uint16_t> chosen{font.GlyphFor(U'P'), font.GlyphFor(U'\u00E9'),
                                    font.GlyphFor(U'5')};
  QByteArray program = font.Subset(chosen);
  EXPECT_LT(program.size(), 30000) << "a subset, not the whole face";

  // Loading the bytes back through QRawFont checks that the directory, loca and glyph data can be
  // read by Qt.
  QRawFont subset(program, 100);
  ASSERT_TRUE(subset.isValid());
  for (std::uint16_t g : chosen) {
    QPainterPath original = raw.pathForGlyph(g), copied = subset.pathForGlyph(g);
    EXPECT_FALSE(copied.isEmpty()) << g;
    EXPECT_EQ(copied.boundingRect(), original.boundingRect()) << g;
    EXPECT_EQ(subset.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics),
              raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics))
        << g;
  }
  // 'O' is not among the chosen glyphs, so its slot in the subset holds no outline.
  EXPECT_TRUE(subset.pathForGlyph(font.GlyphFor(U'O')).isEmpty()) << "an unchosen glyph is empty";
}

}  // namespace
}  // namespace quillmark
