/*
 * Checks subsets made from a face that Qt resolves for "Times New Roman". The renumbered glyphs
 * must keep their outlines' bounds and their advances, and composites must bring their parts. No
 * hinting tables and no cmap may remain, and simple glyphs must lose their instructions. Each
 * result is read back both as a QRawFont and through TrueTypeFace.
 */
#include "pdf/truetype_subset.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <gtest/gtest.h>

#include "fonts/sfnt_bytes.h"
#include "job/text_metrics.h"

namespace quillmark {
namespace {

QRawFont RawTimes(bool bold) {
  QFont font = MakeQFont({"Times New Roman", 10, bold});
  // The subsets are loaded at the same 100-pixel size, so paths and advances compare at one scale.
  font.setPixelSize(100);
  return QRawFont::fromFont(font);
}

TEST(TrueTypeSubsetTest, ASubsetHoldsTheChosenGlyphsInTheirNewOrderAndNothingElse) {
  QRawFont raw = RawTimes(false);
  TrueTypeFace face(raw);
  TrueTypeSubsetter subsetter(face);
  // "é" and "Å" are composites in many faces: their parts must come along.
  std::vector<std::uint16_t> chosen{0, face.GlyphFor(U'P'), face.GlyphFor(U'\u00E9'),
                                    face.GlyphFor(U'5'), face.GlyphFor(U'\u00C5')};
  QByteArray program = subsetter.Subset(chosen);
  EXPECT_LT(program.size(), 4000) << "a subset, not the whole face";

  QRawFont subset(program, 100);
  ASSERT_TRUE(subset.isValid());
  // Starts at 1: glyph 0, the missing glyph, may have no outline to compare.
  for (std::size_t i = 1; i < chosen.size(); ++i) {
    const quint32 now = static_cast<quint32>(i), before = chosen[i];
    QPainterPath original = raw.pathForGlyph(before), copied = subset.pathForGlyph(now);
    EXPECT_FALSE(copied.isEmpty()) << i;
    EXPECT_EQ(copied.boundingRect(), original.boundingRect()) << i;
    EXPECT_EQ(subset.advancesForGlyphIndexes(QList<quint32>{now}, QRawFont::UseDesignMetrics),
              raw.advancesForGlyphIndexes(QList<quint32>{before}, QRawFont::UseDesignMetrics))
        << i;
  }

  TrueTypeFace read(program, 0);
  // The subset's glyph count sits at offset 4 of maxp. At most four parts are allowed for the two
  // composites beyond the chosen glyphs.
  EXPECT_LE(sfnt::U16(read.Table("maxp"), 4), chosen.size() + 4)
      << "nothing but the chosen glyphs and the parts of two composites";
  for (const char* hinting : {"fpgm", "prep", "cvt "})
    EXPECT_TRUE(read.Table(hinting).isEmpty()) << "no hinting program: " << hinting;
  EXPECT_EQ(read.Table("cmap"), QByteArray()) << "a PDF file maps its own codes";
}

TEST(TrueTypeSubsetTest, GlyphsLoseTheirInstructions) {
  TrueTypeFace face(RawTimes(true));
  TrueTypeSubsetter subsetter(face);
  const std::uint16_t w = face.GlyphFor(U'W');
  QByteArray original = face.GlyphData(w);
  const int contours = sfnt::S16(original, 0);
  ASSERT_GT(contours, 0);
  // The instruction length follows the 2-byte contour end points, at 10 + 2 * contours.
  const int instructions = sfnt::U16(original, 10 + 2 * contours);
  ASSERT_GT(instructions, 0) << "Liberation Serif's glyphs are hinted";

  QByteArray program = subsetter.Subset({0, w});
  TrueTypeFace read(program, 0);
  QByteArray loca = read.Table("loca"), glyf = read.Table("glyf");
  const bool short_loca = sfnt::U16(read.Table("head"), 50) == 0;
  // Glyph 1 starts at loca's second entry: bytes 2 to 3, halved, in the short format, or bytes 4
  // to 7 in the long one.
  const qsizetype at = short_loca ? 2 * sfnt::U16(loca, 2) : sfnt::U32(loca, 4);
  EXPECT_EQ(sfnt::S16(glyf, at), contours);
  EXPECT_EQ(sfnt::U16(glyf, at + 10 + 2 * contours), 0) << "no instructions";
  QRawFont subset(program, 100);
  ASSERT_TRUE(subset.isValid());
  EXPECT_EQ(subset.pathForGlyph(1).boundingRect(), RawTimes(true).pathForGlyph(w).boundingRect());
  // The program must be smaller than the glyph without its instructions plus 1000 bytes for glyph
  // 0 and the tables.
  EXPECT_LT(program.size(), 1000 + original.size() - instructions);
}

}  // namespace
}  // namespace quillmark
