#include "run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
#include "forms/field_places.h"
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

// The desktop's closing message lists this many warnings at most (a list
// it scrolls); all of them are on stderr.
constexpr std::size_t kMaxShownWarnings = 10000;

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
  // The payee of the record in hand, once its fields are read.
  std::string payee;
  // Whether the printer failed with the record in hand's job: the record
  // itself is sound.
  bool printer_failed = false;
};

// What the user sees of the records as they go: the warnings of each
// printed record as soon as it is printed, so that those of the records
// before a stop are not lost, and the front end's progress.
struct RunOutput {
  const std::string& path;
  FrontEnd& front_end;
  std::ostream& err;
  // The warnings in plain words, for the front end's closing message.
  std::vector<std::string> shown_warnings;
  std::int64_t unshown_warnings = 0;

  // A record's warnings: those about its numbers (each led by the payee's
  // name), then those about its fields on the page.
  void Write(std::int64_t line, int record_type, const std::string& payee,
             const std::vector<std::string>& number_warnings,
             const std::vector<JobWarning>& warnings, RunSummary& summary) {
    std::vector<std::string> lines, plain;
    const std::string named = payee + ": ";
    for (const std::string& what : number_warnings) {
      lines.push_back(WarningLine(path, line, what));
      plain.push_back(
          PlainWarning(payee, line, what.starts_with(named) ? what.substr(named.size()) : what));
    }
    for (const JobWarning& warning : warnings) {
      lines.push_back(WarningLine(path, line, warning));
      plain.push_back(PlainWarning(payee, line, FieldPlace(record_type, warning.field), warning));
    }
    WriteLines(lines, plain, summary);
  }

  // Lines for stderr, and the same warnings for the desktop.
  void WriteLines(const std::vector<std::string>& lines, const std::vector<std::string>& plain,
                  RunSummary& summary) {
    if (lines.empty()) return;
    front_end.HideProgress();
    for (const std::string& text : lines) err << text << "\n";
    err.flush();
    for (const std::string& text : plain) {
      if (shown_warnings.size() < kMaxShownWarnings)
        shown_warnings.push_back(text);
      else
        ++unshown_warnings;
    }
    summary.warnings += static_cast<std::int64_t>(lines.size());
  }

  // What the printer warned of about its output (files an earlier run
  // left), lines for stderr as they are; the desktop lists them too. They
  // are about the folder, not a record, and stay out of the count.
  void WritePrinterWarnings(std::ostringstream& written) {
    const std::string lines = std::exchange(written, std::ostringstream()).str();
    if (lines.empty()) return;
    err << lines << std::flush;
    constexpr std::string_view kLead = "quillmark: warning: ";
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
      shown_warnings.push_back(line.starts_with(kLead) ? line.substr(kLead.size()) : line);
  }

  // The list the desktop shows, with a word for those left out.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown = shown_warnings;
    if (unshown_warnings != 0)
      shown.push_back("... and " + std::to_string(unshown_warnings) + " more (on stderr)");
    return shown;
  }
};

// The run's printer, noting whether it failed with the job it was handed:
// that job's record is sound, and the rest of the run begins with it.
class WatchedPrinter : public Printer {
 public:
  WatchedPrinter(Printer& printer, Progress& progress) : printer_(printer), progress_(progress) {}
  PageArea PrintableArea() override { return printer_.PrintableArea(); }
  void SelectA4() override { printer_.SelectA4(); }
  void Prepare() override { printer_.Prepare(); }
  void PrintJob(const Job& job) override {
    progress_.printer_failed = true;
    printer_.PrintJob(job);
    progress_.printer_failed = false;
  }
  void Finish(bool whole_file, std::ostream& out, std::ostream& err) override {
    printer_.Finish(whole_file, out, err);
  }
  bool LostEarlierJobs() const override { return printer_.LostEarlierJobs(); }

