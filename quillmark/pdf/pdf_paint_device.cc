/*
 * Lets QPainter draw into a PdfDocument. The device reports an A4 page at 72 dpi, so one device
 * unit is one point. Its engine turns each text item, rectangle, line and path into PDF text or
 * stroked outlines, mapping every position through the painter's current transform. PdfFonts gives
 * the engine one TrueTypeFont per family and boldness, built on first use and kept for later
 * lookups. While drawing, the engine sets two flags that the device reports afterwards: complete
 * goes false when text is skipped for want of a face, and needs_qt_layout goes true for
 * right-to-left runs or characters the face lacks.
 */
#include "pdf/pdf_paint_device.h"

#include <climits>

#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>

#include "job/text_metrics.h"

namespace quillmark {

// Faces are keyed by family name and bold flag only, so italic and size variants share one face.
// The 10 given to FontSpec is replaced by a 1000-pixel size before the raw font is taken. A face
// that fails ok() is still stored, so later lookups of that key return nullptr at once without
// rebuilding it.
TrueTypeFont* PdfFonts::FaceFor(const QFont& font) {
  auto key = std::make_pair(font.family(), font.bold());
  auto it = faces_.find(key);
  if (it == faces_.end()) {
    FontSpec wanted{font.family().toStdString(), 10, font.bold()};
    QFont query = MakeQFont(wanted);
    query.setPixelSize(1000);
    it = faces_.emplace(key, std::make_unique<TrueTypeFont>(QRawFont::fromFont(query))).first;
  }
  return it->second->ok() ? it->second.get() : nullptr;
}

namespace {

// Control characters have no glyph in any face; they are no reason to look
// further.
bool IsPrintable(uint c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0); }

}  // namespace

// Keeps only the pen width and the transform from the painter state; brush, colour and clip are
// never read, and every shape is stroked, never filled.
class PdfPaintEngine : public QPaintEngine {
 public:
  PdfPaintEngine(PdfDocument& document, PdfFonts& fonts)
      : QPaintEngine(QPaintEngine::AllFeatures), document_(document), fonts_(fonts) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  bool complete() const { return complete_; }
  bool needs_qt_layout() const { return needs_qt_layout_; }

  // Only the pen and transform dirty flags are read. A pen change sets the width for the next
  // shape, and the transform is applied here to every point before it reaches PdfDocument.
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyPen) pen_width_ = state.pen().widthF();
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }

  // The run is written whole as characters at the mapped start point, and the glyph positions Qt
  // worked out are not used. Size is the point size, or the pixel size when the font was set in
  // pixels; at 72 dpi the two are the same number.
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    QFont font = item.font();
    TrueTypeFont* face = fonts_.FaceFor(font);
    if (face == nullptr) {
      complete_ = false;
      return;
    }
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    QList<uint> ucs4 = item.text().toUcs4();
    // Qt hands over a run its fallback face draws under the asked-for font:
    // written with this face it would be empty boxes. A right-to-left run
    // would come out in reading order from left to right, backwards.
    if (item.renderFlags() & QTextItem::RightToLeft) needs_qt_layout_ = true;
    // Any printable character with no glyph in this face sets the flag, but the run is still
    // written. Controls such as a tab are skipped, so they alone never set it.
    for (uint c : ucs4)
      if (IsPrintable(c) && face->GlyphFor(c) == 0) needs_qt_layout_ = true;
    // Only the start point goes through the transform; the size is passed as the font gives it.
    QPointF at = transform_.map(p);
    document_.Text(*face, size, at.x(), at.y(), std::u32string(ucs4.begin(), ucs4.end()));
  }

  // mapRect returns the bounding box of the mapped rectangle, so under a rotation the stroked box
  // stays axis-aligned.
  void drawRects(const QRectF* rects, int count) override {
    document_.SetLineWidth(pen_width_);
    for (int i = 0; i < count; ++i) {
      QRectF r = transform_.mapRect(rects[i]);
      document_.StrokeRectangle(r.x(), r.y(), r.width(), r.height());
    }
  }

  // Each line is its own subpath and is stroked at once, so consecutive lines never join.
  void drawLines(const QLineF* lines, int count) override {
    document_.SetLineWidth(pen_width_);
    for (int i = 0; i < count; ++i) {
      QLineF l = transform_.map(lines[i]);
      document_.MoveTo(l.x1(), l.y1());
      document_.LineTo(l.x2(), l.y2());
      document_.Stroke();
    }
  }

  // Anything else arrives as a path, outlined like the rest.
  void drawPath(const QPainterPath& path) override {
    document_.SetLineWidth(pen_width_);
    QPainterPath mapped = transform_.map(path);
    // Qt stores a cubic as a CurveTo element followed by two data elements (second control point,
    // then end point), so they are read together and skipped with i += 2. A curve cut short at the
    // end of the list is dropped.
    for (int i = 0; i < mapped.elementCount(); ++i) {
      QPainterPath::Element e = mapped.elementAt(i);
      if (e.isMoveTo()) {
        document_.MoveTo(e.x, e.y);
      } else if (e.isLineTo()) {
        document_.LineTo(e.x, e.y);
      } else if (e.isCurveTo() && i + 2 < mapped.elementCount()) {
        QPainterPath::Element c2 = mapped.elementAt(i + 1), end = mapped.elementAt(i + 2);
        document_.CurveTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
        i += 2;
      }
    }
    // One stroke covers every subpath, drawn at the width of the last pen.
    document_.Stroke();
  }

  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}  // documents have none

 private:
  PdfDocument& document_;
  PdfFonts& fonts_;
  QTransform transform_;
  double pen_width_ = 1;
  // Both flags start in their clean state and only ever flip one way, so they sum up everything
  // drawn since the device was made.
  bool complete_ = true;
  bool needs_qt_layout_ = false;
};

PdfPaintDevice::PdfPaintDevice(PdfDocument& document, PdfFonts& fonts)
    : engine_(std::make_unique<PdfPaintEngine>(document, fonts)) {}

PdfPaintDevice::~PdfPaintDevice() = default;

QPaintEngine* PdfPaintDevice::paintEngine() const { return engine_.get(); }

bool PdfPaintDevice::complete() const { return engine_->complete(); }

bool PdfPaintDevice::needs_qt_layout() const { return engine_->needs_qt_layout(); }

// A4 in points truncates to 595 by 841 (from 595.28 and 841.89). Any metric not listed reads as 0.
int PdfPaintDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return static_cast<int>(kA4WidthPt);
    case PdmHeight: return static_cast<int>(kA4HeightPt);
    case PdmWidthMM: return 210;
    case PdmHeightMM: return 297;
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 72;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace quillmark
