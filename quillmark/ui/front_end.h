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

// Where a run stands at its end, for the desktop's last word.
struct RunEnd {
  // The printer's closing line and the counts, as the desktop words them.
  std::string report;
  // The warnings in plain words, each naming the payee and the place on
  // the form.
  std::vector<std::string> warnings;
  // What stopped the run, in plain words, without the path; empty when it
  // belongs to no record.
  std::string reason;
  std::int64_t line = 0;  // the line it stopped at or before; 0 for none
  std::string payee;      // of that line's record, when it was read
  std::int64_t printed = 0;
  // Of the records the run was to print, those not printed; -1 when not
  // known.
  std::int64_t not_printed = -1;
  // Whether "Print the rest" is offered: the same run from the record
  // where the rest begins, on the same printer with the same options.
  bool rest_offered = false;
  std::string export_path;  // as given, for where to save the warnings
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

  // The run stopped: message is the line written to stderr (without
  // "quillmark: "), end where the run stands. Returns true when the user
  // asks to print the rest (offered only when end.rest_offered).
  virtual bool ShowError(const std::string& message, const RunEnd& end) = 0;
  // The run ended without an error (a cancel part-way included). Returns
  // true when the user asks to print the rest.
  virtual bool ShowDone(const RunEnd& end) = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_UI_FRONT_END_H_
