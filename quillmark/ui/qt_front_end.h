// The front end on a desktop: the Qt printer dialog, and a message box when
// the run stops.
#ifndef QUILLMARK_UI_QT_FRONT_END_H_
#define QUILLMARK_UI_QT_FRONT_END_H_

#include "ui/front_end.h"

namespace quillmark {

class QtFrontEnd : public FrontEnd {
 public:
  // Needs a QApplication.
  std::unique_ptr<Printer> ChoosePrinter(const std::string& title, const ExportFile& export_file,
                                         TextMetrics& metrics) override;
  // A critical message box whose text is the stderr line.
  void ShowError(const std::string& message) override;
};

// The PDF printer's base for a file chosen in the dialog's print-to-file:
// the name without a final ".pdf" in any case.
std::string PdfBaseForChosenFile(const std::string& file_name);

}  // namespace quillmark

#endif  // QUILLMARK_UI_QT_FRONT_END_H_
