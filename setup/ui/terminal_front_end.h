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
// else prints the buttons line again.
#ifndef SETUP_UI_TERMINAL_FRONT_END_H_
#define SETUP_UI_TERMINAL_FRONT_END_H_

#include <istream>
#include <memory>
#include <ostream>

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

 private:
  std::istream& in_;
  std::ostream& out_;
  bool echoes_input_;
  std::unique_ptr<TerminalProgress> progress_;
};

// The front end on this process's stdin and stdout.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();

}  // namespace setup

#endif  // SETUP_UI_TERMINAL_FRONT_END_H_
