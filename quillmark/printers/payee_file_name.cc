/*
 * Makes a payee's name into part of a file name: PayeeFileNamePart keeps letters, digits and
 * marks, and CutPayeeFileNamePart shortens that to a byte budget.
 */
#include "printers/payee_file_name.h"

#include <QChar>
#include <QList>
#include <QString>

namespace quillmark {

std::string PayeeFileNamePart(const std::string& name) {
  std::u32string kept;
  bool gap = false;
  for (char32_t c : QString::fromStdString(name).toUcs4()) {
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
      // A dash only goes between kept characters, so none leads.
      if (gap && !kept.empty()) kept += U'-';
      gap = false;
      kept += c;
    } else {
      gap = true;
    }
    if (kept.size() >= kMaxPayeeNameCharacters) break;
  }
  // One step can add both a dash and a character: 39 letters, a space and a B make 41, cut to 40,
  // ending in a dash that is dropped below.
  if (kept.size() > kMaxPayeeNameCharacters) kept.resize(kMaxPayeeNameCharacters);
  while (!kept.empty() && kept.back() == U'-') kept.pop_back();
  return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
}

std::string CutPayeeFileNamePart(const std::string& part, std::size_t max_bytes) {
  if (part.size() <= max_bytes) return part;
  std::size_t end = max_bytes;
  // A continuation byte (10xxxxxx) belongs to the character before it.
  while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) --end;
  while (end > 0 && part[end - 1] == '-') --end;
  return part.substr(0, end);
}

}  // namespace quillmark
