/*
 * Writes the counts that follow the printer's closing line and works out where an unfinished run's
 * rest begins. RestBegins maps each stop kind to the first line still to print, RestHint turns
 * that into a --lines hint, and WriteTo writes the count lines, then the stop line, then the note
 * for a one-file run. The terminal form carries the hint; the desktop form does not.
 */
#include "run_summary.h"

#include <string>

namespace quillmark {
namespace {

// "<verb> <count> <noun><rest>" with the noun for one or for more, nothing
// for none.
void WriteCount(std::ostream& out, const char* verb, std::int64_t count, const char* one,
                const char* more, const std::string& rest) {
  if (count == 0) return;
  out << verb << ' ' << count << ' ' << (count == 1 ? one : more) << rest << '\n';
}

}  // namespace

std::int64_t RunStop::RestBegins() const {
  switch (kind) {
    case Kind::kCancelled:
    case Kind::kPrinterFailed: return line;
    case Kind::kBadRecord: return line + 1;
    case Kind::kNone:
    case Kind::kOutputLost: break;
  }
  return 0;
}

std::string RunStop::RestHint() const {
  std::int64_t rest = RestBegins();
  if (rest == 0) return "";
  return "; --lines " + std::to_string(rest) + "- prints the rest";
}

std::string RunSummary::RestHint() const {
  // Empty when only some lines were asked for, or for the one file of a whole run, which a partial
  // rest would replace.
  return resume_hint && !one_file ? stop.RestHint() : "";
}

void RunSummary::WriteTo(std::ostream& out, Reader reader) const {
  const bool desktop = reader == Reader::kDesktop;
  WriteCount(out, "Skipped", skipped_records, "record", "records", " of other types.");
  WriteCount(out, "Gave", warnings, "warning", "warnings",
             desktop ? ", listed below." : " (see stderr).");
  const std::string hint = desktop ? "" : RestHint();
  switch (stop.kind) {
    case RunStop::Kind::kCancelled:
      out << "Cancelled before line " << stop.line << hint << ".\n";
      break;
    case RunStop::Kind::kBadRecord:
    case RunStop::Kind::kPrinterFailed:
      out << "Stopped at line " << stop.line << hint << ".\n";
      break;
    case RunStop::Kind::kNone:
    case RunStop::Kind::kOutputLost: break;
  }
  if (!desktop && resume_hint && one_file && stop.RestBegins() != 0)
    out << "The file holds only the records before it; a run of the whole export makes it whole.\n";
}

}  // namespace quillmark
