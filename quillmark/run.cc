#include "run.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "checks/number_checks.h"
#include "common/stop_signals.h"
#include "forms/documents.h"
#include "forms/layout.h"
#include "job/job_surface.h"
#include "job/job_warnings.h"
#include "message_text.h"
#include "printers/payee_file_name.h"
#include "printers/pdf_folder.h"
#include "reader/export_reader.h"
#include "reader/fields.h"
#include "reader/record_type.h"
#include "record_count.h"
#include "run_error.h"
#include "run_summary.h"
#include "ui/printer_list.h"
#include "warning_text.h"

namespace quillmark {
namespace {

// The desktop's closing message lists this many warning lines at most; all
// of them are on stderr.
constexpr std::size_t kMaxShownWarnings = 50;

// How far the records have been printed.
struct Progress {
  std::int64_t printed = 0;
  // Records of the lines asked for that were laid out or failed their type.
  std::int64_t checked = 0;
  // Records a run of the whole file prints up to here: the number of the
  // next one's PDF file, less one.
  int jobs = 0;
  // The line a failure belongs to when it is not the line read last: the
  // blank line before a further record.
  std::int64_t failed_line = 0;
  // The line the run was cancelled before; 0 when it was not.
  std::int64_t cancelled_before = 0;
  // The records the run prints, counted before it starts; 0 when not known.
  std::int64_t total = 0;
};

// What the user sees of the records as they go: the warnings of each
// printed record as soon as it is printed, so that those of the records
// before a stop are not lost, and the front end's progress.
struct RunOutput {
  const std::string& path;
  FrontEnd& front_end;
  std::ostream& err;
  std::vector<std::string> shown_warnings;  // for the front end's closing message

  // A record's warnings: those about its numbers, then those about its
  // fields on the page.
  void Write(std::int64_t line, const std::vector<std::string>& number_warnings,
             const std::vector<JobWarning>& warnings, RunSummary& summary) {
    std::vector<std::string> lines;
    for (const std::string& what : number_warnings) lines.push_back(WarningLine(path, line, what));
    for (const JobWarning& warning : warnings) lines.push_back(WarningLine(path, line, warning));
    WriteLines(lines, summary);
  }

  void WriteLines(const std::vector<std::string>& lines, RunSummary& summary) {
    if (lines.empty()) return;
    front_end.HideProgress();
    for (const std::string& text : lines) {
      err << text << "\n";
      if (shown_warnings.size() < kMaxShownWarnings) shown_warnings.push_back(text);
    }
    err.flush();
    summary.warnings += static_cast<std::int64_t>(lines.size());
  }
};

// A printer for a check: it takes every job and puts out nothing.
class CheckPrinter : public Printer {
 public:
  void SelectA4() override {}
  void Prepare() override {}
  void PrintJob(const Job&) override {}
  void Finish(bool, std::ostream&, std::ostream&) override {}
};

// The payee's surname and first name as the document prints them, as part
// of a file name. A record too short for them fails where the document
// reads them, not here.
std::string PayeeOf(const Document& document, const Fields& fields) {
  std::string name;
  for (int field : {document.surname_field, document.first_name_field})
    if (static_cast<std::size_t>(field) < fields.size()) name += fields[field] + " ";
  return PayeeFileNamePart(name);
}

// Walks the records from the reader's position to the end of the file and
// lays out those options.lines names (all without it). Throws at the first
// record that cannot be printed, leaving progress.failed_line at a blank
// line that stops the run. Blank lines at the end of the file are left over
// from editing and lose nothing; a blank line with a record after it stops
// the run there. Records outside the lines are read and their type checked,
// for the numbers of the files, but never laid out.
class RecordWalk {
 public:
  RecordWalk(const Options& options, ExportReader& reader, JobSurface& surface, Progress& progress,
             RunSummary& summary, RunOutput& output, checks::NumberChecks& number_checks)
      : options_(options),
        reader_(reader),
        surface_(surface),
        layout_(surface),
        progress_(progress),
        summary_(summary),
        output_(output),
        number_checks_(number_checks) {}

