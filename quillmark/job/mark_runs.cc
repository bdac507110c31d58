/*
 * Cuts long runs of zero-width characters out of UTF-8 text, and tells whether text shows
 * anything, by decoding it one code point at a time and classing each with TakesNoRoom.
 */
#include "job/mark_runs.h"

#include <glib.h>

#include "common/text_decoding.h"

namespace quillmark {

bool TakesNoRoom(char32_t c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT: return true;
    default: return false;
  }
}

std::string BoundMarkRuns(std::string_view utf8) {
  std::string bounded;
  std::size_t run = 0;  // characters that take no room since the last that does
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t c = common::NextCodePoint(utf8, at);
    // A character that takes room resets the count and is always kept. With the limit of 30, the
    // 31st mark in a row is dropped, and so is every later one up to the next such character.
    run = TakesNoRoom(c) ? run + 1 : 0;
    if (run <= kMaxMarksPerCharacter) bounded.append(utf8, start, at - start);
  }
  return bounded;
}

bool HasVisibleCharacter(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = common::NextCodePoint(utf8, at);
    // Only U+0020 counts as a blank here, and empty text gives false.
    if (c != U' ' && !TakesNoRoom(c)) return true;
  }
  return false;
}

}  // namespace quillmark
