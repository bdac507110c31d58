// The PDF printer: every job becomes a PDF file of its own, numbered in the
// order the jobs end: <base>-0001.pdf, <base>-0002.pdf, ... The files hold
// the payroll's data: they are no more open than the export file, and they
// are on the disk before the closing line says they were written.
#ifndef QUILLMARK_PRINTERS_PDF_PRINTER_H_
#define QUILLMARK_PRINTERS_PDF_PRINTER_H_

#include <sys/types.h>

#include <string>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "printers/job_painter.h"

namespace quillmark {

class PdfPrinter : public Printer {
 public:
  // base is a path without the number and extension ("payroll" for files
  // payroll-0001.pdf, ... in the current folder); the closing line names the
  // files the way base does. The files get the read and write bits of
  // export_permissions, less the umask.
  PdfPrinter(std::string base, mode_t export_permissions, TextMetrics& metrics);
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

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
  // Flushes the files to the disk, then says which were written. Throws
  // RunError when they cannot be flushed.
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override;

 private:
  // Keeps the first file open: all are in one folder, and the flush at the
  // end needs a way to their file system. Throws RunError.
  void KeepForFlush(int fd, const std::string& path);
  void FlushToDisk();

  // The job as a PDF file's bytes.
  QByteArray Render(const Job& job);
  QByteArray RenderWithQt(const Job& job);

  std::string base_;
  mode_t mode_;
  int flush_fd_ = -1;  // the first file written, open
  JobPdfWriter writer_;
  JobPainter painter_;  // for Qt's writer
  int written_ = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_PRINTER_H_
