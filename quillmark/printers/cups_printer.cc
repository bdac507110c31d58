#include "printers/cups_printer.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cups/cups.h>

#include "run_error.h"

namespace quillmark {
namespace {

QPrinterInfo InfoFor(const std::string& name) {
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  if (info.isNull()) throw RunError("printer " + name + " is not available");
  return info;
}

// Hands a finished document to the spooler as one job. CUPS wants the
// destination without its instance ("office/duplex" is queue "office").
void Submit(const std::string& name, const QString& path, const std::string& title) {
  std::string queue = name.substr(0, name.find('/'));
  cups_option_t* options = nullptr;
  int count = cupsAddOption("media", "A4", 0, &options);
  int id = cupsPrintFile(queue.c_str(), QFile::encodeName(path).constData(), title.c_str(), count,
                         options);
  cupsFreeOptions(count, options);
  if (id == 0) {
    std::string reason = cupsLastErrorString();
    if (reason.ends_with('.')) reason.pop_back();  // the line goes on after it
    throw RunError("printer " + name + " did not take the job: " + reason);
  }
}

}  // namespace

CupsPrinter::CupsPrinter(std::string name, TextMetrics& metrics)
    : name_(std::move(name)), writer_(metrics) {}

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
  if (!printable_) {
    // The printable area the printer reports for its page
    // (QPrinter::pageRect), as the documents expect their origin.
    QPrinter printer(InfoFor(name_), QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(false);
    printable_ = printer.pageRect(QPrinter::Millimeter);
  }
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
  Submit(name_, file.fileName(), title);
  ++sent_;
}

void CupsPrinter::Finish(bool, std::ostream& out, std::ostream&) {
  out << "Sent ";
  if (sent_ == 0)
    out << "no jobs";
  else
    out << sent_ << (sent_ == 1 ? " job" : " jobs");
  out << " to " << name_ << "\n";
}

}  // namespace quillmark
