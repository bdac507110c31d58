#include "printers/cups_printer.h"

#include <unistd.h>

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cups/cups.h>

#include "cups/cups_queue.h"
#include "run_error.h"

namespace quillmark {
namespace {

QPrinterInfo InfoFor(const std::string& name) {
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  if (info.isNull()) throw RunError("printer " + name + " is not available");
  return info;
}

// CUPS wants the destination without its instance ("office/duplex" is
// queue "office").
std::string QueueOf(const std::string& name) { return name.substr(0, name.find('/')); }

std::string WithoutFullStop(std::string reason) {
  if (reason.ends_with('.')) reason.pop_back();  // the line goes on after it
  return reason;
}

// The job attributes every document needs: drawn for A4 portrait at its
// true size, and one-sided, since a document's pages are separate copies
// (the ETP's payee record and tax return copy) that must not share a sheet.
struct JobOptions {
  explicit JobOptions(const CupsJobSettings& settings) {
    count = cupsAddOption("media", "A4", 0, &options);
    count = cupsAddOption("orientation-requested", "3", count, &options);  // portrait
    count = cupsAddOption("sides", "one-sided", count, &options);
    count = cupsAddOption("print-scaling", "none", count, &options);
    count = cupsAddOption("copies", std::to_string(settings.copies).c_str(), count, &options);
  }
  ~JobOptions() { cupsFreeOptions(count, options); }
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;

  int count = 0;
  cups_option_t* options = nullptr;
};

constexpr int kWaitSlices = 10;
constexpr useconds_t kWaitSliceMicroseconds = 100000;

}  // namespace

CupsPrinter::CupsPrinter(std::string name, TextMetrics& metrics, CupsJobSettings settings,
                         QueueWait wait)
    : name_(std::move(name)), settings_(settings), wait_(std::move(wait)), writer_(metrics) {
  if (settings_.copies < 1) settings_.copies = 1;
}

void CupsPrinter::SelectA4() {
  QPrinterInfo info = InfoFor(name_);
  // A queue without a driver lists no sizes and takes whatever it is sent.
  QList<QPageSize> sizes = info.supportedPageSizes();
  if (sizes.isEmpty()) return;
  for (const QPageSize& size : sizes)
    if (size.id() == QPageSize::A4) return;
  throw RunError("printer " + name_ + " does not take A4 paper");
}

QRectF CupsPrinter::PrintableRect() {
  if (printable_) return *printable_;
  // The driver's own figures are exact; Qt's page rectangle keeps a margin
  // of at least 10 pt of its own, so it is only the fallback for a queue
  // that reports none.
  if (std::optional<PaperMargins> margins = ReadA4Margins(name_)) {
    printable_from_cups_ = true;
    printable_ =
        QRectF(margins->left, margins->top, margins->width - margins->left - margins->right,
               margins->length - margins->top - margins->bottom);
    return *printable_;
  }
  QPrinter printer(InfoFor(name_), QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(false);
  printable_ = printer.pageRect(QPrinter::Millimeter);
  return *printable_;
}

PageArea CupsPrinter::PrintableArea() {
  QRectF rect = PrintableRect();
  return {static_cast<float>(rect.width()), static_cast<float>(rect.height())};
}

void CupsPrinter::PrintJob(const Job& job) {
  // The job is written whole into a file of ours and goes to the spooler
  // only then, with its refusal stopping the run: nothing of a job that
  // fails half-way is printed. (Qt sends a job to CUPS when its painter
  // ends, also a failed one, and never says whether CUPS took it.)
  QTemporaryFile file(QDir::tempPath() + "/quillmark-job-XXXXXX");
  if (!file.open())
    throw RunError("cannot write the job for printer " + name_ + ": " +
                   file.errorString().toStdString());
  std::string title = "quillmark - " + job.title;
  QPointF origin = PrintableRect().topLeft();
  std::string bytes = writer_.Write(job, origin.x(), origin.y());
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.flush())
    throw RunError("cannot write the job for printer " + name_ + ": " +
                   file.errorString().toStdString());
  Submit(file.fileName(), title);
  ++sent_;
}

void CupsPrinter::Submit(const QString& path, const std::string& title) {
  JobOptions job(settings_);
  for (;;) {
    int id = cupsPrintFile(QueueOf(name_).c_str(), QFile::encodeName(path).constData(),
                           title.c_str(), job.count, job.options);
    if (id != 0) {
      jobs_in_queue_.insert(id);
      return;
    }
    int status = cupsLastError();
    std::string reason = WithoutFullStop(cupsLastErrorString());
    // Without a spooler to talk to CUPS says only what the connection's
    // system call did ("No such file or directory").
    if (status == IPP_STATUS_ERROR_INTERNAL && !ReadQueueState(name_))
      reason = "the print spooler does not answer (" + reason + ")";
    if (!QueueFull(status, reason))
      throw PrinterRefusal("printer " + name_ + " did not take the job: " + reason);
    // Only the jobs still there count: those printed since are done.
    if (std::optional<std::set<int>> active = ActiveJobsAmong(name_, jobs_in_queue_))
      jobs_in_queue_ = std::move(*active);
    std::string why = "waiting for " + name_ + " to take more jobs (" +
                      std::to_string(jobs_in_queue_.size()) + " of this run's in its queue";
    if (std::optional<QueueState> state = ReadQueueState(name_)) {
      std::string note = QueueStateNote(*state);
      if (!note.empty()) why += "; " + note;
    }
    if (!WaitForRoom(why + ")")) throw RunCancelled();
  }
}

bool CupsPrinter::QueueFull(int status, const std::string& reason) {
  if (status == IPP_STATUS_ERROR_TOO_MANY_JOBS || status == IPP_STATUS_ERROR_BUSY) return true;
  if (status != IPP_STATUS_ERROR_NOT_POSSIBLE) return false;
  // The spooler's limit on active jobs comes as "not possible", with a text
  // in the user's language: in English it says so; otherwise the run's own
  // jobs still in the queue tell that room will come.
  if (reason.starts_with("Too many active jobs")) return true;
  std::optional<std::set<int>> active = ActiveJobsAmong(name_, jobs_in_queue_);
  if (!active) return false;
  jobs_in_queue_ = std::move(*active);
  return !jobs_in_queue_.empty();
}

bool CupsPrinter::WaitForRoom(const std::string& why) {
  for (int i = 0; i < kWaitSlices; ++i) {
    if (wait_ && !wait_(why)) return false;
    usleep(kWaitSliceMicroseconds);
  }
  return true;
}

void CupsPrinter::Finish(bool, std::ostream& out, std::ostream& err) {
  out << "Sent ";
  if (sent_ == 0)
    out << "no jobs";
  else
    out << sent_ << (sent_ == 1 ? " job" : " jobs");
  out << " to " << name_;
  if (sent_ > 0 && settings_.copies > 1) out << ", " << settings_.copies << " copies each";
  out << "\n";
  if (sent_ == 0) return;
  // Not an error: the jobs are safe in the queue and print once it starts.
  std::optional<QueueState> state = ReadQueueState(name_);
  if (state && state->stopped)
    err << "quillmark: printer " << name_ << " is " << QueueStateNote({true, true, state->message})
        << "; the jobs wait in its queue until it is started\n";
}

}  // namespace quillmark
