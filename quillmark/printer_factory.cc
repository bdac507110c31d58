/*
 * Picks a run's printer. A CUPS queue choice gets CupsPrinter with the copies and the wait
 * callback. Otherwise a PDF printer is built whose output takes the choice's name as its base.
 */
#include "printer_factory.h"

#include "printers/cups_printer.h"
#include "printers/pdf_files_printer.h"
#include "printers/single_pdf_printer.h"

namespace quillmark {

std::unique_ptr<Printer> MakePrinter(const PrinterRequest& request, TextMetrics& metrics) {
  if (request.choice.kind == PrinterChoice::Kind::kQueue)
    return std::make_unique<CupsPrinter>(request.choice.name, metrics,
                                         CupsJobSettings{request.choice.copies}, request.wait);
  // A copy, so the base can be set without changing the request.
  PdfOutput pdf = request.pdf;
  pdf.base = request.choice.name;
  if (request.naming == PdfNaming::kSingleFile)
    return std::make_unique<SingleFilePdfPrinter>(std::move(pdf), metrics);
  // Every naming other than kSingleFile lands here, with a flag saying whether it is kPayeeNames.
  return std::make_unique<PdfFilesPrinter>(std::move(pdf), metrics,
                                           request.naming == PdfNaming::kPayeeNames);
}

}  // namespace quillmark
