// Text from the payroll's Windows side comes as 8-bit text in the Windows
// code page, or from newer tools as UTF-8. Both programs work in UTF-8 and
// decode each line on its own, so that one odd line cannot turn the rest of
// a file into mojibake.
#ifndef COMMON_TEXT_DECODING_H_
#define COMMON_TEXT_DECODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined
// become U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows reads them.
std::string DecodeWindows1252(std::string_view bytes);

// UTF-8 as it stands when valid, else Windows-1252.
std::string DecodeLine(std::string_view bytes);

// The number of characters (code points) of valid UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);

// The code points of UTF-8 text. A byte that starts no well-formed sequence
// stands for one U+FFFD, the replacement character, so that text from
// elsewhere can never turn into other characters than it held.
std::u32string CodePoints(std::string_view utf8);

// The code point of the character that starts at utf8[at], read the same
// way, with at moved past it.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at);

}  // namespace common

#endif  // COMMON_TEXT_DECODING_H_
