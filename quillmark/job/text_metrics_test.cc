#include "job/text_metrics.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(TextMetricsTest, NamesEachCharacterNoFaceCanDrawOnceInTheOrderItComes) {
  TextMetrics metrics;
  const FontSpec times{"Times New Roman", 10, false};
  // Drawable: Latin from Liberation Serif, an ideograph from a fallback
  // face. Not printed at all: control characters. Never drawn by design: a
  // variation selector. Undrawable: an unassigned and a private-use
  // character, the latter twice.
  EXPECT_EQ(metrics.UndrawableCharacters(
                times, "Zo\u00EB \u738B\x01 \U0010FFFD\u0378\U0010FFFD\u2764\uFE0F\u0081"),
            U"\U0010FFFD\u0378");
  EXPECT_EQ(metrics.UndrawableCharacters(times, "Zoe\u0308 \u738B\u5C0F\u660E"), U"");
  EXPECT_EQ(metrics.UndrawableCharacters({"Times New Roman", 10, true}, "\u0378"), U"\u0378");
}

TEST(TextMetricsTest, AFallbackCharacterIsAsWideAsItsOwnFaceDrawsIt) {
  TextMetrics metrics;
  const FontSpec times{"Times New Roman", 10, false};
  FontChain& chain = metrics.ChainFor(times);
  const CharGlyph& ideograph = chain.Resolve(U'\u738B');
  ASSERT_EQ(ideograph.kind, CharGlyph::Kind::kGlyph);
  ASSERT_NE(ideograph.face, &chain.main_face());
  const double mm_per_em = 10 * 25.4 / 72;
  EXPECT_NEAR(metrics.WidthMm(times, "A\u738B") - metrics.WidthMm(times, "A"),
              ideograph.advance_em * mm_per_em, 1e-5);
  EXPECT_NEAR(metrics.WidthMm(times, "\U0010FFFD"),
              chain.main_face().Advance(0) / 2048.0 * mm_per_em, 1e-5)
      << "what no face has is as wide as the missing-glyph box";
}

}  // namespace
}  // namespace quillmark
