// The one-byte codes of PDF's WinAnsiEncoding, which every reader knows:
// a simple font with this encoding shows Latin text one byte a character,
// and PostScript drivers keep such a font as outlines.
#ifndef QUILLMARK_PDF_WIN_ANSI_H_
#define QUILLMARK_PDF_WIN_ANSI_H_

#include <cstdint>

namespace quillmark {

// The code of c in WinAnsiEncoding, or 0 when it has none. The no-break
// space and the soft hyphen have none here: readers show their codes as the
// glyphs named "space" and "hyphen", which a face may draw otherwise.
std::uint8_t WinAnsiCode(char32_t c);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_WIN_ANSI_H_
