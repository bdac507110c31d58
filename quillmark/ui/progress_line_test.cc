/*
 * Checks the terminal progress line by feeding ProgressLine counts while moving a clock the test
 * sets by hand, and reading back what reaches the stream. Each redraw starts with a carriage
 * return and an erase-to-end-of-line sequence, so one line is rewritten in place. The tests cover
 * when the line first appears, how often it redraws, its form with a total, waiting messages and
 * clearing on Hide.
 */
#include "ui/progress_line.h"

#include <sstream>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(ProgressLineTest, ARunOverASecondShowsOneLineRedrawnInPlaceAndClearedAtTheEnd) {
  std::ostringstream err;
  double now = 100;
  // The clock is a lambda over now, so each Show sees whatever time the test set just before it;
  // true marks the stream as a terminal.
  ProgressLine line(err, true, [&] { return now; });
  line.Show(0);
  now = 100.5;
  line.Show(50);
  EXPECT_EQ(err.str(), "") << "nothing within the first second";
  now = 102;
  line.Show(400);
  // Two seconds after the start at 100, with 400 printed: 400 / 2 = 200 records a second.
  EXPECT_EQ(err.str(), "\r\033[KPrinted 400 records, 200 a second");
  now = 102.05;
  line.Show(410);
  // 0.05 s after the last redraw, the count of 410 is not drawn: redraws are at least a tenth of a
  // second apart.
  EXPECT_EQ(err.str(), "\r\033[KPrinted 400 records, 200 a second") << "ten redraws a second";
  now = 104;
  line.Show(1000);
  line.Hide();
  // The last redraw is 1000 records over the 4 s since 100, which is 250 a second; Hide then
  // erases the line.
  EXPECT_EQ(err.str(),
            "\r\033[KPrinted 400 records, 200 a second"
            "\r\033[KPrinted 1000 records, 250 a second"
            "\r\033[K");
  line.Hide();
  // A second Hide writes nothing more, so the stream still ends with one erase.
  EXPECT_TRUE(err.str().ends_with("a second\r\033[K")) << "cleared once";
}

TEST(ProgressLineTest, WithATotalTheLineShowsABarTheShareAndTheTimeLeft) {
  std::ostringstream err;
  double now = 0;
  ProgressLine line(err, true, [&] { return now; });
  line.Show(0, 4000);
  now = 2;
  line.Show(1000, 4000);
  // The bar has 20 cells, and 1000 * 20 / 4000 = 5 of them are filled. At 500 a second the 3000
  // left take 6 s.
  EXPECT_EQ(err.str(), "\r\033[K[#####...............] 1,000 of 4,000 (25%), about 6 s left");
}

TEST(ProgressLineTest, AWaitShowsAtOnceAfterTheRecordsPrintedAndOnlyWhenItChanges) {
  std::ostringstream err;
  double now = 100;
  ProgressLine line(err, true, [&] { return now; });
  line.Show(0);
  now = 100.2;
  line.Show(5);
  line.ShowWaiting("waiting for Capture to take more jobs (5 of this run's in its queue)");
  line.ShowWaiting("waiting for Capture to take more jobs (5 of this run's in its queue)");
  // The wait is drawn at once, only 0.2 s into the run, and the repeated identical message adds
  // nothing.
  EXPECT_EQ(err.str(),
            "\r\033[KPrinted 5 records; waiting for Capture to take more jobs (5 of this run's "
            "in its queue)");
  // The stream is emptied so that the next check sees only the redraw for the changed wait.
  err.str("");
  line.ShowWaiting("waiting for Capture to take more jobs (4 of this run's in its queue)");
  EXPECT_EQ(err.str(),
            "\r\033[KPrinted 5 records; waiting for Capture to take more jobs (4 of this run's "
            "in its queue)");
  err.str("");
  line.Hide();
  EXPECT_EQ(err.str(), "\r\033[K");
}

TEST(ProgressLineTest, ShowsNothingOffATerminalOrInAShortRun) {
  std::ostringstream err;
  double now = 0;
  ProgressLine off(err, false, [&] { return now; });
  off.Show(0);
  now = 5;
  off.Show(10);
  off.Hide();
  // The second line runs on a terminal, but Hide comes 5.5 s in, before anything has been drawn.
  ProgressLine brief(err, true, [&] { return now; });
  brief.Show(0);
  now = 5.5;
  brief.Show(10);
  brief.Hide();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace quillmark
