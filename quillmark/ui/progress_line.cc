/*
 * Draws the terminal progress line on err_, throttled by the injected clock. Show records the
 * count and clears any wait, so the next ShowWaiting redraws even with the same text. Hide clears
 * the line only if it was drawn.
 */
#include "ui/progress_line.h"

#include <chrono>

#include "ui/progress_text.h"

namespace quillmark {

double ProgressLine::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ProgressLine::Show(std::int64_t printed, std::int64_t total) {
  if (!on_terminal_) return;
  printed_ = printed;
  waiting_.clear();
  double now = clock_();
  if (start_ < 0) start_ = now;
  // Nothing is drawn before one second from the first Show; after that, at most one draw per 0.1
  // s, e.g. a call at 1.05 s after a draw at 1.0 s is skipped.
  if (now - start_ < kQuietSeconds || (shown_ && now - drawn_at_ < kRedrawSeconds)) return;
  drawn_at_ = now;
  shown_ = true;
  // Carriage return and erase to the end of the line: a shorter line leaves
  // nothing of the longer one before it.
  if (total > 0) {
    err_ << "\r\033[K" << ProgressBar(printed, total, kBarWidth) << ' '
         << ProgressText(printed, total, now - start_) << std::flush;
    return;
  }
  // Elapsed time here is at least a second, and the quotient is truncated: 1234 records in 2.7 s
  // gives 457.
  auto rate = static_cast<std::int64_t>(static_cast<double>(printed) / (now - start_));
  err_ << "\r\033[KPrinted " << printed << (printed == 1 ? " record, " : " records, ") << rate
       << " a second" << std::flush;
}

void ProgressLine::ShowWaiting(const std::string& why) {
  if (!on_terminal_ || why == waiting_) return;
  waiting_ = why;
  drawn_at_ = clock_();
  shown_ = true;
  err_ << "\r\033[KPrinted " << printed_ << (printed_ == 1 ? " record; " : " records; ") << why
       << std::flush;
}

void ProgressLine::Hide() {
  waiting_.clear();
  if (!shown_) return;
  err_ << "\r\033[K" << std::flush;
  shown_ = false;
}

}  // namespace quillmark
