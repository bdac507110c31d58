// Paints a finished job with QPainter on a Qt paint device (a printer or a
// PDF writer), one device page per job page.
#ifndef QUILLMARK_PRINTERS_JOB_PAINTER_H_
#define QUILLMARK_PRINTERS_JOB_PAINTER_H_

#include <functional>
#include <map>
#include <tuple>

#include <QFont>
#include <QPaintDevice>

#include "job/job.h"
#include "job/text_metrics.h"

namespace quillmark {

class JobPainter {
 public:
  explicit JobPainter(TextMetrics& metrics) : metrics_(metrics) {}

  // The device's page must already be A4 with its origin where the page
  // coordinates start; new_page starts the device's next page. Throws
  // RunError when the device refuses.
  void Paint(const Job& job, QPaintDevice& device, const std::function<bool()>& new_page);

 private:
  struct DeviceFont {
    QFont font;
    double ascent_mm;
  };
  const DeviceFont& FontFor(const FontSpec& wanted);

  TextMetrics& metrics_;
  std::map<std::tuple<std::string, float, bool>, DeviceFont> fonts_;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_JOB_PAINTER_H_
