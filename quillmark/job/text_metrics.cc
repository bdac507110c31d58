#include "job/text_metrics.h"

#include <algorithm>

#include "common/text_decoding.h"
#include "job/printable_text.h"

namespace quillmark {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

}  // namespace

FontChain& TextMetrics::ChainFor(const FontSpec& wanted) {
  // Every text is measured, and documents keep to one family: the last
  // chain of each weight answers without building a key.
  LastChain& last = last_chains_[wanted.bold ? 1 : 0];
  if (last.chain != nullptr && last.name == wanted.name) return *last.chain;
  FontChain*& chain = chains_[std::make_pair(wanted.name, wanted.bold)];
  if (chain == nullptr) chain = &faces_.ChainFor(wanted.name, wanted.bold);
  last = {wanted.name, chain};
  return *chain;
}

ShapedText TextMetrics::Shaped(const FontSpec& wanted, const std::string& text) {
  return Shape(ChainFor(wanted), text);
}

float TextMetrics::WidthMm(const FontSpec& wanted, const std::string& text) {
  if (text.size() <= kMaxShapedBytes && NeedsShaping(text))
    return static_cast<float>(Shaped(wanted, text).width_em * wanted.points * kMmPerPoint);
  FontChain& chain = ChainFor(wanted);
  Face& main = chain.main_face();
  // The resolved face's advances add up in its own units, as they always
  // have; only characters from elsewhere add fractions of an em.
  long main_units = 0;
  double other_em = 0;
  auto add = [&](char32_t c) {
    const CharGlyph g = chain.Resolve(c);
    if (g.face == &main)
      main_units += g.advance;
    else
      other_em += g.advance_em;
  };
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    for (char c : text) add(static_cast<unsigned char>(c));
  } else {
    for (char32_t c : common::CodePoints(text)) add(c);
  }
  double em = static_cast<double>(main_units) / main.units_per_em() + other_em;
  return static_cast<float>(em * wanted.points * kMmPerPoint);
}

TextSpan TextMetrics::SpanWithin(const FontSpec& wanted, const std::string& text, float from_mm,
                                 float to_mm) {
  FontChain& chain = ChainFor(wanted);
  Face& main = chain.main_face();
  const double mm_per_em = wanted.points * kMmPerPoint;
  TextSpan span{text.size(), text.size(), 0};
  double at = 0;  // where the character at i starts
  // Shaped text is cut by the advances its characters have on their own: a
  // cut run is shaped again, and only text that reaches past an edge is cut.
  for (std::size_t i = 0, next = 0; i < text.size() && at < to_mm; i = next) {
    const CharGlyph g = chain.Resolve(common::NextCodePoint(text, next));
    double advance =
        (g.face == &main ? static_cast<double>(g.advance) / main.units_per_em() : g.advance_em) *
        mm_per_em;
    if (span.begin == text.size()) {
      if (at + advance <= from_mm) {
        at += advance;
        continue;
      }
      span.begin = i;
      span.offset_mm = static_cast<float>(at);
    }
    at += advance;
    span.end = next;
  }
  return span;
}

std::string TextMetrics::ResolvedFamily(const FontSpec& wanted) {
  return ChainFor(wanted).main_face().family();
}

double TextMetrics::AscentEm(const FontSpec& wanted) {
  return ChainFor(wanted).main_face().WinAscentEm();
}

double TextMetrics::DescentEm(const FontSpec& wanted) {
  return ChainFor(wanted).main_face().WinDescentEm();
}

std::u32string TextMetrics::UndrawableCharacters(const FontSpec& wanted, const std::string& text) {
  FontChain& chain = ChainFor(wanted);
  std::u32string undrawable;
  auto check = [&](char32_t c) {
    if (chain.Resolve(c).kind == CharGlyph::Kind::kUndrawable &&
        undrawable.find(c) == std::u32string::npos)
      undrawable += c;
  };
  // Every field of a printed record is asked about: most are plain ASCII.
  const std::string printable = PrintableText(text);
  if (std::all_of(printable.begin(), printable.end(), [](char c) { return (c & 0x80) == 0; })) {
    for (char c : printable) check(static_cast<unsigned char>(c));
  } else {
    for (char32_t c : common::CodePoints(printable)) check(c);
  }
  return undrawable;
}

bool IsTimesMetricCompatible(const std::string& family) {
  return family == "Times New Roman" || family == "Liberation Serif" || family == "Tinos";
}

}  // namespace quillmark
