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

}  // namespace quillmark

#endif  // QUILLMARK_WARNING_TEXT_H_
