// The print run: the export file's records, one print job each, on the
// printer the user chooses.
#ifndef QUILLMARK_RUN_H_
#define QUILLMARK_RUN_H_

#include <ostream>
#include <string>

#include "options.h"
#include "printer_factory.h"
#include "ui/front_end.h"

namespace quillmark {

inline constexpr const char* kDialogTitle = "Select Printer For PAYGW Summaries";

enum ExitStatus {
  kExitDone = 0,              // the file was read to its end
  kExitCancelled = 1,         // cancelled in the printer dialog; nothing printed
  kExitStopped = 2,           // stopped by an error, reported in one line on err
  kExitCancelledPartWay = 3,  // cancelled or interrupted between two jobs
};

// Checks and opens the export file, asks for the printer (unless the
// options name it), sets up the page and prints every record in file
// order, or those on the lines options.lines names, each by the document
// its type names. Records of other types are skipped and counted. What a printed
// record's fields do on the page that the user would not see (CheckJob)
// goes to err as it is printed, one warning a line,
//   quillmark: <path>:<line>: warning: <what>
// and is counted; the record is printed all the same. On out: the
// printer's closing line, then the counts (RunSummary). Every failure ends
// here, in one place: one line on err,
//   quillmark: <path>:<line>: <reason>; <M> records printed before it
// ("1 record printed before it"; 0 when the failure took the records
// before it with it, as the one file of --single-file)
// or "quillmark: <reason>" for a failure that belongs to no line, with its
// control characters escaped, and the front end's own word. The failing
// record's job is abandoned; the jobs before it stay printed, and the counts
// on out end with the line the run stopped at and how to print the rest.
// When the front end's progress asks to stop, the run stops before the next
// record: the closing line and the counts, a line saying where it stopped,
// and kExitCancelledPartWay.
// With options.check nothing is printed: every record is laid out, each
// that would stop a run is told on err as above (without the count of
// records before it) and the run goes on; the closing line says how many
// were checked and how many would fail.
// The reason is the program's own word, never an exception's text from a
// library. The printer is built by make_printer (MakePrinter without it).
int Main(const Options& options, FrontEnd& front_end, std::ostream& out, std::ostream& err);
int Main(const Options& options, FrontEnd& front_end, const PrinterFactory& make_printer,
         std::ostream& out, std::ostream& err);

}  // namespace quillmark

#endif  // QUILLMARK_RUN_H_
