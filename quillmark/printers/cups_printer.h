// A CUPS destination: every job is one CUPS job titled
// "quillmark - <document name> <line number>", a PDF document from the
// program's own writer (the same fonts and placement as the PDF files,
// moved to the printable area the queue reports).
#ifndef QUILLMARK_PRINTERS_CUPS_PRINTER_H_
#define QUILLMARK_PRINTERS_CUPS_PRINTER_H_

#include <optional>
#include <string>

#include <QRectF>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"

namespace quillmark {

class CupsPrinter : public Printer {
 public:
  CupsPrinter(std::string name, TextMetrics& metrics);

  void SelectA4() override;
  void Prepare() override {}
  // The queue's printable area on A4.
  PageArea PrintableArea() override;
  void PrintJob(const Job& job) override;
  // Says how many jobs the queue took: "Sent 9 jobs to office-laser".
  void Finish(bool, std::ostream& out, std::ostream&) override;

 private:
  // The queue's printable area on A4, in mm from the paper's corner.
  QRectF PrintableRect();

  std::string name_;
  JobPdfWriter writer_;
  std::optional<QRectF> printable_;
  int sent_ = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_CUPS_PRINTER_H_
