// The front end without a display: the printer dialog on the terminal, and
// nothing beyond stderr when the run stops.
#ifndef QUILLMARK_UI_TERMINAL_FRONT_END_H_
#define QUILLMARK_UI_TERMINAL_FRONT_END_H_

#include <istream>
#include <ostream>

#include "ui/front_end.h"

namespace quillmark {

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  std::unique_ptr<Printer> ChoosePrinter(const std::string& title, const ExportFile& export_file,
                                         TextMetrics& metrics) override;
  void ShowError(const std::string&) override {}

 private:
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_TERMINAL_FRONT_END_H_