  // The next record, until the end of the file or a cancel. Throws.
  bool Next() {
    std::string line;
    if (held_) {  // the record after a blank line that was reported
      line = std::move(*held_);
      held_.reset();
      Print(line);
      return true;
    }
    for (;;) {
      reading_ = true;
      if (!reader_.Next(&line)) break;
      reading_ = false;
      if (line.empty()) {
        if (first_blank_ == 0) first_blank_ = reader_.line_number();
        continue;
      }
      if (!output_.front_end.ShowProgress(progress_.printed, progress_.total)) {
        progress_.cancelled_before = reader_.line_number();
        return false;
      }
      std::int64_t blank = std::exchange(first_blank_, 0);
      if (blank != 0 && Wanted(blank)) {
        progress_.failed_line = blank;
        held_ = std::move(line);  // for a check that goes on
        throw RunError("empty line");
      }
      Print(line);
      return true;
    }
    reading_ = false;
    reached_end_ = true;
    return false;
  }

  // Whether the last exception came from reading the file: the lines after
  // a line that cannot be read cannot be found.
  bool failed_reading() const { return reading_; }

  // Whether the walk read the file to its end; line_number() is then the
  // number of its last line.
  bool reached_end() const { return reached_end_; }

 private:
  bool Wanted(std::int64_t line) const { return !options_.lines || options_.lines->Contains(line); }

  void Print(const std::string& line) {
    progress_.failed_line = 0;
    // Only a record that is printed is cut into its fields.
    std::string_view type_text = std::string_view(line).substr(0, line.find('\t'));
    const bool wanted = Wanted(reader_.line_number());
    std::optional<double> type = ParseRecordType(type_text);
    if (!type) {
      if (wanted) ++progress_.checked;
      throw RunError("record type \"" + QuoteFromFile(type_text) + "\" is not a number");
    }
    const Document* document = DocumentForType(*type);
    if (document == nullptr) {
      if (wanted) ++summary_.skipped_records;
      return;
    }
    ++progress_.jobs;
    if (!wanted) return;
    ++progress_.checked;
    Fields fields = Fields::Split(line);
    surface_.SetJobTitle(std::string(document->name) + " " + std::to_string(reader_.line_number()));
    surface_.SetJobPlace(progress_.jobs, options_.payee_names ? PayeeOf(*document, fields) : "");
    document->print(layout_, fields);
    ++progress_.printed;
    output_.Write(reader_.line_number(), number_checks_.Check(document->type, fields),
                  surface_.TakeJobWarnings(), summary_);
  }

