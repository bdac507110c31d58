// The program's own PDF writer for finished jobs, for PDF files and CUPS
// queues alike: one page per job page, each text from the faces the layout
// measured it with (the family's face, fallback faces for what it lacks),
// so that every text ends where the layout says.
#ifndef QUILLMARK_PDF_JOB_PDF_WRITER_H_
#define QUILLMARK_PDF_JOB_PDF_WRITER_H_

#include <QByteArray>

#include "job/job.h"
#include "job/text_metrics.h"
#include "pdf/pdf_document.h"

namespace quillmark {

class JobPdfWriter {
 public:
  explicit JobPdfWriter(TextMetrics& metrics) : metrics_(metrics) {}

  // Whether this writer can put the job on paper as laid out. A face
  // without TrueType outlines cannot be embedded, and text in a script that
  // must be shaped (right to left, or with letters that join or reorder)
  // needs Qt's text layout; such jobs go to Qt's writer.
  bool CanWrite(const Job& job);
  // The job as a PDF file titled "quillmark - <job title>", every item
  // moved by (dx_mm, dy_mm): the corner of a printer's printable area.
  QByteArray Write(const Job& job, double dx_mm = 0, double dy_mm = 0);

 private:
  void WriteText(PdfDocument& document, const PageItem& item, double dx_pt, double dy_pt);

  TextMetrics& metrics_;
  PdfFontCache cache_;
};

// Whether a character only prints right when shaped with its neighbours.
bool NeedsShaping(char32_t c);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_JOB_PDF_WRITER_H_
