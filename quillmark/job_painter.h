// Paints a finished job with QPainter on a Qt paged device (a PDF writer or
// a printer), one device page per job page.
#ifndef QUILLMARK_JOB_PAINTER_H_
#define QUILLMARK_JOB_PAINTER_H_

#include <map>
#include <tuple>

#include <QFont>
#include <QPagedPaintDevice>

#include "job.h"
#include "text_metrics.h"

namespace quillmark {

class JobPainter {
 public:
  explicit JobPainter(TextMetrics& metrics) : metrics_(metrics) {}

  // The device's page must already be A4 with its origin where the page
  // coordinates start. Throws RunError when the device refuses.
  void Paint(const Job& job, QPagedPaintDevice& device);

 private:
  struct DeviceFont {
    QFont font;
    double ascent_mm;
  };
  const DeviceFont& FontFor(const FontSpec& spec);

  TextMetrics& metrics_;
  std::map<std::tuple<std::string, float, bool>, DeviceFont> fonts_;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_PAINTER_H_
