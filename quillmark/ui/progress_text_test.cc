/*
 * Checks the progress wording with table-driven cases: comma grouping of counts, including a
 * negative one; the share done and the time left for several rates; and how full the bar is. The
 * expected strings pin down the rounding in each helper.
 */
#include "ui/progress_text.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(ProgressTextTest, CountsAreGroupedByThousands) {
  struct Case {
    std::int64_t count;
    const char* text;
  };
  // The cases cover each group boundary, from no comma at 999 to two commas at 1,234,567, and a
  // sign kept in front of the groups.
  const Case cases[] = {{0, "0"},         {999, "999"},           {1000, "1,000"},
                        {1095, "1,095"},  {40000, "40,000"},      {100000, "100,000"},
                        {1234567, "1,234,567"}, {-4000, "-4,000"}};
  for (const Case& c : cases) EXPECT_EQ(GroupedCount(c.count), c.text) << c.count;
}

TEST(ProgressTextTest, TellsTheShareDoneAndTheTimeLeftAtTheRateSoFar) {
  struct Case {
    std::int64_t printed, total;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 4000, 0, "0 of 4,000 (0%)"},
      {1095, 4000, 2.19, "1,095 of 4,000 (27%), about 6 s left"},  // 500 a second
      {1000, 4000, 60, "1,000 of 4,000 (25%), about 3 min left"},
      {100, 4000, 600, "100 of 4,000 (2%), about 6 h 30 min left"},
      {100, 4000, 60, "100 of 4,000 (2%), about 39 min left"},
      {3999, 4000, 10, "3,999 of 4,000 (99%), about 1 s left"},  // never 100% too soon
      {4000, 4000, 10, "4,000 of 4,000 (100%)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressText(c.printed, c.total, c.seconds), c.text) << c.printed;
}

TEST(ProgressTextTest, TheBarFillsWithTheShareDone) {
  EXPECT_EQ(ProgressBar(0, 4000, 10), "[..........]");
  EXPECT_EQ(ProgressBar(1095, 4000, 10), "[##........]");
  EXPECT_EQ(ProgressBar(3999, 4000, 10), "[#########.]");
  EXPECT_EQ(ProgressBar(4000, 4000, 10), "[##########]");
  EXPECT_EQ(ProgressBar(5000, 4000, 10), "[##########]") << "never past the end";
}

}  // namespace
}  // namespace quillmark
