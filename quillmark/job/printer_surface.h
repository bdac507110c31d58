// The printer surface: the page a document is drawn on, measured in
// millimetres from the top-left corner of the printable area, x to the right,
// y downwards. One surface serves a whole run; every record is one job on it.
#ifndef QUILLMARK_JOB_PRINTER_SURFACE_H_
#define QUILLMARK_JOB_PRINTER_SURFACE_H_

#include <span>
#include <string>

#include "job/field_span.h"

namespace quillmark {

class PrinterSurface {
 public:
  virtual ~PrinterSurface() = default;

  // Page set-up, once per run before the first record. Each throws
  // RunError when the printer refuses.
  virtual void SetUnitMillimetres() = 0;
  virtual void SetPaperA4() = 0;

  // The title of the job that the next output begins. A job begins with its
  // first output, never explicitly.
  virtual void SetJobTitle(const std::string& title) = 0;

  virtual void SetFontName(const std::string& name) = 0;
  virtual void SetFontSize(float points) = 0;
  virtual void SetFontBold(bool bold) = 0;

  // The current position: where the top-left corner of the next text goes.
  virtual float CurrentX() const = 0;
  virtual float CurrentY() const = 0;
  virtual void SetCurrentX(float x) = 0;
  virtual void SetCurrentY(float y) = 0;

  // Prints UTF-8 text with its top-left corner at the current position and
  // leaves the position just past its end, on the same line. fields says
  // which stretches of the text came from the record's fields.
  virtual void Print(const std::string& text, std::span<const FieldSpan> fields) = 0;
  // The same for the form's own words.
  void Print(const std::string& text) { Print(text, {}); }
  // The printed width of UTF-8 text in the current font: the sum of the
  // design advance widths, trailing blanks included, no kerning.
  virtual float TextWidth(const std::string& text) = 0;

  // Black outlines, never filled, in absolute page coordinates.
  virtual void DrawRectangle(float x, float y, float width, float height) = 0;
  virtual void DrawLine(float x, float y, float dx, float dy) = 0;

  virtual void NewPage() = 0;
  // Sends the job's pages to the printer as one document.
  virtual void EndJob() = 0;
  // Throws away the job in progress: nothing of it reaches the printer.
  // Harmless when no job is in progress.
  virtual void AbandonJob() = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_PRINTER_SURFACE_H_
