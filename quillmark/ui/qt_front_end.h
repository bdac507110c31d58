// The front end on a desktop: the Qt file and printer dialogs, a progress
// dialog with Cancel, and a message box at the end of the run.
#ifndef QUILLMARK_UI_QT_FRONT_END_H_
#define QUILLMARK_UI_QT_FRONT_END_H_

#include <memory>
#include <optional>

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPrinter>
#include <QProgressDialog>
#include <QStringList>

#include "ui/front_end.h"

namespace quillmark {

class QtFrontEnd : public FrontEnd {
 public:
  // Needs a QApplication.
  QtFrontEnd();
  ~QtFrontEnd() override;

  // The file-open dialog for the export file, from the current folder;
  // nothing when the user cancels.
  static std::optional<std::string> ChooseExportFile();

  std::optional<PrinterChoice> ChoosePrinter(const std::string& title,
                                             const PrinterOffer& offer) override;
  // A progress dialog with a bar, the count of the total and the time left,
  // shown after a second. Cancel, Escape or closing it asks "Stop after
  // this record?" and stops only on Yes; a stop signal stops the run at
  // once. It stays until the end message replaces it.
  bool ShowProgress(std::int64_t printed, std::int64_t total) override;
  // The same dialog saying what the printer waits for.
  bool ShowWaiting(const std::string& why) override;
  void HideProgress() override;
  // The end message (EndMessage) of a stopped run: which payee and line
  // stopped it and why, how many records were and were not printed; a
  // failure that belongs to no record shows its stderr line.
  bool ShowError(const std::string& message, const RunEnd& end) override;
  // The end message of a run that got to its end or was cancelled: the
  // report, and the warnings under it.
  bool ShowDone(const RunEnd& end) override;

 private:
  // The progress dialog, made when first needed.
  QProgressDialog& Progress();
  // Keeps the window alive; false when interrupted or the user agreed to
  // stop.
  bool KeepUp();
  // Whether the user asked to stop, and still has to say so for sure.
  bool AgreesToStop();

  std::unique_ptr<QProgressDialog> progress_;
  std::int64_t printed_ = 0;
  std::int64_t total_ = 0;
  bool stop_asked_ = false;
  QElapsedTimer since_start_;
  QElapsedTimer since_events_;  // the window is kept alive a few times a second
};

// The window a run ends with (object name "endMessage"): its text
// ("endText"), the warnings in a list that scrolls ("warnings") with
// buttons that copy them to the clipboard ("copyWarnings") and save them
// to a file ("saveWarnings"), "Print the rest" when offered ("printRest")
// and OK. It is never taller than the screen it shows on.
class EndMessage : public QDialog {
 public:
  enum class Kind { kDone, kWarnings, kStopped };
  EndMessage(Kind kind, const QString& text, const std::vector<std::string>& warnings,
             bool rest_offered, std::string export_path);
  // Shows it until closed; true when "Print the rest" closed it.
  bool Ask();

 private:
  void CopyWarnings();
  void SaveWarningsToFile();

  QStringList warnings_;
  std::string export_path_;
};

// The end message's text for a run that stopped at a record, e.g.
//   Printing stopped at line 7 (NGUYEN Thanh): <reason>.
//   6 records were printed; 3 were not.
std::string StoppedRunText(const RunEnd& end);

// What the officer asked for in the dialog beyond the printer: the copies
// of every job, from 1.
int CopiesChosen(const QPrinter& chosen);

// The PDF printer's base for a file chosen in the dialog's print-to-file:
// the name without a final ".pdf" in any case.
std::string PdfBaseForChosenFile(const std::string& file_name);

// What the dialog's print-to-file proposes: the PDF printer's base as an
// absolute path, with ".pdf".
QString ProposedPdfFile(const PrinterOffer& offer);

// The window icon of the program's windows, drawn from quillmark.svg (the
// same file the installation puts among the desktop's icons).
QIcon ProgramIcon();

}  // namespace quillmark

#endif  // QUILLMARK_UI_QT_FRONT_END_H_
