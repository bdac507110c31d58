#include "ui/program_icon.h"

#include <QPainter>
#include <QPolygon>

namespace setup {

QImage DrawProgramIcon() {
  QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  // No antialiasing: a 16-colour icon has no half-tones, every pixel is
  // either the blue or the ground.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kIconBlue);
  // The shaft, from the left edge to the head.
  painter.drawRect(2, 12, 16, 8);
  // The head: a triangle whose tip touches the right edge at mid height.
  painter.drawPolygon(QPolygon({QPoint(17, 3), QPoint(30, 16), QPoint(17, 29)}));
  return icon;
}

}  // namespace setup
