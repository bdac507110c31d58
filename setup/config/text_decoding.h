// Initialisation files come from Windows servers as 8-bit text in the system
// code page, or from newer tools as UTF-8. The installer works in UTF-8 and
// takes each line as UTF-8 when it is valid, otherwise as Windows-1252.
#ifndef SETUP_CONFIG_TEXT_DECODING_H_
#define SETUP_CONFIG_TEXT_DECODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace setup {

bool IsValidUtf8(std::string_view bytes);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined
// become U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows reads them.
std::string DecodeWindows1252(std::string_view bytes);

// UTF-8 as it stands when valid, else Windows-1252.
std::string DecodeLine(std::string_view bytes);

// The number of characters (code points) of valid UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);

}  // namespace setup

#endif  // SETUP_CONFIG_TEXT_DECODING_H_
