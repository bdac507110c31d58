// Text as it is printed, measured and copied from the page: composed (NFC),
// so that a letter typed with a combining accent prints as the accented
// letter the font draws, and without control characters, which no face
// draws and which would otherwise take room or reach the copied text,
// and with no more marks on one character than could be seen (mark_runs.h).
// The printer surface applies it where text enters a job, so that every
// printer and every width sees the same characters.
#ifndef QUILLMARK_JOB_PRINTABLE_TEXT_H_
#define QUILLMARK_JOB_PRINTABLE_TEXT_H_

#include <span>
#include <string>
#include <vector>

#include "job/field_span.h"

namespace quillmark {

// UTF-8 text without C0 and C1 controls and DEL, in normalisation form C,
// its runs of characters that take no room bounded (BoundMarkRuns).
std::string PrintableText(const std::string& utf8);

// The same for text with stretches from fields: each stretch, and each part
// between them, is made printable on its own (a field's accent never joins
// the letter before the field), and printable_fields gets the spans moved
// to where their stretches went.
std::string PrintableText(const std::string& utf8, std::span<const FieldSpan> fields,
                          std::vector<FieldSpan>& printable_fields);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_PRINTABLE_TEXT_H_
