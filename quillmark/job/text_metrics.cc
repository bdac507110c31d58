#include "job/text_metrics.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace quillmark {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

double AdvanceUnits(QRawFont& raw, const QString& text) {
  QList<quint32> glyphs = raw.glyphIndexesForString(text);
  QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
  double sum = 0;
  for (const QPointF& a : advances) sum += a.x();
  return sum;
}

}  // namespace

QFont MakeQFont(const FontSpec& wanted) {
  QFont font(QString::fromStdString(wanted.name));
  font.setPointSizeF(wanted.points);
  font.setBold(wanted.bold);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::NoSubpixelAntialias));
  return font;
}

TextMetrics::Face& TextMetrics::FaceFor(const FontSpec& wanted) {
  auto key = std::make_pair(wanted.name, wanted.bold);
  auto it = faces_.find(key);
  if (it != faces_.end()) return *it->second;

  auto face = std::make_unique<Face>();
  QFont font = MakeQFont(wanted);
  font.setPixelSize(1000);
  face->raw = QRawFont::fromFont(font);
  face->units_per_em = face->raw.unitsPerEm();
  face->raw.setPixelSize(face->units_per_em);
  for (float& a : face->latin1) a = -1;
  return *faces_.emplace(key, std::move(face)).first->second;
}

float TextMetrics::WidthMm(const FontSpec& wanted, const std::string& text) {
  Face& face = FaceFor(wanted);
  double units = 0;
  bool plain = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    // Export files are nearly all ASCII: look each character up once.
    for (unsigned char c : text) {
      float& a = face.latin1[c];
      if (a < 0) a = static_cast<float>(AdvanceUnits(face.raw, QString(QChar(c))));
      units += a;
    }
  } else {
    units = AdvanceUnits(face.raw, QString::fromStdString(text));
  }
  return static_cast<float>(units / face.units_per_em * wanted.points * kMmPerPoint);
}

std::string TextMetrics::ResolvedFamily(const FontSpec& wanted) {
  return FaceFor(wanted).raw.familyName().toStdString();
}

double TextMetrics::AscentEm(const FontSpec& wanted) {
  Face& face = FaceFor(wanted);
  // usWinAscent lives in the OS/2 table at byte offset 74.
  QByteArray os2 = face.raw.fontTable("OS/2");
  if (os2.size() >= 76) {
    quint16 win_ascent = qFromBigEndian<quint16>(os2.constData() + 74);
    return win_ascent / face.units_per_em;
  }
  return face.raw.ascent() / face.units_per_em;
}

bool IsTimesMetricCompatible(const std::string& family) {
  return family == "Times New Roman" || family == "Liberation Serif" || family == "Tinos";
}

}  // namespace quillmark
