// What the run asks of the user's side: the printer dialog and, when the run
// stops, a word to the user beyond the line on stderr: a terminal (dialog
// on stdout and stdin) or the desktop (Qt printer dialog, message box).
#ifndef QUILLMARK_UI_FRONT_END_H_
#define QUILLMARK_UI_FRONT_END_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "job/printer.h"
#include "job/text_metrics.h"

namespace quillmark {

// The run's export file, as far as the printers need it.
struct ExportFile {
  std::string path;    // as given: the PDF printer names its files after it
  mode_t permissions;  // PDF files get no more of them than read and write
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Shows the printer dialog titled title. Returns the confirmed printer, or
  // nullptr when the user cancels. Throws RunError when no dialog can be
  // shown.
  virtual std::unique_ptr<Printer> ChoosePrinter(const std::string& title,
                                                 const ExportFile& export_file,
                                                 TextMetrics& metrics) = 0;

  // The run stopped for this reason (already written to stderr).
  virtual void ShowError(const std::string& message) = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_FRONT_END_H_
