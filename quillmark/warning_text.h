// How a record's warning reads on stderr: one line, kept one line whatever
// the path or the record holds, e.g.
//   quillmark: payroll.txt:7: warning: field 11 overlaps "NOTICE TO PAYEE"
#ifndef QUILLMARK_WARNING_TEXT_H_
#define QUILLMARK_WARNING_TEXT_H_

#include <cstdint>
#include <string>

#include "job/job_warnings.h"

namespace quillmark {

// The line for a warning about the record on line `line` of the export
// file at path (as given), without its line feed.
std::string WarningLine(const std::string& path, std::int64_t line, const JobWarning& warning);

// The same line for a warning already in words, e.g.
//   quillmark: payroll.txt:4: warning: DE SILVA Anjali: the tax file number ...
std::string WarningLine(const std::string& path, std::int64_t line, const std::string& what);

// A warning about the file as a whole, e.g.
//   quillmark: payroll.txt: warning: line 20 is past the end of the file (9 lines)
std::string FileWarningLine(const std::string& path, const std::string& what);

// The same warnings in plain words for the desktop, naming the payee, the
// line and the place on the form, e.g.
//   NGUYEN Thanh (line 7): the address runs into "NOTICE TO PAYEE"
// place is where the warning's field stands (FieldPlace).
std::string PlainWarning(const std::string& payee, std::int64_t line, const std::string& place,
                         const JobWarning& warning);
// A warning already in plain words.
std::string PlainWarning(const std::string& payee, std::int64_t line, const std::string& what);

}  // namespace quillmark

#endif  // QUILLMARK_WARNING_TEXT_H_
