/*
 * Keeps each call a printer surface gets as a Recorded entry instead of drawing it. Each entry is
 * stamped with the job number, the page within the job and the title current at that moment. Page
 * and job markers are recorded before their counters advance, so a marker carries the page or job
 * it closes.
 */
#include "testing/recording_surface.h"

#include "job/printable_text.h"

namespace quillmark {

void RecordingSurface::Add(Recorded r) {
  r.job = job_;
  r.page = page_;
  r.job_title = title_;
  ops_.push_back(std::move(r));
}

void RecordingSurface::Add(Recorded::Kind kind) {
  Recorded r;
  r.kind = kind;
  Add(r);
}

void RecordingSurface::Print(const std::string& text, std::span<const FieldSpan> fields) {
  Recorded r;
  r.kind = Recorded::Kind::kText;
  r.x = x_;
  r.y = y_;
  // As the real surface prints it.
  r.text = PrintableText(text, fields, r.fields);
  r.width = metrics_.WidthMm(font_, r.text);
  r.font = font_;
  Add(r);
  // Advancing x by the measured width puts the next Print straight after this one on the same
  // line; y is left to the caller.
  x_ += r.width;
}

float RecordingSurface::TextWidth(const std::string& text) {
  return metrics_.WidthMm(font_, PrintableText(text));
}

void RecordingSurface::DrawRectangle(float x, float y, float width, float height) {
  Recorded r;
  r.kind = Recorded::Kind::kRectangle;
  r.x = x, r.y = y, r.width = width, r.height = height;
  Add(r);
}

void RecordingSurface::DrawLine(float x, float y, float dx, float dy) {
  Recorded r;
  r.kind = Recorded::Kind::kLine;
  r.x = x, r.y = y, r.width = dx, r.height = dy;
  Add(r);
}

void RecordingSurface::NewPage() {
  Add(Recorded::Kind::kNewPage);
  ++page_;
}

void RecordingSurface::EndJob() {
  Add(Recorded::Kind::kEndJob);
  ++ended_jobs_;
  ++job_;
  page_ = 0;
}

void RecordingSurface::AbandonJob() {
  Add(Recorded::Kind::kAbandonJob);
  ++abandoned_jobs_;
  ++job_;
  page_ = 0;
}

std::vector<Recorded> RecordingSurface::texts() const {
  std::vector<Recorded> out;
  for (const Recorded& r : ops_)
    if (r.kind == Recorded::Kind::kText) out.push_back(r);
  return out;
}

// The pointer points into ops_, so it stays usable only until the next operation is recorded.
const Recorded* RecordingSurface::Find(const std::string& text) const {
  for (const Recorded& r : ops_)
    if (r.kind == Recorded::Kind::kText && r.text == text) return &r;
  return nullptr;
}

}  // namespace quillmark
