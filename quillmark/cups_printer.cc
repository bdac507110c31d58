#include "cups_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "run_error.h"

namespace quillmark {
namespace {

QPrinterInfo InfoFor(const std::string& name) {
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  if (info.isNull()) throw RunError("printer " + name + " is not available");
  return info;
}

}  // namespace

CupsPrinter::CupsPrinter(std::string name, TextMetrics& metrics)
    : name_(std::move(name)), painter_(metrics) {}

void CupsPrinter::SelectA4() {
  QPrinterInfo info = InfoFor(name_);
  // A queue without a driver lists no sizes and takes whatever it is sent.
  QList<QPageSize> sizes = info.supportedPageSizes();
  if (sizes.isEmpty()) return;
  for (const QPageSize& size : sizes)
    if (size.id() == QPageSize::A4) return;
  throw RunError("printer " + name_ + " does not take A4 paper");
}

void CupsPrinter::PrintJob(const Job& job) {
  QPrinter printer(InfoFor(name_), QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString("quillmark - " + job.title));
  printer.setCopyCount(1);
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // Zero margins are raised to the printer's least, so the painter's origin
  // is the top-left corner of the printable area.
  printer.setFullPage(false);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  painter_.Paint(job, printer, [&] { return printer.newPage(); });
}

}  // namespace quillmark
