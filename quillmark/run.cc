#include "run.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "forms/documents.h"
#include "forms/layout.h"
#include "job/job_surface.h"
#include "job/job_warnings.h"
#include "message_text.h"
#include "reader/export_reader.h"
#include "reader/fields.h"
#include "reader/record_type.h"
#include "run_error.h"
#include "run_summary.h"
#include "warning_text.h"

namespace quillmark {
namespace {

// How far the records have been printed.
struct Progress {
  std::int64_t printed = 0;
  // The line a failure belongs to when it is not the line read last: the
  // blank line before a further record.
  std::int64_t failed_line = 0;
};

// Writes the warnings of the record on `line` as soon as it is printed, so
// that those of the records before a stop are not lost.
struct WarningOutput {
  const std::string& path;
  std::ostream& err;

  void Write(std::int64_t line, const std::vector<JobWarning>& warnings, RunSummary& summary) {
    for (const JobWarning& warning : warnings) err << WarningLine(path, line, warning) << "\n";
    err.flush();
    summary.warnings += static_cast<std::int64_t>(warnings.size());
  }
};

// Prints the records from the reader's position to the end of the file.
// Throws at the first record that cannot be printed. Blank lines at the end
// of the file are left over from editing and lose nothing; a blank line with
// a record after it stops the run there.
void PrintRecords(ExportReader& reader, JobSurface& surface, Progress& progress,
                  RunSummary& summary, WarningOutput warnings) {
  Layout layout(surface);
  std::string line;
  std::int64_t first_blank = 0;  // of the blank lines since the last record
  while (reader.Next(&line)) {
    if (line.empty()) {
      if (first_blank == 0) first_blank = reader.line_number();
      continue;
    }
    if (first_blank != 0) {
      progress.failed_line = first_blank;
      throw RunError("empty line");
    }
    // Only a record that is printed is cut into its fields.
    std::string_view type_text = std::string_view(line).substr(0, line.find('\t'));
    std::optional<double> type = ParseRecordType(type_text);
    if (!type) throw RunError("record type \"" + QuoteFromFile(type_text) + "\" is not a number");
    const Document* document = DocumentForType(*type);
    if (document == nullptr) {
      ++summary.skipped_records;
      continue;
    }
    Fields fields = Fields::Split(line);
    surface.SetJobTitle(std::string(document->name) + " " + std::to_string(reader.line_number()));
    document->print(layout, fields);
    ++progress.printed;
    warnings.Write(reader.line_number(), surface.TakeJobWarnings(), summary);
  }
}

}  // namespace

int Main(const std::string& path, FrontEnd& front_end, std::ostream& out, std::ostream& err) {
  auto stop = [&](const std::string& message) {
    std::string one_line = EscapeControlCharacters(message);
    err << "quillmark: " << one_line << "\n" << std::flush;
    front_end.ShowError(one_line);
    return kExitStopped;
  };

  TextMetrics metrics;
  std::unique_ptr<ExportReader> reader;
  std::unique_ptr<Printer> printer;
  try {
    OpenedExportFile file = OpenExportFile(path);
    reader = std::make_unique<ExportReader>(std::move(file.source));
    printer = front_end.ChoosePrinter(kDialogTitle, {path, file.permissions}, metrics);
  } catch (const std::exception& e) {
    return stop(e.what());
  }
  if (!printer) return kExitCancelled;

  JobSurface surface(*printer, metrics, err);
  try {
    surface.SetUnitMillimetres();
    surface.SetPaperA4();
    printer->Prepare();
  } catch (const std::exception& e) {
    return stop(e.what());
  }

  Progress progress;
  RunSummary summary;
  std::string failure;
  try {
    PrintRecords(*reader, surface, progress, summary, {path, err});
  } catch (const std::exception& e) {
    surface.AbandonJob();
    std::int64_t line = progress.failed_line != 0 ? progress.failed_line : reader->line_number();
    failure = path + ":" + std::to_string(line) + ": " + e.what() + "; " +
              std::to_string(progress.printed) + " records printed before it";
  }
  // The printer's closing line and the counts after it say what was done,
  // also when the run stopped; a printer that cannot vouch for its output
  // (files not on the disk) stops the run instead.
  try {
    printer->Finish(failure.empty(), out, err);
    summary.WriteTo(out);
  } catch (const std::exception& e) {
    if (failure.empty()) failure = e.what();
  }
  out.flush();
  return failure.empty() ? kExitDone : stop(failure);
}

}  // namespace quillmark
