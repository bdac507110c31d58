/*
 * Turns a count printed out of a known total into the words and the bar that the front ends show.
 * GroupedCount formats both counts, ProgressText adds the share done, rounded down, and an
 * estimate of the time left at the rate so far, and ProgressBar fills a fixed number of cells in
 * proportion. Each function is independent of the others' state.
 */
#include "ui/progress_text.h"

#include <algorithm>
#include <cmath>

namespace quillmark {
namespace {

// "about 40 s", "about 3 min", "about 1 h 5 min": as close as an estimate
// from the rate so far can be.
std::string TimeLeft(double seconds) {
  // The estimate is rounded up, and anything under a minute shows as at least 1 s: 0.0025 s gives
  // "about 1 s".
  auto whole = static_cast<std::int64_t>(std::ceil(seconds));
  if (whole < 60) return "about " + std::to_string(std::max<std::int64_t>(whole, 1)) + " s left";
  // Rounds to the nearest minute: 180 s gives (180 + 30) / 60 = 3, and 23400 s gives 390 min,
  // which shows as 6 h 30 min.
  std::int64_t minutes = (whole + 30) / 60;
  if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
         " min left";
}

}  // namespace

std::string GroupedCount(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before any digit that still has a multiple of three digits after it and
    // including it: for "1234567" that is before index 1 and before index 4.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return count < 0 ? "-" + grouped : grouped;
}

std::string ProgressText(std::int64_t printed, std::int64_t total, double seconds_so_far) {
  // Integer division rounds down, so 3999 of 4000 gives 99. The clamp keeps a count beyond the
  // total at 100, and a total of 0 or less gives 0%.
  std::int64_t percent = total > 0 ? std::clamp<std::int64_t>(printed * 100 / total, 0, 100) : 0;
  std::string text = GroupedCount(printed) + " of " + GroupedCount(total) + " (" +
                     std::to_string(percent) + "%)";
  // The time left is the seconds per record so far times the records left; nothing is added at
  // zero printed, at or past the total, or with no time elapsed.
  if (printed > 0 && printed < total && seconds_so_far > 0)
    text += ", " + TimeLeft(seconds_so_far / static_cast<double>(printed) *
                            static_cast<double>(total - printed));
  return text;
}

std::string ProgressBar(std::int64_t printed, std::int64_t total, int width) {
  // 1095 * 10 / 4000 is 2 cells. A count above the total, such as 5000, computes 12 and is clamped
  // to the width.
  std::int64_t filled = total > 0 ? std::clamp<std::int64_t>(printed * width / total, 0, width) : 0;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

}  // namespace quillmark
