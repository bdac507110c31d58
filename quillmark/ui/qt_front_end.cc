#include "ui/qt_front_end.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "printers/cups_printer.h"
#include "printers/pdf_printer.h"

namespace quillmark {

std::unique_ptr<Printer> QtFrontEnd::ChoosePrinter(const std::string& title,
                                                   const ExportFile& export_file,
                                                   TextMetrics& metrics) {
  QPrinter chosen(QPrinter::HighResolution);
  QPrintDialog dialog(&chosen);
  dialog.setWindowTitle(QString::fromStdString(title));
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  // Only the printer is taken from the dialog. Copies, page range and
  // orientation stay behind with `chosen`: every job sets up a printer of its
  // own with one copy of all its pages, portrait.
  if (chosen.outputFormat() == QPrinter::PdfFormat)
    return std::make_unique<PdfPrinter>(PdfBaseForChosenFile(chosen.outputFileName().toStdString()),
                                        export_file.permissions, metrics);
  return std::make_unique<CupsPrinter>(chosen.printerName().toStdString(), metrics);
}

void QtFrontEnd::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, "quillmark",
                  QString::fromStdString("quillmark: " + message), QMessageBox::Ok);
  box.exec();
}

std::string PdfBaseForChosenFile(const std::string& file_name) {
  std::string base = file_name;
  if (base.size() >= 4 && QString::fromStdString(base.substr(base.size() - 4)).toLower() == ".pdf")
    base.resize(base.size() - 4);
  return base;
}

}  // namespace quillmark
