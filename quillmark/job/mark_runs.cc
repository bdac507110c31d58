#include "job/mark_runs.h"

#include <QChar>

#include "common/text_decoding.h"

namespace quillmark {

bool TakesNoRoom(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    default: return false;
  }
}

std::string BoundMarkRuns(std::string_view utf8) {
  std::string bounded;
  std::size_t run = 0;  // characters that take no room since the last that does
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t c = common::NextCodePoint(utf8, at);
    run = TakesNoRoom(c) ? run + 1 : 0;
    if (run <= kMaxMarksPerCharacter) bounded.append(utf8, start, at - start);
  }
  return bounded;
}

bool HasVisibleCharacter(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = common::NextCodePoint(utf8, at);
    if (c != U' ' && !TakesNoRoom(c)) return true;
  }
  return false;
}

}  // namespace quillmark
