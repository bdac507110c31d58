#include "job/printable_text.h"

#include <algorithm>

#include <QString>

namespace quillmark {

std::string PrintableText(const std::string& utf8) {
  // Export files are nearly all plain ASCII, which is composed already.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return utf8;
  QString text = QString::fromStdString(utf8);
  // Controls go first: one between a letter and its accent would keep
  // them apart.
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return text.normalized(QString::NormalizationForm_C).toStdString();
}

}  // namespace quillmark
