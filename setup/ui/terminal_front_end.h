// The front end for a session without a display: message boxes are written
// to stdout and answered on stdin, one line per answer, and the progress
// window is drawn as three rows (terminal_progress.h).
//
// A message box:
//   == <title> ==
//   (i) <text, one line per "\r\n">        ("(X)" critical; no mark without
//   [O]K / [C]ancel:                         an icon)
// The buttons line is what scripts wait for. The answer is a button's name
// or its first letter in any case; an empty line chooses the first button;
// end of input chooses Cancel, or OK when OK is the only button; anything
// else prints the buttons line again, and the third answer it cannot use
// counts as end of input, so that input that never fits (`yes | setup`)
// ends the run rather than asking for ever. A stop asked for by a signal
// while a box waits counts as end of input too.
//
// Unattended (`--yes`), a box is written with its answer after the buttons
// line and nothing is read: OK where there is an OK, Cancel at the failure
// dialog's Retry or Cancel.
#ifndef SETUP_UI_TERMINAL_FRONT_END_H_
#define SETUP_UI_TERMINAL_FRONT_END_H_

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/front_end.h"
#include "ui/terminal_progress.h"

namespace setup {

class TerminalFrontEnd : public FrontEnd {
 public:
  // `echoes_input`: whether the user's answer, newline included, already
  // stands on the output (a terminal on both sides); if not, a newline is
  // written after each answer so that what follows starts a line of its own.
  TerminalFrontEnd(std::istream& in, std::ostream& out, bool echoes_input,
                   std::unique_ptr<TerminalProgress> progress);

  Button ShowMessage(const MessageBox& box) override;
  ProgressWindow& Progress() override { return *progress_; }

  void SetUnattended(bool unattended) { unattended_ = unattended; }
  // Asked before each answer is read.
  void SetStopCheck(std::function<bool()> stop_requested) override {
    stop_requested_ = std::move(stop_requested);
  }

 private:
  std::optional<Button> ReadAnswer(const std::vector<Button>& buttons);

  std::istream& in_;
  std::ostream& out_;
  bool echoes_input_;
  std::unique_ptr<TerminalProgress> progress_;
  bool unattended_ = false;
  std::function<bool()> stop_requested_;
};

// How many answers a box takes that name none of its buttons before it
// counts as end of input.
inline constexpr int kUnusableAnswers = 3;

// The front end on this process's stdin and stdout, unattended or not; the
// stop signals (common/stop_signals.h) end a box's wait. Without a terminal
// that understands cursor movement (TERM unset, empty or "dumb"), the
// progress is written a line at a time, as for a file.
std::unique_ptr<TerminalFrontEnd> MakeTerminalFrontEnd(bool unattended = false);

}  // namespace setup

#endif  // SETUP_UI_TERMINAL_FRONT_END_H_
