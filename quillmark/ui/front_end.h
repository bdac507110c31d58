// What the run asks of the user's side: the printer dialog, how far the run
// has got (with a way to stop it) and, at the end, a word to the user
// beyond the lines on stdout and stderr: a terminal (dialog on stdout and
// stdin, progress on stderr) or the desktop (Qt dialogs, message boxes).
#ifndef QUILLMARK_UI_FRONT_END_H_
#define QUILLMARK_UI_FRONT_END_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/printer.h"
#include "job/text_metrics.h"
#include "printers/pdf_printer.h"

namespace quillmark {

// The run's export file, as far as the printers need it.
struct ExportFile {
  std::string path;    // as given
  mode_t permissions;  // PDF files get no more of them than read and write
  // The PDF printer's files unless the dialog names a file: the export's
  // name without its extension, in the current folder or the one asked for.
  std::string pdf_base;
  PdfPrinter::Naming pdf_naming = PdfPrinter::Naming::kNumbered;
  bool make_pdf_folder = false;  // the folder was asked for: made when missing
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

  // Before each record: how many have been printed. Returns false when the
  // user asked to stop (Cancel, or an interrupt).
  virtual bool ShowProgress(std::int64_t printed) = 0;
  // While a printer waits (for room in its queue): what it waits for, shown
  // with the progress. Returns false when the user asked to stop.
  virtual bool ShowWaiting(const std::string& why) = 0;
  // Takes the progress away, for lines on stderr or the end of the run.
  virtual void HideProgress() = 0;

  // The run stopped for this reason (already written to stderr).
  virtual void ShowError(const std::string& message) = 0;
  // The run ended without an error: report is what stdout said at the end
  // (the closing line and the counts), warnings the first of the warning
  // lines on stderr.
  virtual void ShowDone(const std::string& report, const std::vector<std::string>& warnings) = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_FRONT_END_H_