  const Options& options_;
  ExportReader& reader_;
  JobSurface& surface_;
  Layout layout_;
  Progress& progress_;
  RunSummary& summary_;
  RunOutput& output_;
  checks::NumberChecks& number_checks_;
  std::int64_t first_blank_ = 0;  // of the blank lines since the last record
  std::optional<std::string> held_;
  bool reading_ = false;
  bool reached_end_ = false;
};

// The one warning for --lines that names lines the file does not have, the
// first of them: a run that prints nothing says why.
void WarnOfLinesPastTheEnd(const Options& options, std::int64_t last_line, RunOutput& output,
                           RunSummary& summary) {
  if (!options.lines) return;
  std::optional<std::int64_t> past = options.lines->FirstStartAfter(last_line);
  if (!past) return;
  output.WriteLines({FileWarningLine(options.path, "line " + std::to_string(*past) +
                                                       " is past the end of the file (" +
                                                       std::to_string(last_line) +
                                                       (last_line == 1 ? " line)" : " lines)"))},
                    summary);
}

// The export file's name without its last extension, in the folder the PDF
// files go to.
std::string PdfBase(const Options& options) {
  std::string name = PdfBaseForExportFile(options.path);
  if (!options.output) return name;
  std::string folder = *options.output;
  if (!folder.ends_with('/')) folder += '/';
  return folder + name;
}

PdfNaming NamingFor(const Options& options) {
  if (options.single_file) return PdfNaming::kSingleFile;
  if (options.payee_names) return PdfNaming::kPayeeNames;
  return PdfNaming::kNumbered;
}

// The export file, and the link it was named by when it is one: no PDF
// file may replace either.
std::vector<common::FileId> ExportFileIds(const std::string& path, common::FileId opened) {
  std::vector<common::FileId> ids{opened};
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !(common::FileId::Of(st) == opened))
    ids.push_back(common::FileId::Of(st));
  return ids;
}

// The CUPS queue of exactly that name. Throws RunError listing the queues.
std::string QueueNamed(const std::string& name) {
  PrinterList printers = ListPrinters();
  for (const std::string& queue : printers.cups_names)
    if (queue == name) return queue;
  std::string known;
  for (const std::string& queue : printers.cups_names) known += (known.empty() ? "" : ", ") + queue;
  throw RunError("there is no printer queue named \"" + name + "\"; " +
                 (known.empty() ? "no queues are set up" : "the queues are: " + known));
}

// The printer the options name, or the one the user chooses; nothing when
// the user cancels. Throws RunError.
std::optional<PrinterChoice> ChoosePrinter(const Options& options, FrontEnd& front_end,
                                           const PrinterOffer& offer) {
  if (options.pdf) return PrinterChoice{PrinterChoice::Kind::kPdfFiles, offer.pdf_base};
  if (options.printer)
    return PrinterChoice{PrinterChoice::Kind::kQueue, QueueNamed(*options.printer)};
  return front_end.ChoosePrinter(kDialogTitle, offer);
}

// The reason of the exception being handled, in the program's own words:
// a RunError says what the program was doing; the text of any other
// exception is a library's, meant for its developers, and never shown.
std::string FailureReason() {
  try {
    throw;
  } catch (const RunError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  } catch (const std::system_error& e) {
    return "a system call failed: " + std::string(std::strerror(e.code().value()));
  } catch (...) {
  }
  return "an internal error stopped the run";
}

// Whether the exception being handled is a printer's refusal of a job.
bool IsPrinterRefusal() {
  try {
    throw;
  } catch (const PrinterRefusal&) {
    return true;
  } catch (...) {
  }
  return false;
}

// The word on copies the dialog asked for that the printer chosen does not
// make: PDF files hold each job once. Empty when there is nothing to say.
std::string CopiesNote(const PrinterChoice& choice) {
  if (choice.kind != PrinterChoice::Kind::kPdfFiles || choice.copies <= 1) return "";
  return "quillmark: " + std::to_string(choice.copies) +
         " copies were asked for, but copies apply to printers only: the PDF files hold each "
         "record once";
}

std::string RecordsPrintedBefore(std::int64_t printed) {
  return std::to_string(printed) + (printed == 1 ? " record" : " records") + " printed before it";
}

// Lays out every record (those options.lines names), telling each that
// would fail on err and going on after it. Returns how many would fail.
std::int64_t CheckRecords(const std::string& path, RecordWalk& walk, const ExportReader& reader,
                          JobSurface& surface, Progress& progress, std::ostream& err) {
  std::int64_t failures = 0;
  for (;;) {
    try {
      if (!walk.Next()) return failures;
    } catch (...) {
      surface.AbandonJob();
      std::int64_t line = progress.failed_line != 0 ? progress.failed_line : reader.line_number();
      err << "quillmark: "
          << EscapeControlCharacters(path + ":" + std::to_string(line) + ": " + FailureReason())
          << "\n";
      ++failures;
      if (walk.failed_reading()) return failures;
    }
  }
}

// The records the run will print, read from the export file opened once
// more; 0 (not known) unless it is still the file being printed.
std::int64_t CountTotal(const Options& options, common::FileId printed_file) {
  try {
    OpenedExportFile file = OpenExportFile(options.path);
    if (!(file.id == printed_file)) return 0;
    ExportReader reader(std::move(file.source));
    return CountRecordsToPrint(reader, options.lines);
  } catch (...) {
    return 0;
  }
}

}  // namespace

int Main(const Options& options, FrontEnd& front_end, std::ostream& out, std::ostream& err) {
  return Main(options, front_end, MakePrinter, out, err);
}

