// The front end without a display: the printer dialog on the terminal, the
// progress line on stderr, an interrupt for a stop, and nothing beyond
// stdout and stderr at the end.
#ifndef QUILLMARK_UI_TERMINAL_FRONT_END_H_
#define QUILLMARK_UI_TERMINAL_FRONT_END_H_

#include <istream>
#include <ostream>

#include "ui/front_end.h"
#include "ui/progress_line.h"

namespace quillmark {

class TerminalFrontEnd : public FrontEnd {
 public:
  // err_is_terminal: whether err shows a progress line. A stop signal
  // stops the run while a common::StopSignals lives.
  TerminalFrontEnd(std::istream& in, std::ostream& out, std::ostream& err, bool err_is_terminal)
      : in_(in), out_(out), progress_(err, err_is_terminal) {}

  std::optional<PrinterChoice> ChoosePrinter(const std::string& title,
                                             const PrinterOffer& offer) override;
  bool ShowProgress(std::int64_t printed, std::int64_t total) override;
  bool ShowWaiting(const std::string& why) override;
  void HideProgress() override { progress_.Hide(); }
  bool ShowError(const std::string&, const RunEnd&) override { return false; }
  bool ShowDone(const RunEnd&) override { return false; }

 private:
  std::istream& in_;
  std::ostream& out_;
  ProgressLine progress_;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_TERMINAL_FRONT_END_H_
