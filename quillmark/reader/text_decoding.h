// The export file is 8-bit text in the Windows code page of the payroll's
// machine, though newer exports may be UTF-8. Each line is decoded on its own
// so that one odd line cannot turn the rest of the file into mojibake.
#ifndef QUILLMARK_READER_TEXT_DECODING_H_
#define QUILLMARK_READER_TEXT_DECODING_H_

#include <string>
#include <string_view>

namespace quillmark {

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The line as UTF-8: unchanged when it is valid UTF-8, otherwise read as
// Windows-1252. The five bytes that code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, as
// Windows decodes them.
std::string DecodeLine(std::string_view bytes);

}  // namespace quillmark

#endif  // QUILLMARK_READER_TEXT_DECODING_H_
