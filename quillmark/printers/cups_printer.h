// A CUPS destination: every job is one CUPS job titled
// "quillmark - <document name> <line number>", a PDF document from the
// program's own writer (the same fonts and placement as the PDF files,
// moved to the printable area the queue reports). Every job asks for what
// the documents are drawn for: A4, portrait, one-sided, unscaled, and the
// copies asked for.
#ifndef QUILLMARK_PRINTERS_CUPS_PRINTER_H_
#define QUILLMARK_PRINTERS_CUPS_PRINTER_H_

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QRectF>

#include "job/printer.h"
#include "pdf/job_pdf_writer.h"

namespace quillmark {

// What the officer asked of every job on the queue.
struct CupsJobSettings {
  int copies = 1;  // from 1: each job asks the spooler for them
};

// While the spooler holds all the jobs it takes, the printer waits for it,
// asking this a few times a second with what it waits for; an answer of
// false (Cancel) stops the run (RunCancelled). Without it the printer
// waits until the spooler takes the job.
using QueueWait = std::function<bool(const std::string& why)>;

class CupsPrinter : public Printer {
 public:
  CupsPrinter(std::string name, TextMetrics& metrics, CupsJobSettings settings = {},
              QueueWait wait = {});

  void SelectA4() override;
  void Prepare() override {}
  // The queue's printable area on A4.
  PageArea PrintableArea() override;
  // Throws RunCancelled when cancelled while the queue is full.
  void PrintJob(const Job& job) override;
  // Says how many jobs the queue took ("Sent 9 jobs to office-laser",
  // ", 2 copies each" for more than one copy) and, on err, that the jobs
  // wait in a stopped queue.
  void Finish(bool, std::ostream& out, std::ostream& err) override;

  // The printable area's source, for a test to see which one was used:
  // the margins CUPS reports for the queue, or Qt's page rectangle.
  bool printable_area_from_cups() {
    PrintableRect();
    return printable_from_cups_;
  }

 private:
  // The queue's printable area on A4, in mm from the paper's corner.
  QRectF PrintableRect();
  // Hands the document to the spooler, waiting while its queue is full.
  void Submit(const QString& path, const std::string& title);
  // Whether a refusal with this status and text means the spooler holds as
  // many jobs as it takes (and so may take this one later).
  bool QueueFull(int status, const std::string& reason);
  // Waits about a second, asking wait_; false when cancelled.
  bool WaitForRoom(const std::string& why);

  std::string name_;
  CupsJobSettings settings_;
  QueueWait wait_;
  JobPdfWriter writer_;
  std::optional<QRectF> printable_;
  bool printable_from_cups_ = false;
  std::set<int> jobs_in_queue_;  // ids of the run's jobs not yet seen done
  int sent_ = 0;
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_CUPS_PRINTER_H_
