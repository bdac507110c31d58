// How far a long run has got, on a terminal: one line on stderr, redrawn in
// place and cleared at the end, e.g.
//   [#####...............] 1,234 of 4,000 (30%), about 6 s left
// or, when the number of records to print is not known,
//   Printed 1234 records, 456 a second
//   Printed 500 records; waiting for office-laser to take more jobs (...)
// A run shorter than a second shows nothing; a wait shows at once.
#ifndef QUILLMARK_UI_PROGRESS_LINE_H_
#define QUILLMARK_UI_PROGRESS_LINE_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace quillmark {

class ProgressLine {
 public:
  // Seconds from any fixed point.
  using Clock = std::function<double()>;
  static double SteadySeconds();

  // Shows nothing unless on_terminal.
  ProgressLine(std::ostream& err, bool on_terminal, Clock clock = SteadySeconds)
      : err_(err), on_terminal_(on_terminal), clock_(std::move(clock)) {}

  // The first call starts the clock; from a second on the line is redrawn
  // at most ten times a second. total: the records the run prints, 0 when
  // not known.
  void Show(std::int64_t printed, std::int64_t total = 0);
  // The run waits for the printer, after the records last shown; redrawn
  // when why changes.
  void ShowWaiting(const std::string& why);
  void Hide();

 private:
  static constexpr double kQuietSeconds = 1, kRedrawSeconds = 0.1;
  static constexpr int kBarWidth = 20;

  std::ostream& err_;
  bool on_terminal_;
  Clock clock_;
  double start_ = -1, drawn_at_ = -1;
  std::int64_t printed_ = 0;
  std::string waiting_;  // what the line says the run waits for
  bool shown_ = false;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_PROGRESS_LINE_H_
