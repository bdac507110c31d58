// The progress window on a terminal: three rows "System:", "From File:",
// "To Folder:" with their values. On a terminal the rows are redrawn in
// place, at most 20 times a second while the attribute scan runs, and on
// every explicit repaint. When stdout is not a terminal, each explicit
// repaint writes one line and nothing else is written, so that logs stay
// short.
#ifndef SETUP_UI_TERMINAL_PROGRESS_H_
#define SETUP_UI_TERMINAL_PROGRESS_H_

#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "ui/front_end.h"

namespace setup {

class TerminalProgress : public ProgressWindow {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `columns` gives the terminal's width; it is asked at each draw, so that
  // a resized terminal is followed.
  TerminalProgress(std::ostream& out, bool out_is_terminal, std::function<int()> columns,
                   Clock clock);

  void Load() override {}
  void SetHourglass() override {}
  void Show() override;
  void Hide() override;
  void Repaint() override;
  void SetCaption(ValueLabel label, const std::string& text) override;
  void ProcessPendingEvents() override;

  // Takes the rows off the screen so that a message box stands alone; the
  // next draw puts them back.
  void ClearRows();

 private:
  void DrawRows();
  std::string Row(ValueLabel label, int columns) const;

  std::ostream& out_;
  bool out_is_terminal_;
  std::function<int()> columns_;
  Clock clock_;
  std::array<std::string, 3> captions_;
  bool shown_ = false;
  bool rows_on_screen_ = false;
  bool changed_since_draw_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace setup

#endif  // SETUP_UI_TERMINAL_PROGRESS_H_
