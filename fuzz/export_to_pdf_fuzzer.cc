// A fuzz target of the path an export file's bytes take to PDF: the reader
// frames and decodes them into lines, each record is laid out by its
// document on the job surface, the job's checks run, and the PDF writer
// puts every job into a file of its own and into one file for the run, as
// --single-file does. A record the program would refuse (RunError) ends
// that record only; anything else that goes wrong is a fault, caught by the
// sanitizers or by the checks on what was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "forms/documents.h"
#include "forms/layout.h"
#include "job/job_surface.h"
#include "job/printer.h"
#include "pdf/job_pdf_writer.h"
#include "reader/export_reader.h"
#include "reader/fields.h"
#include "reader/record_type.h"
#include "run_error.h"

namespace quillmark {
namespace {

class BytesSource : public ByteSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, size_ - at_);
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A PDF file the writer finished must at least be framed as one.
void ExpectFramedPdf(std::string_view pdf) {
  if (!pdf.starts_with("%PDF-") || pdf.find("%%EOF") == std::string_view::npos) std::abort();
}

// Writes each job it takes as a file of its own and appends it to the
// run's one file.
class PdfBytesPrinter : public Printer {
 public:
  explicit PdfBytesPrinter(TextMetrics& metrics) : single_(metrics), book_(metrics) {
    book_.Begin("fuzz", [this](const char* data, auto size) {
      book_bytes_.append(data, static_cast<std::size_t>(size));
    });
  }
  void SelectA4() override {}
  void Prepare() override {}
  void PrintJob(const Job& job) override {
    auto bytes = single_.Write(job);
    ExpectFramedPdf(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    book_.Append(job);
  }
  void Finish(bool, std::ostream&, std::ostream&) override {
    book_.Finish();
    ExpectFramedPdf(book_bytes_);
  }

 private:
  JobPdfWriter single_;
  JobPdfWriter book_;
  std::string book_bytes_;
};

void PrintRecord(const std::string& line, Layout& layout) {
  std::string_view type_text = std::string_view(line).substr(0, line.find('\t'));
  std::optional<double> type = ParseRecordType(type_text);
  if (!type) return;
  const Document* document = DocumentForType(*type);
  if (document == nullptr) return;
  document->print(layout, Fields::Split(line));
}

}  // namespace
}  // namespace quillmark

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The metrics need a Qt application for the whole run; it is never ended.
  new QGuiApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  // One set of metrics for every input, as one run keeps them for every
  // record: their caches are part of what is tried.
  static TextMetrics metrics;
  PdfBytesPrinter printer(metrics);
  std::ostringstream warnings;
  JobSurface surface(printer, metrics, warnings);
  Layout layout(surface);
  ExportReader reader(std::make_unique<BytesSource>(data, size));
  for (;;) {
    std::string line;
    try {
      if (!reader.Next(&line)) break;
    } catch (const RunError&) {
      break;  // the lines after one that cannot be read cannot be found
    }
    try {
      PrintRecord(line, layout);
    } catch (const RunError&) {
      surface.AbandonJob();  // a record refused; a check run goes on after it
    }
    surface.TakeJobWarnings();
  }
  std::ostringstream out;
  printer.Finish(true, out, warnings);
  return 0;
}
