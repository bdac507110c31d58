// A printer chosen in the printer dialog: where finished jobs go.
#ifndef QUILLMARK_JOB_PRINTER_H_
#define QUILLMARK_JOB_PRINTER_H_

#include <ostream>
#include <string>

#include "job/job.h"

namespace quillmark {

// The part of the page a printer puts on paper, in millimetres from the
// origin jobs are drawn from.
struct PageArea {
  float width = 210, height = 297;  // all of A4
};

class Printer {
 public:
  virtual ~Printer() = default;

  // The paper's edges as text on it should keep within them: all of A4
  // unless the printer keeps margins. Throws RunError.
  virtual PageArea PrintableArea() { return {}; }

  // Throws RunError when the printer cannot take A4 paper.
  virtual void SelectA4() = 0;
  // Everything that can be checked before the first record (a PDF folder
  // that cannot be written, say). Throws RunError.
  virtual void Prepare() = 0;
  // Puts out one finished job as one document. Throws RunError when it
  // cannot; nothing of a failed job is left behind.
  virtual void PrintJob(const Job& job) = 0;
  // The end of the run: what the user should know about the output (stdout)
  // and, after a run that read the whole file, anything to warn about (err).
  virtual void Finish(bool whole_file, std::ostream& out, std::ostream& err) = 0;
  // Whether a failed job took the jobs put out before it with it (one file
  // for the whole run, given up), so that none of them is printed.
  virtual bool LostEarlierJobs() const { return false; }
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_PRINTER_H_
