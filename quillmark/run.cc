#include "run.h"

#include <exception>
#include <memory>

#include "forms/documents.h"
#include "forms/layout.h"
#include "job/job_surface.h"
#include "reader/export_reader.h"
#include "reader/fields.h"
#include "reader/record_type.h"
#include "run_error.h"

namespace quillmark {
namespace {

// Prints the records from the reader's position to the end of the file and
// counts them in printed. Throws at the first record that cannot be printed.
void PrintRecords(ExportReader& reader, Layout& layout, int& printed) {
  std::string line;
  while (reader.Next(&line)) {
    Fields fields = Fields::Split(line);
    if (fields.size() == 0) throw RunError("empty line");
    std::optional<double> type = ParseRecordType(fields[0]);
    if (!type) throw RunError("record type \"" + fields[0] + "\" is not a number");
    const Document* document = DocumentForType(*type);
    if (document == nullptr) continue;
    layout.surface().SetJobTitle(std::string(document->name) + " " +
                                 std::to_string(reader.line_number()));
    document->print(layout, fields);
    ++printed;
  }
}

}  // namespace

int Main(const std::string& path, FrontEnd& front_end, std::ostream& out, std::ostream& err) {
  auto stop = [&](const std::string& message) {
    err << "quillmark: " << message << "\n" << std::flush;
    front_end.ShowError(message);
    return kExitStopped;
  };

  TextMetrics metrics;
  std::unique_ptr<ExportReader> reader;
  std::unique_ptr<Printer> printer;
  try {
    reader = std::make_unique<ExportReader>(OpenExportFile(path));
    printer = front_end.ChoosePrinter(kDialogTitle, path, metrics);
  } catch (const std::exception& e) {
    return stop(e.what());
  }
  if (!printer) return kExitCancelled;

  JobSurface surface(*printer, metrics, err);
  Layout layout(surface);
  try {
    surface.SetUnitMillimetres();
    surface.SetPaperA4();
    printer->Prepare();
  } catch (const std::exception& e) {
    return stop(e.what());
  }

  int printed = 0;
  try {
    PrintRecords(*reader, layout, printed);
  } catch (const std::exception& e) {
    surface.AbandonJob();
    printer->Finish(false, out, err);
    out.flush();
    return stop(path + ":" + std::to_string(reader->line_number()) + ": " + e.what() + "; " +
                std::to_string(printed) + " records printed before it");
  }
  printer->Finish(true, out, err);
  out.flush();
  return kExitDone;
}

}  // namespace quillmark
