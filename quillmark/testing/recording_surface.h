// A printer surface that prints nothing and remembers everything: each
// operation with its millimetre coordinates, font and text, measured with the
// real font metrics. Tests read the page back from it.
#ifndef QUILLMARK_TESTING_RECORDING_SURFACE_H_
#define QUILLMARK_TESTING_RECORDING_SURFACE_H_

#include <span>
#include <string>
#include <vector>

#include "job/field_span.h"
#include "job/printer_surface.h"
#include "job/text_metrics.h"

namespace quillmark {

struct Recorded {
  enum class Kind { kText, kRectangle, kLine, kNewPage, kEndJob, kAbandonJob };
  Kind kind = Kind::kText;
  float x = 0, y = 0;           // text: top-left corner; drawings: start
  float width = 0, height = 0;  // text: printed width; rectangle: extent; line: (dx, dy)
  std::string text;
  std::vector<FieldSpan> fields;  // text: the record's fields in it
  FontSpec font;
  int job = 0;   // counts jobs from 0
  int page = 0;  // counts pages within the job from 0
  std::string job_title;

  float right() const { return x + width; }
};

class RecordingSurface : public PrinterSurface {
 public:
  void SetUnitMillimetres() override { unit_set_ = true; }
  void SetPaperA4() override { paper_set_ = true; }
  void SetJobTitle(const std::string& title) override { title_ = title; }
  void SetFontName(const std::string& name) override { font_.name = name; }
  void SetFontSize(float points) override { font_.points = points; }
  void SetFontBold(bool bold) override { font_.bold = bold; }
  float CurrentX() const override { return x_; }
  float CurrentY() const override { return y_; }
  void SetCurrentX(float x) override { x_ = x; }
  void SetCurrentY(float y) override { y_ = y; }
  using PrinterSurface::Print;
  void Print(const std::string& text, std::span<const FieldSpan> fields) override;
  float TextWidth(const std::string& text) override;
  void DrawRectangle(float x, float y, float width, float height) override;
  void DrawLine(float x, float y, float dx, float dy) override;
  void NewPage() override;
  void EndJob() override;
  void AbandonJob() override;

  const std::vector<Recorded>& operations() const { return ops_; }
  // Only the texts, in drawing order.
  std::vector<Recorded> texts() const;
  // The first text equal to text, or nullptr when there is none.
  const Recorded* Find(const std::string& text) const;
  bool unit_set() const { return unit_set_; }
  bool paper_set() const { return paper_set_; }
  int ended_jobs() const { return ended_jobs_; }
  int abandoned_jobs() const { return abandoned_jobs_; }

 private:
  void Add(Recorded r);
  void Add(Recorded::Kind kind);

  TextMetrics metrics_;
  FontSpec font_;
  float x_ = 0, y_ = 0;
  std::string title_;
  std::vector<Recorded> ops_;
  int job_ = 0, page_ = 0;
  int ended_jobs_ = 0, abandoned_jobs_ = 0;
  bool unit_set_ = false, paper_set_ = false;
};

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_RECORDING_SURFACE_H_
