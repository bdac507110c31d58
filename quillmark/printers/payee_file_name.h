// A payee's name as part of a PDF file's name: readable in a file manager
// in any script, and safe on any file system.
#ifndef QUILLMARK_PRINTERS_PAYEE_FILE_NAME_H_
#define QUILLMARK_PRINTERS_PAYEE_FILE_NAME_H_

#include <cstddef>
#include <string>

namespace quillmark {

inline constexpr int kMaxPayeeNameCharacters = 40;

// name (UTF-8) with its letters, digits and marks of any script kept and
// every run of other characters, slashes and dots among them, written as
// one "-"; none at either end. Cut after kMaxPayeeNameCharacters
// characters. Empty when nothing is left.
std::string PayeeFileNamePart(const std::string& name);

// part (from PayeeFileNamePart) cut to at most max_bytes bytes, never inside
// a character, with no "-" at its end.
std::string CutPayeeFileNamePart(const std::string& part, std::size_t max_bytes);

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PAYEE_FILE_NAME_H_
