/*
 * Draws each job page onto a Qt paint device, one device page per job page, converting millimetre
 * coordinates to device dots. Rectangles and lines use a thin black pen with no fill. Paint calls
 * new_page before every page after the first, and throws RunError if the device refuses to begin,
 * to advance or to finish. FontFor caches device fonts by name, size and boldness, storing each
 * font's ascent in millimetres so text can be placed by its top-left corner.
 */
#include "printers/job_painter.h"

#include <QPainter>
#include <QPen>

#include "run_error.h"

namespace quillmark {
namespace {

// One point is 25.4/72, about 0.353 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kLineWidthMm = 0.1;

}  // namespace

const JobPainter::DeviceFont& JobPainter::FontFor(const FontSpec& wanted) {
  auto key = std::make_tuple(wanted.name, wanted.points, wanted.bold);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    // The ascent is em ascent times point size in millimetres, so 0.9 em at 10 pt gives about 3.18
    // mm.
    DeviceFont f{MakeQFont(wanted), metrics_.AscentEm(wanted) * wanted.points * kMmPerPoint};
    it = fonts_.emplace(key, f).first;
  }
  return it->second;
}

void JobPainter::Paint(const Job& job, QPaintDevice& device,
                       const std::function<bool()>& new_page) {
  QPainter painter;
  if (!painter.begin(&device)) throw RunError("the printer refused the job");
  // Device units throughout: a scaled painter would write PDF text that
  // text extraction cannot place.
  const double dots = device.logicalDpiX() / 25.4;
  QPen pen(Qt::black);
  pen.setWidthF(kLineWidthMm * dots);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);

  bool first = true;
  for (const Page& page : job.pages) {
    if (!first && !new_page()) {
      painter.end();
      throw RunError("the printer refused a new page");
    }
    first = false;
    for (const PageItem& item : page.items) {
      switch (item.kind) {
        case PageItem::Kind::kText: {
          const DeviceFont& f = FontFor(item.font);
          painter.setFont(f.font);
          // Top-left placement: the baseline sits one Windows ascent down.
          painter.drawText(QPointF(item.x * dots, (item.y + f.ascent_mm) * dots),
                           QString::fromStdString(item.text));
          break;
        }
        case PageItem::Kind::kRectangle:
          painter.drawRect(
              QRectF(item.x * dots, item.y * dots, item.width * dots, item.height * dots));
          break;
        case PageItem::Kind::kLine:
          painter.drawLine(QLineF(item.x * dots, item.y * dots, (item.x + item.width) * dots,
                                  (item.y + item.height) * dots));
          break;
      }
    }
  }
  if (!painter.end()) throw RunError("the printer did not take the job");
}

}  // namespace quillmark
