#include "job/printable_text.h"

#include <glib.h>

#include <algorithm>

#include "common/text_decoding.h"
#include "job/mark_runs.h"

namespace quillmark {
namespace {

bool IsPlainAscii(const std::string& utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Whether composition can never join c to what stands before it: a base
// character outside the scripts whose vowel signs or jamo compose with the
// letter before them. Text cut before such characters composes piece by
// piece exactly as it does whole.
bool StartsIndependentStretch(char32_t c) {
  if (c < 0x80) return true;
  if (g_unichar_combining_class(c) != 0) return false;
  const bool composing_script = (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x1000 && c <= 0x109F) ||
                                (c >= 0x1100 && c <= 0x11FF) || (c >= 0x1B00 && c <= 0x1B7F) ||
                                (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF) ||
                                (c >= 0x11000 && c <= 0x11FFF);
  return !composing_script;
}

std::string Composed(const std::string& text) {
  gchar* composed = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
  if (composed == nullptr) return text;
  std::string result(composed);
  g_free(composed);
  return result;
}

// The library's composition moves the rest of its buffer for every pair it
// joins, which takes time with the square of the text's length: a long
// field is composed a stretch of a few hundred bytes at a time.
std::string ComposedInStretches(const std::string& text) {
  constexpr std::size_t kStretchBytes = 256;
  std::string result, stretch;
  for (const char* at = text.data(); at < text.data() + text.size();) {
    const char* next = g_utf8_next_char(at);
    const char32_t c = g_utf8_get_char(at);
    if (stretch.size() >= kStretchBytes && StartsIndependentStretch(c)) {
      result += Composed(stretch);
      stretch.clear();
    }
    stretch.append(at, static_cast<std::size_t>(next - at));
    at = next;
  }
  return result + Composed(stretch);
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
  // Export files are nearly all plain ASCII, which is composed already.
  if (IsPlainAscii(utf8)) return utf8;
  // Controls go first: one between a letter and its accent would keep
  // them apart. A byte that is not UTF-8 stands as U+FFFD.
  std::string text;
  for (char32_t c : common::CodePoints(utf8)) {
    if (g_unichar_type(c) == G_UNICODE_CONTROL) continue;
    char bytes[6];
    text.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
  }
  return BoundMarkRuns(ComposedInStretches(text));
}

std::string PrintableText(const std::string& utf8, std::span<const FieldSpan> fields,
                          std::vector<FieldSpan>& printable_fields) {
  printable_fields.assign(fields.begin(), fields.end());
  if (IsPlainAscii(utf8)) return utf8;
  // Every place a stretch begins or ends, and where it lands.
  std::vector<std::size_t> cuts = {0, utf8.size()};
  for (const FieldSpan& f : fields) cuts.insert(cuts.end(), {f.begin, f.end});
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<std::size_t> landed = {0};
  std::string printable;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    printable += PrintableText(utf8.substr(cuts[i], cuts[i + 1] - cuts[i]));
    landed.push_back(printable.size());
  }
  auto land = [&](std::size_t at) {
    return landed[std::lower_bound(cuts.begin(), cuts.end(), at) - cuts.begin()];
  };
  for (FieldSpan& f : printable_fields) f.begin = land(f.begin), f.end = land(f.end);
  return printable;
}

}  // namespace quillmark
