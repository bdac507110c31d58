/*
 * Writes every job of the run into one PDF file through a PdfFolder. Prepare opens the folder,
 * makes and drops a trial file, and refuses a name that is the export file. The first PrintJob
 * creates the pending file and starts the writer, which streams its bytes into that file; Finish
 * ends the writer, commits the file and flushes it. Any failure drops both the writer and the file
 * and sets given_up_, after which Finish reports no files.
 */
#include "printers/single_pdf_printer.h"

#include <utility>

#include "message_text.h"
#include "printers/pdf_page_origin.h"
#include "run_error.h"

namespace quillmark {

SingleFilePdfPrinter::SingleFilePdfPrinter(PdfOutput output, TextMetrics& metrics)
    : folder_(std::move(output)), writer_(metrics) {}

SingleFilePdfPrinter::~SingleFilePdfPrinter() = default;

void SingleFilePdfPrinter::Prepare() {
  folder_.Open();
  // A trial file now rather than a failure after the first record.
  folder_.Create(Name());
  folder_.RefuseToReplaceExport(Name());
}

void SingleFilePdfPrinter::PrintJob(const Job& job) {
  try {
    if (!file_) Begin();
    // Each page is placed from the PDF origin, 6.35 mm from the top and left edges.
    writer_.Append(job, kPdfOriginMm, kPdfOriginMm);
  } catch (const RunError& e) {
    // Half a page may be in the file: it cannot be finished.
    GiveUp(e.what());
  } catch (...) {
    // Other exceptions drop the file too, but they pass on unchanged, without the "was not
    // written" note.
    Drop();
    throw;
  }
  // A job is counted only once Append has returned.
  ++written_;
}

void SingleFilePdfPrinter::Begin() {
  file_ = folder_.Create(Name());
  // The writer hands over its bytes as it makes them, and each chunk goes straight into the
  // pending file.
  writer_.Begin(folder_.export_name(), [this](const char* data, std::size_t size) {
    folder_.Write(*file_, Name(), data, size);
  });
}

void SingleFilePdfPrinter::Drop() {
  writer_.Abandon();
  file_.reset();
  given_up_ = true;
}

void SingleFilePdfPrinter::GiveUp(const std::string& reason) {
  Drop();
  throw RunError(reason + "; " + FileName() + " was not written");
}

void SingleFilePdfPrinter::Finish(bool, std::ostream& out, std::ostream&) {
  // After GiveUp the file is gone, and with no jobs Begin never ran, so there is nothing to
  // commit.
  if (given_up_ || written_ == 0) {
    out << "Wrote no PDF files\n";
    return;
  }
  try {
    writer_.Finish();
    folder_.Commit(*file_, Name());
    file_.reset();
  } catch (const RunError& e) {
    // The closing line is printed before GiveUp throws, so the run still ends by saying nothing
    // was written.
    out << "Wrote no PDF files\n";
    GiveUp(e.what());
  }
  // The flush comes after the commit, so it covers the renamed file.
  folder_.FlushToDisk();
  out << "Wrote " << EscapeControlCharacters(FileName()) << "\n";
}

}  // namespace quillmark
