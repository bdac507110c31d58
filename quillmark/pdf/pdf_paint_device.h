// QPainter's way into a PdfDocument: a paint device one A4 page in size,
// measured in points, whose paint engine writes what it is given as PDF
// text, outlines and lines. Faces are looked up once per run and embedded
// as subsets, so a file costs only its own pages.
#ifndef QUILLMARK_PDF_PDF_PAINT_DEVICE_H_
#define QUILLMARK_PDF_PDF_PAINT_DEVICE_H_

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <QFont>
#include <QPaintDevice>

#include "pdf/pdf_document.h"
#include "pdf/truetype_font.h"

namespace quillmark {

// The TrueType faces of a run, by family and weight.
class PdfFonts {
 public:
  // The face a QFont of that family and weight resolves to; nullptr when it
  // has no TrueType outlines to embed.
  TrueTypeFont* FaceFor(const QFont& font);

 private:
  std::map<std::pair<QString, bool>, std::unique_ptr<TrueTypeFont>> faces_;
};

class PdfPaintEngine;

class PdfPaintDevice : public QPaintDevice {
 public:
  static constexpr double kA4WidthPt = 210 / 25.4 * 72;
  static constexpr double kA4HeightPt = 297 / 25.4 * 72;

  PdfPaintDevice(PdfDocument& document, PdfFonts& fonts);
  ~PdfPaintDevice() override;

  QPaintEngine* paintEngine() const override;
  // False when a face could not be embedded: the pages lack that text.
  bool complete() const;
  // True when some text is more than the face's glyphs in character order:
  // characters the face has no glyph for, or right-to-left script.
  bool needs_qt_layout() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::unique_ptr<PdfPaintEngine> engine_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_PDF_PAINT_DEVICE_H_
