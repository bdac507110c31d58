// Printed widths from the fonts' design advance widths: no hinting, no
// kerning, no ligatures, trailing blanks included. Both the real surface and
// the recording one measure here, and the PDF writer takes its glyphs from
// the same faces, so tests see the widths the page gets.
#ifndef QUILLMARK_JOB_TEXT_METRICS_H_
#define QUILLMARK_JOB_TEXT_METRICS_H_

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "fonts/font_chain.h"
#include "fonts/shaped_text.h"

namespace quillmark {

struct FontSpec {
  std::string name = "Times New Roman";
  float points = 10;
  bool bold = false;
};

// A run of whole characters of a text: bytes [begin, end), the first
// standing offset_mm to the right of where the text starts.
struct TextSpan {
  std::size_t begin = 0, end = 0;
  float offset_mm = 0;
};

// The longest text shaped as a whole. No line of an A4 page holds this much
// visible text, and shaping grows much faster than the text; longer text is
// measured by its characters' own advances, and a text item on a page never
// holds more than this.
inline constexpr std::size_t kMaxShapedBytes = 8192;

class TextMetrics {
 public:
  // Width of printable UTF-8 text (PrintableText) in millimetres: each
  // character by the advance of the face that draws it, or, for text that
  // must be shaped (and is no longer than kMaxShapedBytes), as wide as its
  // shaping.
  float WidthMm(const FontSpec& wanted, const std::string& text);
  // The characters of UTF-8 text that reach into the stretch from from_mm to
  // to_mm, counted from where the text starts: from the first that ends
  // past from_mm to the last that starts before to_mm. Empty when none does.
  TextSpan SpanWithin(const FontSpec& wanted, const std::string& text, float from_mm, float to_mm);
  // The family the system actually gives for wanted.name.
  std::string ResolvedFamily(const FontSpec& wanted);
  // Windows ascent of the resolved face, as a fraction of the em.
  double AscentEm(const FontSpec& wanted);
  // Windows descent of the resolved face, as a fraction of the em.
  double DescentEm(const FontSpec& wanted);
  // The characters of UTF-8 text that no usable face can draw (neither the
  // resolved face nor a fallback with outlines), each once, in the
  // order they first appear. Control characters are not printed at all and
  // so are not among them.
  std::u32string UndrawableCharacters(const FontSpec& wanted, const std::string& text);

  // The faces text in wanted is printed with.
  FontChain& ChainFor(const FontSpec& wanted);
  // Text that must be shaped (NeedsShaping), shaped with wanted's faces.
  ShapedText Shaped(const FontSpec& wanted, const std::string& text);

 private:
  FontFaces faces_;
  std::map<std::pair<std::string, bool>, FontChain*> chains_;  // by name and weight
  struct LastChain {
    std::string name;
    FontChain* chain = nullptr;
  };
  LastChain last_chains_[2];  // regular, bold
};

// Families whose advance widths equal Times New Roman's.
bool IsTimesMetricCompatible(const std::string& family);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_TEXT_METRICS_H_
