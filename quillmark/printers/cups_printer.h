// A CUPS destination: every job is one CUPS job titled
// "quillmark - <document name> <line number>".
#ifndef QUILLMARK_PRINTERS_CUPS_PRINTER_H_
#define QUILLMARK_PRINTERS_CUPS_PRINTER_H_

#include <string>

#include "job/printer.h"
#include "printers/job_painter.h"

namespace quillmark {

class CupsPrinter : public Printer {
 public:
  CupsPrinter(std::string name, TextMetrics& metrics);

  void SelectA4() override;
  void Prepare() override {}
  void PrintJob(const Job& job) override;
  void Finish(bool, std::ostream&, std::ostream&) override {}

 private:
  std::string name_;
  JobPainter painter_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_CUPS_PRINTER_H_
