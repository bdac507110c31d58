// The one kind of failure that stops a print run. The run driver adds where
// it happened (line, records printed before it) and reports it once.
#ifndef QUILLMARK_RUN_ERROR_H_
#define QUILLMARK_RUN_ERROR_H_

#include <stdexcept>
#include <string>

namespace quillmark {

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& reason) : std::runtime_error(reason) {}
};

// A printer that would not take a finished job (a spooler's refusal): the
// record is sound, so printing can go on from it once the printer takes
// jobs again.
class PrinterRefusal : public RunError {
 public:
  using RunError::RunError;
};

// The user cancelled while a printer waited (for room in a full queue):
// the run ends as one cancelled before the record whose job it was.
class RunCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace quillmark

#endif  // QUILLMARK_RUN_ERROR_H_
