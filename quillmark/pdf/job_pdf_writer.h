// The program's own PDF writer for finished jobs, for PDF files and CUPS
// queues alike: one page per job page, each text from the faces the layout
// measured it with (the family's face, fallback faces for what it lacks,
// or the faces and glyph places of the shaping of text that must be
// shaped), so that every text ends where the layout says.
#ifndef QUILLMARK_PDF_JOB_PDF_WRITER_H_
#define QUILLMARK_PDF_JOB_PDF_WRITER_H_

#include <optional>
#include <string>

#include "job/job.h"
#include "job/text_metrics.h"
#include "pdf/pdf_document.h"

namespace quillmark {

class JobPdfWriter {
 public:
  explicit JobPdfWriter(TextMetrics& metrics) : metrics_(metrics) {}

  // The job as a PDF file titled "quillmark - <job title>", every item
  // moved by (dx_mm, dy_mm): the corner of a printer's printable area.
  std::string Write(const Job& job, double dx_mm = 0, double dy_mm = 0);

  // Jobs one after another as the pages of one file titled
  // "quillmark - <title>": Begin, Append for each job, then Finish. The
  // file goes to sink as it grows, each job's pages as they are done, so
  // that a file of any length takes the same memory.
  void Begin(const std::string& title, ObjectWriter::Sink sink);
  // Each job's items moved by (dx_mm, dy_mm), as in Write.
  void Append(const Job& job, double dx_mm = 0, double dy_mm = 0);
  void Finish();
  // Drops the file begun, after its sink failed.
  void Abandon() { book_.reset(); }

 private:
  void WritePages(PdfDocument& document, const Job& job, double dx_pt, double dy_pt);
  void WriteText(PdfDocument& document, const PageItem& item, double dx_pt, double dy_pt);
  void WriteShapedText(PdfDocument& document, const PageItem& item, double x_pt,
                       double baseline_pt);

  TextMetrics& metrics_;
  PdfFontCache cache_;
  std::optional<PdfDocument> book_;  // between Begin and Finish
  bool book_empty_ = true;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_JOB_PDF_WRITER_H_
