#include "job/printable_text.h"

#include <algorithm>

#include <QString>

#include "job/mark_runs.h"

namespace quillmark {
namespace {

bool IsPlainAscii(const std::string& utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
  // Export files are nearly all plain ASCII, which is composed already.
  if (IsPlainAscii(utf8)) return utf8;
  QString text = QString::fromStdString(utf8);
  // Controls go first: one between a letter and its accent would keep
  // them apart.
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return BoundMarkRuns(text.normalized(QString::NormalizationForm_C).toStdString());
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