 private:
  Printer& printer_;
  Progress& progress_;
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

// How a record's job is found in the one file of --single-file: its file
// number, payee and document, "0003 NGUYEN Thanh - PAYG payment summary".
std::string Bookmark(int number, const std::string& payee, const Document& document) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return std::string(digits) + " " + payee + " - " + document.name;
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
    progress_.payee.clear();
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
    progress_.payee =
        checks::PayeeName(fields, document->surname_field, document->first_name_field);
    surface_.SetJobTitle(std::string(document->name) + " " + std::to_string(reader_.line_number()));
    surface_.SetJobPlace(progress_.jobs, options_.payee_names ? PayeeOf(*document, fields) : "",
                         Bookmark(progress_.jobs, progress_.payee, *document));
    document->print(layout_, fields);
    ++progress_.printed;
    output_.Write(reader_.line_number(), document->type, progress_.payee,
                  number_checks_.Check(document->type, fields), surface_.TakeJobWarnings(),
                  summary_);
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
  const std::string what = "line " + std::to_string(*past) + " is past the end of the file (" +
                           std::to_string(last_line) + (last_line == 1 ? " line)" : " lines)");
  output.WriteLines({FileWarningLine(options.path, what)}, {EscapeControlCharacters(what)},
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

// One run of the options: what it ended with, and what a "Print the rest"
// needs to go on with it.
struct RunResult {
  int status = kExitDone;
  bool print_rest = false;  // the user asked for it
  std::optional<PrinterChoice> choice;
  RunStop stop;
};

// chosen is the printer of the run being printed again, when it is;
// resumed says that options.lines is the rest of a whole run, whose own
// rest is told as a whole run's is.
RunResult PrintRun(const Options& options, const std::optional<PrinterChoice>& chosen, bool resumed,
                   FrontEnd& front_end, const PrinterFactory& make_printer, std::ostream& out,
                   std::ostream& err) {
  const std::string& path = options.path;
  // Where the rest of this run begins is worth telling: it prints the
  // whole file, or what is left of it.
  const bool tells_rest = !options.lines || resumed;
  RunResult result;
  auto stop = [&](const std::string& message) {
    front_end.HideProgress();
    std::string one_line = EscapeControlCharacters(message);
    err << "quillmark: " << one_line << "\n" << std::flush;
    RunEnd end;
    end.reason = one_line;
    end.export_path = path;
    front_end.ShowError(one_line, end);
    result.status = kExitStopped;
    return result;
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
      result.choice = chosen ? chosen : ChoosePrinter(options, front_end, offer);
      if (!result.choice) {
        result.status = kExitCancelled;
        return result;
      }
      copies_note = CopiesNote(*result.choice);
      if (!copies_note.empty()) err << copies_note << "\n" << std::flush;
      PdfOutput pdf{{}, file.permissions, options.output.has_value(), ExportFileIds(path, file.id)};
      pdf.export_name = path.substr(path.rfind('/') + 1);
      // A printer that waits for room in its queue shows it with the progress.
      auto wait = [&front_end](const std::string& why) { return front_end.ShowWaiting(why); };
      printer = make_printer({*result.choice, offer.pdf_naming, std::move(pdf), wait}, metrics);
    }
  } catch (...) {
    return stop(FailureReason());
  }

  Progress progress;
  WatchedPrinter watched(*printer, progress);
  JobSurface surface(watched, metrics, err);
  try {
    surface.SetUnitMillimetres();
    surface.SetPaperA4();
    printer->Prepare();
  } catch (...) {
    return stop(FailureReason());
  }

  if (!options.check) progress.total = CountTotal(options, file_id);
  RunSummary summary;
  RunOutput output{path, front_end, err, {}};
  // Not a warning of the records, but the desktop's closing message says it too.
  if (!copies_note.empty()) output.shown_warnings.push_back(copies_note);
  checks::NumberChecks number_checks;
  RecordWalk walk(options, *reader, surface, progress, summary, output, number_checks);
  std::string failure;
  RunEnd end;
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
      using Kind = RunStop::Kind;
      summary.stop = {printer->LostEarlierJobs() ? Kind::kOutputLost
                      : progress.printer_failed  ? Kind::kPrinterFailed
                                                 : Kind::kBadRecord,
                      line};
      if (summary.stop.kind == Kind::kOutputLost) progress.printed = 0;
      end.reason = EscapeControlCharacters(FailureReason());
      end.line = line;
      end.payee = progress.failed_line != 0 ? "" : progress.payee;
      failure = path + ":" + std::to_string(line) + ": " + FailureReason() + "; " +
                RecordsPrintedBefore(progress.printed);
    }
  }
  summary.resume_hint = tells_rest;
  summary.one_file = options.single_file && !options.check && progress.printed > 0;
  // A record the printer did not take is sound: say where to go on from.
  if (summary.stop.kind == RunStop::Kind::kPrinterFailed) failure += summary.RestHint();
  stop_signals.reset();
  if (walk.reached_end()) WarnOfLinesPastTheEnd(options, reader->line_number(), output, summary);
  front_end.HideProgress();
  if (progress.cancelled_before != 0) {
    summary.stop = {RunStop::Kind::kCancelled, progress.cancelled_before};
    end.line = progress.cancelled_before;
  }
  // The printer's closing line and the counts after it say what was done,
  // also when the run stopped; a printer that cannot vouch for its output
  // (files not on the disk) stops the run instead.
  std::ostringstream report, shown, printer_warnings;
  try {
    bool whole_file = failure.empty() && !options.lines && progress.cancelled_before == 0;
    std::ostringstream closing;
    printer->Finish(whole_file, closing, printer_warnings);
    output.WritePrinterWarnings(printer_warnings);
    if (options.check) {
      closing << "Checked " << progress.checked
              << (progress.checked == 1 ? " record: " : " records: ");
      if (check_failures == 0)
        closing << "all would print\n";
      else
        closing << check_failures << " would fail\n";
    }
    report << closing.str();
    summary.WriteTo(report);
    shown << closing.str();
    summary.WriteTo(shown, RunSummary::Reader::kDesktop);
    if (options.check) number_checks.WriteTotals(report);
  } catch (...) {
    output.WritePrinterWarnings(printer_warnings);
    if (failure.empty()) {
      failure = FailureReason();
      end = RunEnd{};
      end.reason = EscapeControlCharacters(failure);
      summary.stop = {};
    }
  }
  result.stop = summary.stop;
  end.report = shown.str();
  end.export_path = path;
  end.warnings = output.Shown();
  end.printed = progress.printed;
  if (progress.total > 0)
    end.not_printed = std::max<std::int64_t>(0, progress.total - progress.printed);
  // The rest is the same run from where it begins; after a failure that
  // kept nothing, the same run again. One file of the whole run is not
  // offered a rest: it would replace the file that holds the records so far.
  end.rest_offered = !options.check && result.choice &&
                     ((summary.stop.RestBegins() != 0 && tells_rest && !options.single_file) ||
                      summary.stop.kind == RunStop::Kind::kOutputLost);
  if (!failure.empty()) {
    // The error first: on a terminal the last line is how to go on.
    front_end.HideProgress();
    std::string one_line = EscapeControlCharacters(failure);
    err << "quillmark: " << one_line << "\n" << std::flush;
    out << report.str() << std::flush;
    result.print_rest = front_end.ShowError(one_line, end) && end.rest_offered;
    result.status = kExitStopped;
    return result;
  }
  out << report.str() << std::flush;
  if (check_failures != 0) {
    // A check that found records that would fail: the report and the
    // warnings, with no record to name.
    front_end.ShowError(report.str(), end);
    result.status = kExitStopped;
    return result;
  }
  result.print_rest = front_end.ShowDone(end) && end.rest_offered;
  result.status = progress.cancelled_before != 0 ? kExitCancelledPartWay : kExitDone;
  return result;
}

}  // namespace

int Main(const Options& options, FrontEnd& front_end, std::ostream& out, std::ostream& err) {
  return Main(options, front_end, MakePrinter, out, err);
}

int Main(const Options& options, FrontEnd& front_end, const PrinterFactory& make_printer,
         std::ostream& out, std::ostream& err) {
  Options run = options;
  std::optional<PrinterChoice> chosen;
  bool resumed = false;
  for (;;) {
    RunResult result = PrintRun(run, chosen, resumed, front_end, make_printer, out, err);
    if (!result.print_rest) return result.status;
    // The same run from where the rest begins, on the printer chosen; a
    // run that kept nothing is the same run again.
    if (std::int64_t rest = result.stop.RestBegins(); rest != 0) {
      run.lines = LineList::Parse(std::to_string(rest) + "-");
      resumed = true;
    }
    chosen = result.choice;
  }
}

}  // namespace quillmark
