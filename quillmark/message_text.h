// The one error line a stopped run writes must stay one line on a terminal
// whatever the export file or the path holds: no line feed to split it, no
// escape sequence for the terminal to act on, no NUL to cut it short.
#ifndef QUILLMARK_MESSAGE_TEXT_H_
#define QUILLMARK_MESSAGE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// text with every control character written as an escape: \t, \n and \r by
// name, the other C0 characters, NUL included, and DEL as \x00 to \x1f and
// \x7f, and the C1 characters as \u0080 to \u009f. A backslash stays as it
// is, so that escaping twice changes nothing.
std::string EscapeControlCharacters(std::string_view text);

// Text from the export file as a message quotes it: escaped, and cut after
// kMaxQuotedCharacters characters of the escaped text, with "…" after it.
inline constexpr std::size_t kMaxQuotedCharacters = 80;
std::string QuoteFromFile(std::string_view text);

}  // namespace quillmark

#endif  // QUILLMARK_MESSAGE_TEXT_H_
