// What the run asks of the user's side: the printer dialog, how far the run
// has got (with a way to stop it) and, at the end, a word to the user
// beyond the lines on stdout and stderr: a terminal (dialog on stdout and
// stdin, progress on stderr) or the desktop (Qt dialogs, message boxes).
// The front end only asks; the run builds the printer the user chose.
#ifndef QUILLMARK_UI_FRONT_END_H_
#define QUILLMARK_UI_FRONT_END_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// How the PDF printer names its files, as the options ask.
enum class PdfNaming {
  kNumbered,    // <base>-0003.pdf
  kPayeeNames,  // <base>-0003-NGUYEN-Thanh.pdf
  kSingleFile,  // <base>.pdf, every job's pages in order
};

// What the printer dialog offers besides the queues: the PDF printer, and
// where its files go unless the dialog names a file.
struct PrinterOffer {
  std::string export_path;  // as given
  // The export's name without its extension, in the current folder or the
  // one asked for.
  std::string pdf_base;
  PdfNaming pdf_naming = PdfNaming::kNumbered;
};

// The printer the user chose: PDF files on a base (a path without number
// and extension), or a CUPS queue.
struct PrinterChoice {
  enum class Kind { kPdfFiles, kQueue };
  Kind kind = Kind::kPdfFiles;
  std::string name;  // the PDF files' base, or the queue's name
  // Of every job, from 1, as the dialog asked: a queue prints them, PDF
  // files hold each job once.
  int copies = 1;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Shows the printer dialog titled title. Returns the confirmed choice, or
  // nothing when the user cancels. Throws RunError when no dialog can be
  // shown.
  virtual std::optional<PrinterChoice> ChoosePrinter(const std::string& title,
                                                     const PrinterOffer& offer) = 0;

  // Before each record: how many have been printed, of the total the run
  // prints (0 when not known). Returns false when the user asked to stop
  // (Cancel, or an interrupt).
  virtual bool ShowProgress(std::int64_t printed, std::int64_t total) = 0;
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
