// The printer surface of a real run: gathers what a document draws into the
// job in progress and hands the finished job to the chosen printer. Widths
// come from the same metrics as the recording surface's, so tests and paper
// agree to the hundredth of a millimetre.
#ifndef QUILLMARK_JOB_JOB_SURFACE_H_
#define QUILLMARK_JOB_JOB_SURFACE_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "job/job.h"
#include "job/job_warnings.h"
#include "job/printable_text.h"
#include "job/printer.h"
#include "job/printer_surface.h"
#include "job/text_metrics.h"

namespace quillmark {

class JobSurface : public PrinterSurface {
 public:
  // The width of A4 paper: text beyond it on either side is left out.
  static constexpr float kPaperWidthMm = 210;
  // A job is gathered whole before it goes out, so its memory grows with its
  // pages. No record of an export comes near this (an employee details sheet
  // lists 21 amounts a page); a longer one stops the run (RunError).
  static constexpr std::size_t kMaxPages = 1000;

  // Warnings about the fonts go to warnings.
  JobSurface(Printer& printer, TextMetrics& metrics, std::ostream& warnings)
      : printer_(printer), metrics_(metrics), warnings_(warnings) {}

  void SetUnitMillimetres() override {}  // the surface measures in nothing else
  void SetPaperA4() override { printer_.SelectA4(); }
  void SetJobTitle(const std::string& title) override { title_ = title; }
  // For the next job: its number (Job::number), payee and bookmark.
  void SetJobPlace(int number, std::string payee, std::string bookmark = {}) {
    number_ = number;
    payee_ = std::move(payee);
    bookmark_ = std::move(bookmark);
  }
  void SetFontName(const std::string& name) override;
  void SetFontSize(float points) override { font_.points = points; }
  void SetFontBold(bool bold) override { font_.bold = bold; }
  float CurrentX() const override { return x_; }
  float CurrentY() const override { return y_; }
  void SetCurrentX(float x) override { x_ = x; }
  void SetCurrentY(float y) override { y_ = y; }
  using PrinterSurface::Print;
  void Print(const std::string& text, std::span<const FieldSpan> fields) override;
  float TextWidth(const std::string& text) override {
    return metrics_.WidthMm(font_, PrintableText(text));
  }
  void DrawRectangle(float x, float y, float width, float height) override;
  void DrawLine(float x, float y, float dx, float dy) override;
  void NewPage() override;
  void EndJob() override;
  void AbandonJob() override { job_.reset(); }

  // Jobs handed to the printer so far.
  int ended_jobs() const { return ended_jobs_; }
  // The warnings of the jobs the printer took since the last call
  // (CheckJob), in the order the jobs ended.
  std::vector<JobWarning> TakeJobWarnings() { return std::exchange(job_warnings_, {}); }

 private:
  Page& CurrentPage();
  // Where the ink of each field stands on a line of printable text laid
  // out from x, width wide.
  std::vector<PlacedField> PlaceFields(const std::string& text, std::span<const FieldSpan> fields,
                                       float x, float width);
  float XAt(const std::string& text, std::size_t at, float x, float width);
  void WarnIfWidthsDiffer(const std::string& name);

  Printer& printer_;
  TextMetrics& metrics_;
  std::ostream& warnings_;
  std::set<std::string> checked_names_;
  FontSpec font_;
  float x_ = 0, y_ = 0;
  std::string title_;
  int number_ = 0;
  std::string payee_;
  std::string bookmark_;
  std::optional<Job> job_;
  int ended_jobs_ = 0;
  std::vector<JobWarning> job_warnings_;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_JOB_SURFACE_H_
