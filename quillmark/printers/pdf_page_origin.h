// Where the documents stand on a PDF page. They are drawn for a printer's
// printable area: on a PDF page its origin is that of a standard one, a
// quarter inch from the top and left edges of the A4 sheet (the margin
// driverless printers report when they report none), so that a file
// printed at its true size keeps its ink within what printers reach.
#ifndef QUILLMARK_PRINTERS_PDF_PAGE_ORIGIN_H_
#define QUILLMARK_PRINTERS_PDF_PAGE_ORIGIN_H_

#include "job/printer.h"

namespace quillmark {

// The origin, in mm from the top and from the left edge of the page.
inline constexpr double kPdfOriginMm = 6.35;

// The rest of the sheet from the origin on: what reaches the page.
inline PageArea PdfPrintableArea() {
  return {static_cast<float>(210 - kPdfOriginMm), static_cast<float>(297 - kPdfOriginMm)};
}

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_PAGE_ORIGIN_H_
