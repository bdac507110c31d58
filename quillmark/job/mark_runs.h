// Characters that take no room of their own: combining marks, which stack
// on the character before them, and the invisible format characters
// (zero-width spaces and joiners, direction marks). A line of an A4 page
// can hold any number of them, so a field of them alone would let a text
// item grow without bound; past a few on one character, more of them add
// no ink anyone could see.
#ifndef QUILLMARK_JOB_MARK_RUNS_H_
#define QUILLMARK_JOB_MARK_RUNS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// The most such characters kept after one character that takes room, as
// many as Unicode's stream-safe text format lets follow one starter.
inline constexpr std::size_t kMaxMarksPerCharacter = 30;

// Whether a character takes no room of its own (as above).
bool TakesNoRoom(char32_t c);

// UTF-8 text with every run of characters that take no room cut to
// kMaxMarksPerCharacter; the rest stays byte for byte.
std::string BoundMarkRuns(std::string_view utf8);

// Whether UTF-8 text holds a character that shows: one that takes room and
// is no blank.
bool HasVisibleCharacter(std::string_view utf8);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_MARK_RUNS_H_
