#include "job/text_metrics.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace quillmark {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr std::size_t kMaxMemoisedOthers = 4096;

double AdvanceUnits(QRawFont& raw, const QString& text) {
  QList<quint32> glyphs = raw.glyphIndexesForString(text);
  QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
  double sum = 0;
  for (const QPointF& a : advances) sum += a.x();
  return sum;
}

// The code point of the UTF-8 character at text[i] and its length in bytes;
// a byte that starts no character counts as one unknown character.
char32_t CodePointAt(const std::string& text, std::size_t i, std::size_t& length) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (length == 1) return c < 0x80 ? c : 0xFFFD;
  if (i + length > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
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

float TextMetrics::Advance(Face& face, char32_t c) {
  if (c < 256) {
    float& a = face.latin1[c];
    if (a < 0) a = static_cast<float>(AdvanceUnits(face.raw, QString(QChar(c))));
    return a;
  }
  auto it = face.others.find(c);
  if (it == face.others.end()) {
    // Text of every script there is must not make the memo grow without
    // bound; a payroll's names need few characters beyond Latin-1.
    if (face.others.size() >= kMaxMemoisedOthers) face.others.clear();
    auto units = static_cast<float>(AdvanceUnits(face.raw, QString::fromUcs4(&c, 1)));
    it = face.others.emplace(c, units).first;
  }
  return it->second;
}

TextSpan TextMetrics::SpanWithin(const FontSpec& wanted, const std::string& text, float from_mm,
                                 float to_mm) {
  Face& face = FaceFor(wanted);
  const double mm_per_unit = wanted.points * kMmPerPoint / face.units_per_em;
  TextSpan span{text.size(), text.size(), 0};
  double at = 0;  // where the character at i starts
  for (std::size_t i = 0, length = 0; i < text.size() && at < to_mm; i += length) {
    double advance = Advance(face, CodePointAt(text, i, length)) * mm_per_unit;
    if (span.begin == text.size()) {
      if (at + advance <= from_mm) {
        at += advance;
        continue;
      }
      span.begin = i;
      span.offset_mm = static_cast<float>(at);
    }
    at += advance;
    span.end = i + length;
  }
  return span;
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
