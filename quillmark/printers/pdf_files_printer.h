// The PDF printer of a file per job: every job becomes a PDF file of its
// own, numbered by its place among the jobs of the whole file:
// <base>-0001.pdf, <base>-0002.pdf, ... with the payee's name after the
// number when asked. The files are written as PdfFolder says.
#ifndef QUILLMARK_PRINTERS_PDF_FILES_PRINTER_H_
#define QUILLMARK_PRINTERS_PDF_FILES_PRINTER_H_

#include <optional>
#include <string>
#include <unordered_set>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "printers/pdf_folder.h"
#include "printers/pdf_page_origin.h"

namespace quillmark {

class PdfFilesPrinter : public Printer {
 public:
  PdfFilesPrinter(PdfOutput output, TextMetrics& metrics, bool payee_names = false);

  // The path of job k (from 1); k has at least four digits. With payee
  // names, the payee's part is cut so that the name fits the folder's
  // limit, never inside a character.
  std::string FileName(int k, const std::string& payee = {});

  void SelectA4() override {}  // a PDF page is whatever size it is told
  // From the documents' origin on the page to the sheet's edge.
  PageArea PrintableArea() override { return PdfPrintableArea(); }
  // Makes the folder when asked to, tries a file in it, and refuses a run
  // whose files could replace the export file.
  void Prepare() override;
  void PrintJob(const Job& job) override;
  // Flushes the files to the disk, then says which were written; after a
  // whole file, warns of the files an earlier run left: numbered past the
  // last, or of a number this run wrote under another name (with or
  // without the payee's, or another payee's).
  // Throws RunError when they cannot be flushed.
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override;

 private:
  void WriteFile(const std::string& name, const std::string& bytes);
  void WarnOfStaleFiles(std::ostream& err);

  PdfFolder folder_;
  JobPdfWriter writer_;
  bool payee_names_;
  int written_ = 0;
  // The first and last file written, and whether they were written one
  // number after another.
  std::string first_name_, last_name_;
  int last_number_ = 0;
  bool in_sequence_ = true;
  // The names of the files written, in the folder.
  std::unordered_set<std::string> written_names_;
};

// The job number of a file this printer names, "<stem>-<number>.pdf" or
// "<stem>-<number>-<payee>.pdf"; nothing for any other name.
std::optional<int> JobNumberOfFile(const std::string& file, const std::string& stem);

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_FILES_PRINTER_H_
