#include "ui/terminal_front_end.h"

#include "printers/cups_printer.h"
#include "printers/pdf_printer.h"
#include "printers/printer_list.h"
#include "ui/terminal_dialog.h"

namespace quillmark {

std::unique_ptr<Printer> TerminalFrontEnd::ChoosePrinter(const std::string& title,
                                                         const ExportFile& export_file,
                                                         TextMetrics& metrics) {
  PrinterList printers = ListPrinters();
  std::string base = PdfPrinter::BaseForExportFile(export_file.path);
  std::vector<std::string> entries{"PDF files  ./" + base + "-NNNN.pdf"};
  entries.insert(entries.end(), printers.cups_names.begin(), printers.cups_names.end());

  std::optional<int> choice = AskForPrinter(in_, out_, title, entries, printers.default_entry);
  if (!choice) return nullptr;
  if (*choice == 0) return std::make_unique<PdfPrinter>(base, export_file.permissions, metrics);
  return std::make_unique<CupsPrinter>(printers.cups_names[*choice - 1], metrics);
}

}  // namespace quillmark
