// The PDF printer: every job becomes a PDF file of its own, numbered in the
// order the jobs end: <base>-0001.pdf, <base>-0002.pdf, ...
#ifndef QUILLMARK_PRINTERS_PDF_PRINTER_H_
#define QUILLMARK_PRINTERS_PDF_PRINTER_H_

#include <string>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "printers/job_painter.h"

namespace quillmark {

class PdfPrinter : public Printer {
 public:
  // base is a path without the number and extension ("payroll" for files
  // payroll-0001.pdf, ... in the current folder); the closing line names the
  // files the way base does.
  PdfPrinter(std::string base, TextMetrics& metrics);

  // The base for an export file: its name without the last extension (a name
  // without a dot, or whose only dot is the first character, stays whole),
  // in the current folder.
  static std::string BaseForExportFile(const std::string& export_path);

  // The path of job k (from 1); k has at least four digits.
  std::string FileName(int k) const;
  int files_written() const { return written_; }

  void SelectA4() override {}  // a PDF page is whatever size it is told
  void Prepare() override;
  void PrintJob(const Job& job) override;
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override;

 private:
  // The job as a PDF file's bytes.
  QByteArray Render(const Job& job);
  QByteArray RenderWithQt(const Job& job);

  std::string base_;
  JobPdfWriter writer_;
  JobPainter painter_;  // for Qt's writer
  int written_ = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_PRINTER_H_
