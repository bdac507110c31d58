/*
 * Checks the drawn program icon pixel by pixel: one blue on transparency, an arrow whose head
 * narrows to a tip at the right, and equality with the saved README picture. It also checks the
 * progress window table's geometry and row captions.
 */
#include "ui/program_icon.h"

#include <QDir>
#include <gtest/gtest.h>

#include "ui/progress_window_layout.h"

namespace setup {
namespace {

TEST(ProgramIconTest, OneBlueOnATransparentGround) {
  QImage icon = DrawProgramIcon();
  ASSERT_EQ(icon.size(), QSize(kIconSize, kIconSize));
  int blue = 0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      QColor pixel = icon.pixelColor(x, y);
      // Transparent pixels are ground; every other must be exactly the blue, so an antialiased
      // half-tone fails here.
      if (pixel.alpha() == 0) continue;
      ASSERT_EQ(pixel, kIconBlue) << "at " << x << "," << y;
      ++blue;
    }
  }
  // More than a fifth of the 1024 pixels, that is over 204, must be blue.
  EXPECT_GT(blue, kIconSize * kIconSize / 5);
  EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(icon.pixelColor(kIconSize - 1, kIconSize - 1).alpha(), 0);
}

// How many blue pixels column x has.
int ColumnHeight(const QImage& icon, int x) {
  int count = 0;
  for (int y = 0; y < icon.height(); ++y)
    if (icon.pixelColor(x, y).alpha() != 0) ++count;
  return count;
}

TEST(ProgramIconTest, TheArrowPointsRight) {
  QImage icon = DrawProgramIcon();
  int rightmost = -1, widest = 0, widest_x = 0;
  for (int x = 0; x < kIconSize; ++x) {
    int height = ColumnHeight(icon, x);
    if (height > 0) rightmost = x;
    if (height > widest) widest = height, widest_x = x;
  }
  // A head wider than the shaft, narrowing to a tip at mid height.
  EXPECT_GT(widest, 2 * ColumnHeight(icon, 4));
  EXPECT_GT(rightmost, widest_x + 8);
  EXPECT_LE(ColumnHeight(icon, rightmost), 3);
  EXPECT_NE(icon.pixelColor(rightmost, kIconSize / 2).alpha(), 0);
  // From the widest column to the tip, heights must never grow, so the head only narrows towards
  // the right.
  for (int x = widest_x; x < rightmost; ++x)
    EXPECT_GE(ColumnHeight(icon, x), ColumnHeight(icon, x + 1));
}

TEST(ProgramIconTest, TheReadmePictureIsTheIcon) {
  QImage saved(QDir(SETUP_SOURCE_DIR).filePath("setup/ui/setup-icon.png"));
  ASSERT_FALSE(saved.isNull());
  QImage drawn = DrawProgramIcon();
  EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), drawn)
      << "draw it again: DrawProgramIcon().save(\"setup/setup-icon.png\")";
}

TEST(ProgressWindowLayoutTest, ControlsLieInsideTheClientAreaApart) {
  for (const Control& a : kProgressControls) {
    EXPECT_GE(a.left, 0);
    EXPECT_GE(a.top, 0);
    EXPECT_LE(a.left + a.width, kClientWidthTwips) << a.name;
    EXPECT_LE(a.top + a.height, kClientHeightTwips) << a.name;
    for (const Control& b : kProgressControls) {
      // Two controls are apart when one ends at or before the other starts on either axis; sharing
      // an edge is allowed.
      if (&a == &b) continue;
      bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                   a.top + a.height <= b.top || b.top + b.height <= a.top;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
  }
  EXPECT_EQ(RowCaption(ValueLabel::kSystem), "System:");
  EXPECT_EQ(RowCaption(ValueLabel::kFrom), "From File:");
  EXPECT_EQ(RowCaption(ValueLabel::kTo), "To Folder:");
}

}  // namespace
}  // namespace setup
