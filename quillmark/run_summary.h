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
#include <string>

namespace quillmark {

// How a run that did not get to its end stopped, and so where the rest of
// it begins: the one place that says so, for stdout, stderr and the
// desktop's offer to print the rest.
struct RunStop {
  enum class Kind {
    kNone,
    kCancelled,      // before the record on `line`: it was not printed
    kBadRecord,      // the record on `line` cannot be printed as it is
    kPrinterFailed,  // the printer did not take the sound record on `line`
    kOutputLost,     // the failure took the records before it with it
  };
  Kind kind = Kind::kNone;
  std::int64_t line = 0;

  // The first line of the records still to print: the stopped line itself
  // unless its record is at fault; 0 when the run did not stop or nothing
  // it printed was kept (the whole run is to print again).
  std::int64_t RestBegins() const;
  // "; --lines N- prints the rest", or "" when there is no rest.
  std::string RestHint() const;
};

struct RunSummary {
  // Records whose type is a number that names no document.
  std::int64_t skipped_records = 0;
  // Warnings about printed records, each one line on stderr.
  std::int64_t warnings = 0;
  // How the run stopped, and whether to tell how to print the rest (not
  // when only some lines were asked for).
  RunStop stop;
  bool resume_hint = true;
  // One file for the whole run, kept with the records before the stop: a
  // rest printed with --lines would replace it, so the hint is to print the
  // whole export again instead.
  bool one_file = false;

  // The terminal's "; --lines N- prints the rest", when it is to be told.
  std::string RestHint() const;

  // On the desktop the warnings are listed with the counts and the rest is
  // a button away: no stderr, no --lines.
  enum class Reader { kTerminal, kDesktop };
  void WriteTo(std::ostream& out, Reader reader = Reader::kTerminal) const;
};

}  // namespace quillmark

#endif  // QUILLMARK_RUN_SUMMARY_H_
