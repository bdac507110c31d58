/*
 * Tests the Layout primitives against a RecordingSurface, which keeps every printed text with its
 * position, font and field spans. The tests cover relative moves, right alignment, the footer and
 * the font presets. They also check text widths, running a step table up to a missing field,
 * TrimTrailingBlanks, and Fields::Split.
 */
#include "forms/layout.h"

#include <gtest/gtest.h>

#include "run_error.h"
#include "testing/recording_surface.h"

namespace quillmark {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  RecordingSurface surface;
  Layout layout{surface};
};

TEST_F(LayoutTest, MovesAreRelativeToTheLastTargetNotToTheText) {
  layout.SetFont10();
  layout.MoveCursor(25, 211);
  EXPECT_FLOAT_EQ(surface.CurrentX(), 25);
  EXPECT_FLOAT_EQ(surface.CurrentY(), 211);
  // Printing advances the surface's x, but the next move must still start from 25.
  layout.Print("a rather long text that moves the surface's position");
  EXPECT_GT(surface.CurrentX(), 60);
  layout.MoveCursor(0, 5);
  EXPECT_FLOAT_EQ(surface.CurrentX(), 25);
  EXPECT_FLOAT_EQ(surface.CurrentY(), 216);
  EXPECT_FLOAT_EQ(layout.CursorX, 25);
  EXPECT_FLOAT_EQ(layout.CursorY, 216);
}

TEST_F(LayoutTest, RightAlignedTextEndsAtTheTargetAndTheNextMoveStartsThere) {
  layout.SetFont10Bold();
  layout.MoveCursor(60, 104);
  // The target x is 60 + 70 = 130. The text is pulled left by its width so that it ends there,
  // while CursorX stays at 130.
  layout.MoveCursorRightAligned(70, 0, "1,000.00");
  layout.Print("1,000.00");
  auto texts = surface.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NEAR(texts[0].right(), 130, 1e-3);
  EXPECT_LT(texts[0].x, 130 - 10);
  EXPECT_FLOAT_EQ(layout.CursorX, 130);
  // Moving -70 from the stored 130 lands back at 60, and y goes from 104 to 104 + 5 = 109.
  layout.MoveCursor(-70, 5);
  EXPECT_FLOAT_EQ(surface.CurrentX(), 60);
  EXPECT_FLOAT_EQ(surface.CurrentY(), 109);
}

TEST_F(LayoutTest, EmptyRightAlignedTextLeavesThePositionAtTheTarget) {
  layout.SetFont10Bold();
  layout.MoveCursorRightAligned(95, 108, "");
  EXPECT_FLOAT_EQ(surface.CurrentX(), 95);
}

TEST_F(LayoutTest, WideRightAlignedTextReachesLeftOfItsStart) {
  layout.SetFont10Bold();
  std::string wide(60, 'W');
  layout.MoveCursorRightAligned(30, 0, wide);
  // Sixty bold W's are wider than the target x of 30, so x goes below zero and nothing clamps it.
  EXPECT_LT(surface.CurrentX(), 0);
}

TEST_F(LayoutTest, FooterIsOneLineInEightPointBold) {
  layout.MoveCursor(15, 272);
  layout.PrintFooter();
  auto texts = surface.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Printed by Tarnwick Computers Pty. Ltd. - ");
  EXPECT_EQ(texts[1].text, "Employee Management System Version 3.0");
  EXPECT_FLOAT_EQ(texts[0].x, 15);
  // The second print starts where the first ended, and its width includes the trailing space.
  EXPECT_FLOAT_EQ(texts[1].x, texts[0].right());  // the final blank counts
  EXPECT_FLOAT_EQ(texts[1].y, 272);
  EXPECT_EQ(texts[1].font.points, 8);
  EXPECT_TRUE(texts[1].font.bold);
  EXPECT_EQ(texts[1].font.name, "Times New Roman");
}

TEST_F(LayoutTest, PresetsSetTimesNewRomanSizeAndWeight) {
  struct Case {
    void (Layout::*preset)();
    float points;
    bool bold;
  };
  const Case cases[] = {
      {&Layout::SetFont14Bold, 14, true}, {&Layout::SetFont12Bold, 12, true},
      {&Layout::SetFont10Bold, 10, true}, {&Layout::SetFont10, 10, false},
      {&Layout::SetFont8Bold, 8, true},   {&Layout::SetFont8, 8, false},
      {&Layout::SetFont6Bold, 6, true},   {&Layout::SetFont6, 6, false},
  };
  for (const Case& c : cases) {
    (layout.*c.preset)();
    layout.Print("x");
    const Recorded r = surface.texts().back();  // a copy: texts() is a new vector
    EXPECT_EQ(r.font.name, "Times New Roman");
    EXPECT_EQ(r.font.points, c.points);
    EXPECT_EQ(r.font.bold, c.bold);
  }
}

