// What stdout says after the printer's closing line: one line per count, in
// a fixed order, each only when its count is not zero, e.g.
//   Skipped 2 records of other types.
//   Gave 3 warnings (see stderr).
//   Cancelled before line 58; --lines 58- prints the rest.
//   Stopped at line 58; --lines 59- prints the rest.
// The closing line itself stays as it is, for the scripts that read it. Every
// such count line is written here: a new one is a member and a line in
// WriteTo.
#ifndef QUILLMARK_RUN_SUMMARY_H_
#define QUILLMARK_RUN_SUMMARY_H_

#include <cstdint>
#include <ostream>

namespace quillmark {

struct RunSummary {
  // Records whose type is a number that names no document.
  std::int64_t skipped_records = 0;
  // Warnings about printed records, each one line on stderr.
  std::int64_t warnings = 0;
  // The line a cancelled run stopped before, 0 when it was not cancelled;
  // and whether to tell how to print the rest (not when only some lines
  // were asked for).
  std::int64_t cancelled_before_line = 0;
  // The line of the record an error stopped the run at, 0 when none did;
  // the rest begins after it (that record is named on stderr). 0 too when
  // the error took the records before it with it: there is no rest.
  std::int64_t stopped_at_line = 0;
  bool resume_hint = true;

  void WriteTo(std::ostream& out) const;
};

}  // namespace quillmark

#endif  // QUILLMARK_RUN_SUMMARY_H_
