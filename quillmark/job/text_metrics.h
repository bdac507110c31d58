// Printed widths from the fonts' design advance widths: no hinting, no
// kerning, no ligatures, trailing blanks included. Both the real surface and
// the recording one measure here, so tests see the widths the page gets.
#ifndef QUILLMARK_JOB_TEXT_METRICS_H_
#define QUILLMARK_JOB_TEXT_METRICS_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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

// A run of whole characters of a text: bytes [begin, end), the first
// standing offset_mm to the right of where the text starts.
struct TextSpan {
  std::size_t begin = 0, end = 0;
  float offset_mm = 0;
};

class TextMetrics {
 public:
  // Width of UTF-8 text in millimetres.
  float WidthMm(const FontSpec& wanted, const std::string& text);
  // The characters of UTF-8 text that reach into the stretch from from_mm to
  // to_mm, counted from where the text starts: from the first that ends
  // past from_mm to the last that starts before to_mm. Empty when none does.
  TextSpan SpanWithin(const FontSpec& wanted, const std::string& text, float from_mm, float to_mm);
  // The family the system actually gives for wanted.name.
  std::string ResolvedFamily(const FontSpec& wanted);
  // Windows ascent of the resolved face, as a fraction of the em.
  double AscentEm(const FontSpec& wanted);

 private:
  struct Face {
    QRawFont raw;  // at one pixel per design unit
    double units_per_em = 2048;
    float latin1[256];  // advances in design units; < 0 until looked up
    std::unordered_map<char32_t, float> others;
  };
  Face& FaceFor(const FontSpec& wanted);
  // The advance of one character in design units, looked up once.
  float Advance(Face& face, char32_t c);

  std::map<std::pair<std::string, bool>, std::unique_ptr<Face>> faces_;
};

// Families whose advance widths equal Times New Roman's.
bool IsTimesMetricCompatible(const std::string& family);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_TEXT_METRICS_H_