TEST_F(LayoutTest, WidthsAreDesignAdvancesWithTrailingBlanks) {
  layout.SetFont10();
  float a = surface.TextWidth("P");
  float ab = surface.TextWidth("P ");
  EXPECT_GT(ab, a);
  // Times New Roman's space is 512/2048 em: 2.5 points at 10 points.
  EXPECT_NEAR(ab - a, 2.5 * 25.4 / 72, 1e-4);
  // No kerning: a kerned pair measures as the sum of its letters.
  EXPECT_FLOAT_EQ(surface.TextWidth("AV"), surface.TextWidth("A") + surface.TextWidth("V"));
}

// Builds "12.50+b" from fields 1 and 2. The spans are [0, 5) for field 1 and [6, 7) for field 2,
// skipping the separator at 5.
SourcedText Joined(const Fields& f) {
  std::string first = f[1];
  return {first + "+" + f[2],
          {{1, 0, first.size()}, {2, first.size() + 1, first.size() + 1 + f[2].size()}}};
}

TEST_F(LayoutTest, StepsDrawInOrderAndStopAtTheFirstMissingField) {
  const Step steps[] = {
      ResetCursor(),
      Move(Font::k10, 10, 20, Label("label")),
      RightAligned(Font::k10Bold, 50, 0, Field(1)),
      Continue(Font::k8, Label("more")),
      Rectangle(1, 2, 3, 4),
      Line(5, 6, 7, 0),
      ResetCursor(),
      MoveOnly(15, 150),
      Move(Font::kKeep, 0, 5, Composed(&Joined)),
      Move(Font::k10, 0, 5, Field(3)),
      Move(Font::k10, 0, 5, Label("never")),
  };
  // There are three fields, indices 0 to 2, so the row that reads Field(3) throws RunError and the
  // last row is never drawn.
  Fields fields({"1", "12.50", "b"});
  EXPECT_THROW(DrawSteps(layout, steps, fields), RunError);
  auto texts = surface.texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "label");
  // The right-aligned field ends at 10 + 50 = 60, and Continue prints "more" right after it.
  EXPECT_NEAR(texts[1].right(), 60, 1e-4);
  EXPECT_FLOAT_EQ(texts[2].x, texts[1].right());
  EXPECT_EQ(texts[3].text, "12.50+b");
  // What goes wrong with a text is told by the field it came from.
  EXPECT_EQ(texts[0].fields, std::vector<FieldSpan>{});
  EXPECT_EQ(texts[1].fields, (std::vector<FieldSpan>{{1, 0, 5}}));
  EXPECT_EQ(texts[3].fields, (std::vector<FieldSpan>{{1, 0, 5}, {2, 6, 7}}));
  // After ResetCursor and MoveOnly(15, 150), the composed line lands at 15, 150 + 5.
  EXPECT_FLOAT_EQ(texts[3].x, 15);
  EXPECT_FLOAT_EQ(texts[3].y, 155);
  // Three texts are drawn first, so the rectangle and the line are operations 3 and 4.
  EXPECT_EQ(surface.operations()[3].kind, Recorded::Kind::kRectangle);
  EXPECT_EQ(surface.operations()[4].kind, Recorded::Kind::kLine);
}

TEST(TrimTrailingBlanks, RemovesOnlyTrailingSpaces) {
  EXPECT_EQ(TrimTrailingBlanks("  Smith  "), "  Smith");
  EXPECT_EQ(TrimTrailingBlanks("   "), "");
  EXPECT_EQ(TrimTrailingBlanks("a\t"), "a\t");
  EXPECT_EQ(TrimTrailingBlanks(""), "");
}

TEST(FieldsSplit, CutsAtEveryTab) {
  // Every tab cuts, so the empty text between two tabs and the empty text after the last tab each
  // count as fields. An empty line has no fields, and reading past the end throws.
  Fields f = Fields::Split("1\t\tx\t");
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(f[2], "x");
  EXPECT_EQ(f[3], "");
  EXPECT_EQ(Fields::Split("no tab").size(), 1u);
  EXPECT_EQ(Fields::Split("").size(), 0u);
  EXPECT_THROW(f[4], RunError);
}

}  // namespace
}  // namespace quillmark
