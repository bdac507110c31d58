// Text as it is printed, measured and copied from the page: composed (NFC),
// so that a letter typed with a combining accent prints as the accented
// letter the font draws, and without control characters, which no face
// draws and which would otherwise take room or reach the copied text.
// The printer surface applies it where text enters a job, so that every
// printer and every width sees the same characters.
#ifndef QUILLMARK_JOB_PRINTABLE_TEXT_H_
#define QUILLMARK_JOB_PRINTABLE_TEXT_H_

#include <string>

namespace quillmark {

// UTF-8 text without C0 and C1 controls and DEL, in normalisation form C.
std::string PrintableText(const std::string& utf8);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_PRINTABLE_TEXT_H_
