/*
 * Writes each job to a PDF file of its own through PdfFolder, named by the stem, a job number of
 * at least four digits and, when asked, the payee's part. PrintJob records the first and last
 * paths, whether the numbers ran one after another, and each name written; Finish flushes once and
 * reports from that record. JobNumberOfFile reads the number back from names of that pattern, and
 * Prepare and the stale-file warning use it to find the run's files.
 */
#include "printers/pdf_files_printer.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "message_text.h"
#include "printers/payee_file_name.h"
#include "printers/pdf_page_origin.h"

namespace quillmark {
namespace {

// Nine digits never overflow an int in the loop in JobNumberOfFile.
constexpr std::size_t kMaxNumberDigits = 9;  // any job number an int holds

std::string NumberText(int k) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", k);
  return digits;
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int> JobNumberOfFile(const std::string& file, const std::string& stem) {
  std::string prefix = stem + "-";
  // The name must hold the prefix, at least one character and ".pdf".
  if (file.size() <= prefix.size() + 4 || !file.starts_with(prefix) || !file.ends_with(".pdf"))
    return std::nullopt;
  std::string rest = file.substr(prefix.size(), file.size() - prefix.size() - 4);
  std::size_t dash = rest.find('-');
  std::string digits = rest.substr(0, dash);
  // A payee part is never empty: "<stem>-0003-.pdf" is no file of a run.
  if (dash != std::string::npos && dash + 1 == rest.size()) return std::nullopt;
  if (digits.size() < 4 || digits.size() > kMaxNumberDigits || !AllDigits(digits))
    return std::nullopt;
  int k = 0;
  for (char c : digits) k = k * 10 + (c - '0');
  // Only the form NumberText writes counts: "00010" reads as 10, whose text is "0010", so it is
  // refused.
  if (NumberText(k) != digits) return std::nullopt;
  return k;
}

PdfFilesPrinter::PdfFilesPrinter(PdfOutput output, TextMetrics& metrics, bool payee_names)
    : folder_(std::move(output)), writer_(metrics), payee_names_(payee_names) {}

std::string PdfFilesPrinter::FileName(int k, const std::string& payee) {
  std::string name = folder_.stem() + "-" + NumberText(k);
  if (payee_names_ && !payee.empty()) {
    // With a 237-byte stem and a 255 limit, taken is 247, leaving the payee eight bytes.
    const std::size_t taken = name.size() + 1 + 4;  // "-" and ".pdf"
    const std::size_t limit = folder_.name_max();
    // A name already at the limit gets no payee part, since limit - taken would wrap around as an
    // unsigned size.
    std::string part = taken < limit ? CutPayeeFileNamePart(payee, limit - taken) : "";
    if (!part.empty()) name += "-" + part;
  }
  return folder_.folder() + name + ".pdf";
}

void PdfFilesPrinter::Prepare() {
  folder_.Open();
  // A trial file now rather than a failure after the first record.
  folder_.Create(folder_.stem() + "-" + NumberText(1) + ".pdf");
  // Any existing file of the run's pattern might be replaced, so each is checked against the
  // export.
  for (const std::string& name : folder_.Names())
    if (JobNumberOfFile(name, folder_.stem())) folder_.RefuseToReplaceExport(name);
}

void PdfFilesPrinter::PrintJob(const Job& job) {
  // A job without a number of its own follows the last one written, starting from 1.
  int number = job.number > 0 ? job.number : last_number_ + 1;
  std::string path = FileName(number, job.payee);
  std::string name = path.substr(folder_.folder().size());
  WriteFile(name, writer_.Write(job, kPdfOriginMm, kPdfOriginMm));
  written_names_.insert(std::move(name));
  if (written_ == 0) first_name_ = path;
  // The first job never breaks the sequence; numbers 1, 2, 4 clear it and the report adds the
  // count.
  in_sequence_ = in_sequence_ && (written_ == 0 || number == last_number_ + 1);
  last_name_ = path;
  last_number_ = number;
  ++written_;
}

void PdfFilesPrinter::WriteFile(const std::string& name, const std::string& bytes) {
  std::unique_ptr<common::PendingFile> file = folder_.Create(name);
  folder_.Write(*file, name, bytes.data(), bytes.size());
  folder_.Commit(*file, name);
}

void PdfFilesPrinter::Finish(bool whole_file, std::ostream& out, std::ostream& err) {
  folder_.FlushToDisk();
  // The names hold the export's, which may hold anything: one line each.
  const std::string first = EscapeControlCharacters(first_name_);
  const std::string last = EscapeControlCharacters(last_name_);
  // One path means one file, or every job named the same.
  if (written_ == 0)
    out << "Wrote no PDF files\n";
  else if (first_name_ == last_name_)
    out << "Wrote " << first << "\n";
  else if (in_sequence_)
    out << "Wrote " << first << " to " << last << "\n";
  else
    out << "Wrote " << first << " to " << last << " (" << written_ << " files)\n";
  if (whole_file) WarnOfStaleFiles(err);
}

// Files numbered past this run's last are from an earlier, longer run, and
// files of this run's numbers under other names from an earlier run named
// otherwise: either would be taken for part of this one.
void PdfFilesPrinter::WarnOfStaleFiles(std::ostream& err) {
  std::vector<std::pair<int, std::string>> stale;
  for (const std::string& name : folder_.Names()) {
    std::optional<int> k = JobNumberOfFile(name, folder_.stem());
    // Stale when numbered past the last file written, or when no file this run wrote bears that
    // name.
    if (k && (*k > last_number_ || !written_names_.contains(name)))
      stale.emplace_back(*k, folder_.folder() + name);
  }
  if (stale.empty()) return;
  std::sort(stale.begin(), stale.end());
  err << "quillmark: warning: ";
  if (stale.size() == 1)
    err << EscapeControlCharacters(stale.front().second) << " is";
  else
    err << stale.size() << " files, " << EscapeControlCharacters(stale.front().second) << " to "
        << EscapeControlCharacters(stale.back().second) << ", are";
  err << " left from an earlier run\n";
}

}  // namespace quillmark
