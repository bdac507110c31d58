#include "ui/terminal_front_end.h"

#include "common/stop_signals.h"
#include "printers/cups_printer.h"
#include "printers/pdf_printer.h"
#include "printers/printer_list.h"
#include "ui/terminal_dialog.h"

namespace quillmark {
namespace {

// Where the PDF printer's files go, as the dialog's first entry shows it.
std::string PdfEntry(const ExportFile& export_file) {
  std::string base = export_file.pdf_base;
  if (base.find('/') == std::string::npos) base = "./" + base;
  switch (export_file.pdf_naming) {
    case PdfPrinter::Naming::kSingleFile: return "PDF file  " + base + ".pdf";
    case PdfPrinter::Naming::kPayeeNames: return "PDF files  " + base + "-NNNN-NAME.pdf";
    case PdfPrinter::Naming::kNumbered: break;
  }
  return "PDF files  " + base + "-NNNN.pdf";
}

}  // namespace

std::unique_ptr<Printer> TerminalFrontEnd::ChoosePrinter(const std::string& title,
                                                         const ExportFile& export_file,
                                                         TextMetrics& metrics) {
  PrinterList printers = ListPrinters();
  std::vector<std::string> entries{PdfEntry(export_file)};
  entries.insert(entries.end(), printers.cups_names.begin(), printers.cups_names.end());

  std::vector<std::string> notes{""};
  notes.insert(notes.end(), printers.cups_notes.begin(), printers.cups_notes.end());

  std::optional<int> choice =
      AskForPrinter(in_, out_, title, entries, printers.default_entry, 1, notes);
  if (!choice) return nullptr;
  if (*choice == 0)
    return std::make_unique<PdfPrinter>(export_file.pdf_base, export_file.permissions, metrics,
                                        export_file.pdf_naming, export_file.make_pdf_folder);
  // The terminal asks for no copies: one of each.
  return std::make_unique<CupsPrinter>(printers.cups_names[*choice - 1], metrics, CupsJobSettings{},
                                       [this](const std::string& why) { return ShowWaiting(why); });
}

bool TerminalFrontEnd::ShowProgress(std::int64_t printed) {
  progress_.Show(printed);
  return !common::StopSignals::Requested();
}

bool TerminalFrontEnd::ShowWaiting(const std::string& why) {
  progress_.ShowWaiting(why);
  return !common::StopSignals::Requested();
}

}  // namespace quillmark
