// Printed widths from the fonts' design advance widths: no hinting, no
// kerning, no ligatures, trailing blanks included. Both the real surface and
// the recording one measure here, so tests see the widths the page gets.
#ifndef QUILLMARK_JOB_TEXT_METRICS_H_
#define QUILLMARK_JOB_TEXT_METRICS_H_

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <QFont>
#include <QRawFont>

namespace quillmark {

struct FontSpec {
  std::string name = "Times New Roman";
  float points = 10;
  bool bold = false;
};

// The QFont a document asks for: the named family at the size, with shaping,
// kerning and hinting off so that glyphs advance by their design widths.
QFont MakeQFont(const FontSpec& wanted);

class TextMetrics {
 public:
  // Width of UTF-8 text in millimetres.
  float WidthMm(const FontSpec& wanted, const std::string& text);
  // The family the system actually gives for wanted.name.
  std::string ResolvedFamily(const FontSpec& wanted);
  // Windows ascent of the resolved face, as a fraction of the em.
  double AscentEm(const FontSpec& wanted);

 private:
  struct Face {
    QRawFont raw;  // at one pixel per design unit
    double units_per_em = 2048;
    float latin1[256];  // advances in design units; < 0 until looked up
  };
  Face& FaceFor(const FontSpec& wanted);

  std::map<std::pair<std::string, bool>, std::unique_ptr<Face>> faces_;
};

// Families whose advance widths equal Times New Roman's.
bool IsTimesMetricCompatible(const std::string& family);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_TEXT_METRICS_H_
