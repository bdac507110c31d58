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

void RunSummary::WriteTo(std::ostream& out) const {
  WriteCount(out, "Skipped", skipped_records, "record", "records", " of other types.");
  WriteCount(out, "Gave", warnings, "warning", "warnings", " (see stderr).");
  if (cancelled_before_line != 0) {
    std::string line = std::to_string(cancelled_before_line);
    out << "Cancelled before line " << line;
    if (resume_hint) out << "; --lines " << line << "- prints the rest";
    out << ".\n";
  }
  if (stopped_at_line != 0) {
    out << "Stopped at line " << stopped_at_line;
    if (resume_hint) out << "; --lines " << stopped_at_line + 1 << "- prints the rest";
    out << ".\n";
  }
}

}  // namespace quillmark