int Main(const Options& options, FrontEnd& front_end, const PrinterFactory& make_printer,
         std::ostream& out, std::ostream& err) {
  const std::string& path = options.path;
  auto stop = [&](const std::string& message) {
    front_end.HideProgress();
    std::string one_line = EscapeControlCharacters(message);
    err << "quillmark: " << one_line << "\n" << std::flush;
    front_end.ShowError(one_line);
    return kExitStopped;
  };

  TextMetrics metrics;
  std::string copies_note;
  std::unique_ptr<ExportReader> reader;
  std::unique_ptr<Printer> printer;
  common::FileId file_id{};
  try {
    OpenedExportFile file = OpenExportFile(path);
    file_id = file.id;
    reader = std::make_unique<ExportReader>(std::move(file.source));
    if (options.check) {
      printer = std::make_unique<CheckPrinter>();
    } else {
      PrinterOffer offer{path, PdfBase(options), NamingFor(options)};
      std::optional<PrinterChoice> choice = ChoosePrinter(options, front_end, offer);
      if (!choice) return kExitCancelled;
      copies_note = CopiesNote(*choice);
      if (!copies_note.empty()) err << copies_note << "\n" << std::flush;
      PdfOutput pdf{{}, file.permissions, options.output.has_value(), ExportFileIds(path, file.id)};
      // A printer that waits for room in its queue shows it with the progress.
      auto wait = [&front_end](const std::string& why) { return front_end.ShowWaiting(why); };
      printer = make_printer({*choice, offer.pdf_naming, std::move(pdf), wait}, metrics);
    }
  } catch (...) {
    return stop(FailureReason());
  }

  JobSurface surface(*printer, metrics, err);
  try {
    surface.SetUnitMillimetres();
    surface.SetPaperA4();
    printer->Prepare();
  } catch (...) {
    return stop(FailureReason());
  }

  Progress progress;
  if (!options.check) progress.total = CountTotal(options, file_id);
  RunSummary summary;
  RunOutput output{path, front_end, err, {}};
  // Not a warning of the records, but the desktop's closing message says it too.
  if (!copies_note.empty()) output.shown_warnings.push_back(copies_note);
  checks::NumberChecks number_checks;
  RecordWalk walk(options, *reader, surface, progress, summary, output, number_checks);
  std::string failure;
  std::int64_t failed_at = 0;
  bool earlier_lost = false;
  std::int64_t check_failures = 0;
  // While records are printed, an interrupt stops the run between two jobs
  // (the front end's progress tells), with the files so far and the lines
  // that say how far it got; in a dialog it ends the program as ever. The
  // run waits on no answer meanwhile, so an interrupted write goes on: a
  // warning waiting on a full pipe is not lost.
  std::optional<common::StopSignals> stop_signals(std::in_place,
                                                  common::StopSignals::Interrupted::kRestartsCall);
  if (options.check) {
    check_failures = CheckRecords(path, walk, *reader, surface, progress, err);
  } else {
    try {
      while (walk.Next()) {
      }
    } catch (const RunCancelled&) {
      // Cancelled while the printer waited: the record's job was not sent.
      surface.AbandonJob();
      progress.cancelled_before = reader->line_number();
    } catch (...) {
      surface.AbandonJob();
      std::int64_t line = progress.failed_line != 0 ? progress.failed_line : reader->line_number();
      earlier_lost = printer->LostEarlierJobs();
      failed_at = line;
      std::int64_t printed = earlier_lost ? 0 : progress.printed;
      failure = path + ":" + std::to_string(line) + ": " + FailureReason() + "; " +
                RecordsPrintedBefore(printed);
      // A refused job's record is sound: say where to go on from.
      if (IsPrinterRefusal() && !options.lines)
        failure += "; --lines " + std::to_string(line) + "- prints the rest";
    }
  }
  stop_signals.reset();
  if (walk.reached_end()) WarnOfLinesPastTheEnd(options, reader->line_number(), output, summary);
  front_end.HideProgress();
  // The printer's closing line and the counts after it say what was done,
  // also when the run stopped; a printer that cannot vouch for its output
  // (files not on the disk) stops the run instead.
  std::ostringstream report;
  try {
    bool whole_file = failure.empty() && !options.lines && progress.cancelled_before == 0;
    printer->Finish(whole_file, report, err);
    if (options.check) {
      report << "Checked " << progress.checked
             << (progress.checked == 1 ? " record: " : " records: ");
      if (check_failures == 0)
        report << "all would print\n";
      else
        report << check_failures << " would fail\n";
    }
    summary.cancelled_before_line = progress.cancelled_before;
    // A run whose output went with the error has no rest: all of it is to
    // print again.
    summary.stopped_at_line = earlier_lost ? 0 : failed_at;
    summary.resume_hint = !options.lines && !earlier_lost;
    summary.WriteTo(report);
    if (options.check) number_checks.WriteTotals(report);
  } catch (...) {
    if (failure.empty()) failure = FailureReason();
  }
  if (!failure.empty()) {
    // The error first: on a terminal the last line is how to go on.
    front_end.HideProgress();
    std::string one_line = EscapeControlCharacters(failure);
    err << "quillmark: " << one_line << "\n" << std::flush;
    out << report.str() << std::flush;
    front_end.ShowError(one_line);
    return kExitStopped;
  }
  out << report.str() << std::flush;
  if (check_failures != 0) {
    front_end.ShowError(report.str());
    return kExitStopped;
  }
  front_end.ShowDone(report.str(), output.shown_warnings);
  return progress.cancelled_before != 0 ? kExitCancelledPartWay : kExitDone;
}

}  // namespace quillmark
