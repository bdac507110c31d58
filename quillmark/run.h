// The print run: the export file's records, one print job each, on the
// printer the user chooses.
#ifndef QUILLMARK_RUN_H_
#define QUILLMARK_RUN_H_

#include <ostream>
#include <string>

#include "ui/front_end.h"

namespace quillmark {

inline constexpr const char* kDialogTitle = "Select Printer For PAYGW Summaries";

enum ExitStatus {
  kExitDone = 0,       // the file was read to its end
  kExitCancelled = 1,  // cancelled in the printer dialog; nothing printed
  kExitStopped = 2,    // stopped by an error, reported in one line on err
};

// Checks and opens the export file, asks for the printer, sets up the page
// and prints every record in file order, each by the document its type
// names. Records of other types are skipped and counted. What a printed
// record's fields do on the page that the user would not see (CheckJob)
// goes to err as it is printed, one warning a line,
//   quillmark: <path>:<line>: warning: <what>
// and is counted; the record is printed all the same. On out: the
// printer's closing line, then the counts (RunSummary). Every failure ends
// here, in one place: one line on err,
//   quillmark: <path>:<line>: <reason>; <M> records printed before it
// or "quillmark: <reason>" for a failure that belongs to no line, with its
// control characters escaped, and the front end's own word. The failing
// record's job is abandoned; the jobs before it stay printed.
int Main(const std::string& path, FrontEnd& front_end, std::ostream& out, std::ostream& err);

}  // namespace quillmark

#endif  // QUILLMARK_RUN_H_
