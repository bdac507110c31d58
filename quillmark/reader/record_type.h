// Field 0 of a record names its document, compared as a number: "1", " 1",
// "01" and "1.0" all select type 1.
#ifndef QUILLMARK_READER_RECORD_TYPE_H_
#define QUILLMARK_READER_RECORD_TYPE_H_

#include <optional>
#include <string_view>

namespace quillmark {

// The number field 0 holds, read in the C locale whatever the user's locale:
// optional blanks, an optional sign, digits with an optional decimal point
// and fraction, an optional exponent, optional blanks. Nothing when the text
// is not such a number ("", "X", "1x"). A number too large for a double
// comes back as infinity, which names no document.
std::optional<double> ParseRecordType(std::string_view text);

}  // namespace quillmark

#endif  // QUILLMARK_READER_RECORD_TYPE_H_
