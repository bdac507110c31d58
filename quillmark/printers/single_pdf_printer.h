// The PDF printer of one file for the run: every job's pages, in order, in
// <base>.pdf, written as PdfFolder says. The file is written as the jobs
// come, not kept in memory: it may hold a whole year's records. A file that
// cannot be written to its end is given up whole, with every job in it.
#ifndef QUILLMARK_PRINTERS_SINGLE_PDF_PRINTER_H_
#define QUILLMARK_PRINTERS_SINGLE_PDF_PRINTER_H_

#include <memory>
#include <string>

#include "common/pending_file.h"
#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "printers/pdf_folder.h"
#include "printers/pdf_page_origin.h"

namespace quillmark {

class SingleFilePdfPrinter : public Printer {
 public:
  SingleFilePdfPrinter(PdfOutput output, TextMetrics& metrics);
  ~SingleFilePdfPrinter() override;
  SingleFilePdfPrinter(const SingleFilePdfPrinter&) = delete;
  SingleFilePdfPrinter& operator=(const SingleFilePdfPrinter&) = delete;

  std::string FileName() const { return folder_.base() + ".pdf"; }

  void SelectA4() override {}  // a PDF page is whatever size it is told
  // From the documents' origin on the page to the sheet's edge.
  PageArea PrintableArea() override { return PdfPrintableArea(); }
  // Makes the folder when asked to, tries a file in it, and refuses a file
  // that would replace the export file.
  void Prepare() override;
  // Throws RunError when the job cannot be written; the file is then given
  // up, and the jobs before it with it.
  void PrintJob(const Job& job) override;
  // Finishes the file and flushes it to the disk, then says whether it was
  // written. Throws RunError when it cannot be finished.
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override;
  bool LostEarlierJobs() const override { return given_up_; }

 private:
  std::string Name() const { return folder_.stem() + ".pdf"; }
  void Begin();
  // Gives the file up: nothing of it is left.
  void Drop();
  // Drops the file and says so after reason.
  [[noreturn]] void GiveUp(const std::string& reason);

  PdfFolder folder_;
  JobPdfWriter writer_;
  std::unique_ptr<common::PendingFile> file_;  // from the first job to Finish
  bool given_up_ = false;
  int written_ = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_SINGLE_PDF_PRINTER_H_
