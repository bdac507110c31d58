// The one place printers are built: from the user's choice (the dialog's,
// or the options'), with how the run's PDF files are written.
#ifndef QUILLMARK_PRINTER_FACTORY_H_
#define QUILLMARK_PRINTER_FACTORY_H_

#include <functional>
#include <memory>
#include <string>

#include "job/printer.h"
#include "job/text_metrics.h"
#include "printers/pdf_folder.h"
#include "ui/front_end.h"

namespace quillmark {

struct PrinterRequest {
  PrinterChoice choice;
  PdfNaming naming = PdfNaming::kNumbered;
  PdfOutput pdf;  // its base is the choice's
  // Asked while a queue is full; false stops the run (CupsPrinter).
  std::function<bool(const std::string& why)> wait;
};

// Builds the printer a run asks for; a test's stands in for it.
using PrinterFactory =
    std::function<std::unique_ptr<Printer>(const PrinterRequest& request, TextMetrics& metrics)>;

// The PDF printer of the naming asked for, or the CUPS queue.
std::unique_ptr<Printer> MakePrinter(const PrinterRequest& request, TextMetrics& metrics);

}  // namespace quillmark

#endif  // QUILLMARK_PRINTER_FACTORY_H_
