/*
 * Puts the printer dialog on the terminal: ChoosePrinter lists the PDF printer first and the CUPS
 * queues after it, shifts the notes by one to match, and maps the chosen index back to a
 * PrinterChoice. The progress calls draw on the progress line and return false once
 * common::StopSignals reports a requested stop.
 */
#include "ui/terminal_front_end.h"

#include "common/stop_signals.h"
#include "ui/printer_list.h"
#include "ui/terminal_dialog.h"

namespace quillmark {
namespace {

// Where the PDF printer's files go, as the dialog's first entry shows it.
std::string PdfEntry(const PrinterOffer& offer) {
  std::string base = offer.pdf_base;
  // A bare base gets "./" so it reads as a path, e.g. "payroll" shows as "./payroll-NNNN.pdf".
  if (base.find('/') == std::string::npos) base = "./" + base;
  switch (offer.pdf_naming) {
    case PdfNaming::kSingleFile: return "PDF file  " + base + ".pdf";
    case PdfNaming::kPayeeNames: return "PDF files  " + base + "-NNNN-NAME.pdf";
    case PdfNaming::kNumbered: break;
  }
  return "PDF files  " + base + "-NNNN.pdf";
}

}  // namespace

std::optional<PrinterChoice> TerminalFrontEnd::ChoosePrinter(const std::string& title,
                                                             const PrinterOffer& offer) {
  PrinterList printers = ListPrinters();
  std::vector<std::string> entries{PdfEntry(offer)};
  entries.insert(entries.end(), printers.cups_names.begin(), printers.cups_names.end());

  std::vector<std::string> notes{""};
  notes.insert(notes.end(), printers.cups_notes.begin(), printers.cups_notes.end());

  std::optional<int> choice =
      AskForPrinter(in_, out_, title, entries, printers.default_entry, 1, notes);
  if (!choice) return std::nullopt;
  // Index 0 is the PDF entry; any other index i is cups_names[i - 1], because the PDF entry leads
  // the list.
  if (*choice == 0) return PrinterChoice{PrinterChoice::Kind::kPdfFiles, offer.pdf_base};
  // The terminal asks for no copies: one of each.
  return PrinterChoice{PrinterChoice::Kind::kQueue, printers.cups_names[*choice - 1]};
}

bool TerminalFrontEnd::ShowProgress(std::int64_t printed, std::int64_t total) {
  progress_.Show(printed, total);
  return !common::StopSignals::Requested();
}

bool TerminalFrontEnd::ShowWaiting(const std::string& why) {
  progress_.ShowWaiting(why);
  return !common::StopSignals::Requested();
}

}  // namespace quillmark
