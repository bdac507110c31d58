// The PDF printer: every job becomes a PDF file of its own, numbered by its
// place among the jobs of the whole file: <base>-0001.pdf, <base>-0002.pdf,
// ... (with the payee's name after the number when asked), or all jobs
// become the pages of one file <base>.pdf. The files hold the payroll's
// data: they are no more open than the export file, folders made for them
// are open to their owner only, and they are on the disk before the
// closing line says they were written. The documents are drawn for a
// printer's printable area: its origin on a PDF page is that of a standard
// one, a quarter inch from the top and left edges of the A4 sheet, so that
// a file printed at its true size keeps its ink within what printers reach.
#ifndef QUILLMARK_PRINTERS_PDF_PRINTER_H_
#define QUILLMARK_PRINTERS_PDF_PRINTER_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "printers/job_painter.h"
#include "printers/pending_file.h"

namespace quillmark {

class PdfPrinter : public Printer {
 public:
  enum class Naming {
    kNumbered,    // <base>-0003.pdf
    kPayeeNames,  // <base>-0003-NGUYEN-Thanh.pdf
    kSingleFile,  // <base>.pdf, every job's pages in order
  };

  // base is a path without the number and extension ("payroll" for files
  // payroll-0001.pdf, ... in the current folder); the closing line names the
  // files the way base does. The files get the read and write bits of
  // export_permissions, less the umask. With make_folder, Prepare makes
  // base's folder and its missing parents; otherwise a missing folder stops
  // the run.
  PdfPrinter(std::string base, mode_t export_permissions, TextMetrics& metrics,
             Naming naming = Naming::kNumbered, bool make_folder = false);
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  // The base for an export file: its name without the last extension (a name
  // without a dot, or whose only dot is the first character, stays whole),
  // in the current folder.
  static std::string BaseForExportFile(const std::string& export_path);

  // The path of job k (from 1); k has at least four digits.
  std::string FileName(int k, const std::string& payee = {}) const;
  int files_written() const { return written_; }

  // The printable area's top-left corner on the A4 page, in mm from the
  // top and left edges.
  static constexpr double kOriginMm = 6.35;

  void SelectA4() override {}  // a PDF page is whatever size it is told
  // The rest of the sheet from the origin on: what reaches the page.
  PageArea PrintableArea() override {
    return {static_cast<float>(210 - kOriginMm), static_cast<float>(297 - kOriginMm)};
  }
  // Makes the folder when asked to, and tries a file in it.
  void Prepare() override;
  void PrintJob(const Job& job) override;
  // Flushes the files to the disk, then says which were written. Throws
  // RunError when they cannot be flushed.
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override;

 private:
  std::string SingleFileName() const { return base_ + ".pdf"; }
  void WriteFile(const std::string& path, const QByteArray& bytes);
  void BeginSingleFile();
  void FinishSingleFile();
  void WarnOfStaleFiles(std::ostream& err) const;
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
  JobPainter painter_;                      // for Qt's writer
  std::optional<PendingFile> single_file_;  // from the first job to Finish
  std::string single_file_error_;           // why it was given up
  Naming naming_;
  bool make_folder_;
  int written_ = 0;
  // The first and last file written, and whether they were written one
  // number after another.
  std::string first_name_, last_name_;
  int last_number_ = 0;
  bool in_sequence_ = true;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_PRINTER_H_
