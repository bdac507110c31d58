#include "job/job_surface.h"

#include "common/text_decoding.h"
#include "run_error.h"

namespace quillmark {
namespace {

constexpr const char* kTooManyPages = "record needs more than 1000 pages";
static_assert(JobSurface::kMaxPages == 1000, "the message names the limit");

}  // namespace

void JobSurface::SetFontName(const std::string& name) {
  font_.name = name;
  if (checked_names_.insert(name).second) WarnIfWidthsDiffer(name);
}

void JobSurface::WarnIfWidthsDiffer(const std::string& name) {
  // Documents only ever ask for Times New Roman; any face with its advance
  // widths keeps right-aligned amounts on their edges.
  FontSpec wanted = font_;
  wanted.name = name;
  std::string family = metrics_.ResolvedFamily(wanted);
  if (IsTimesMetricCompatible(family)) return;
  warnings_ << "quillmark: warning: \"" << name << "\" resolves to \"" << family
            << "\", whose widths differ; right-aligned amounts will not end exactly"
               " on their edges (install fonts-liberation2)\n";
}

Page& JobSurface::CurrentPage() {
  if (!job_) {
    job_.emplace();
    job_->title = title_;
    job_->pages.emplace_back();
  }
  return job_->pages.back();
}

void JobSurface::Print(const std::string& text) {
  std::string printable = PrintableText(text);
  const float width = metrics_.WidthMm(font_, printable);
  const float x = x_;
  x_ += width;
  Page& page = CurrentPage();
  // Only what reaches onto the paper is laid out: a field may be as long as
  // a line of the export file, far more than a printer or the PDF writer
  // should be given. Text that fits stays exactly as it is.
  if (x >= kPaperWidthMm || x + width <= 0) return;
  PageItem item;
  item.kind = PageItem::Kind::kText;
  item.y = y_;
  item.font = font_;
  if (x >= 0 && x + width <= kPaperWidthMm) {
    item.x = x;
    item.width = width;
    item.text = std::move(printable);
  } else {
    TextSpan span = metrics_.SpanWithin(font_, printable, -x, kPaperWidthMm - x);
    if (span.begin == span.end) return;
    item.x = x + span.offset_mm;
    item.text = printable.substr(span.begin, span.end - span.begin);
    item.width = metrics_.WidthMm(font_, item.text);
  }
  // Only characters that take no room (marks, joiners) make so much text
  // fit on the paper; what is past the limit would not be seen anyway.
  if (item.text.size() > kMaxShapedBytes) {
    std::size_t end = 0;
    for (std::size_t next = 0; next <= kMaxShapedBytes; common::NextCodePoint(item.text, next))
      end = next;
    item.text.resize(end);
    item.width = metrics_.WidthMm(font_, item.text);
  }
  page.items.push_back(std::move(item));
}

void JobSurface::DrawRectangle(float x, float y, float width, float height) {
  CurrentPage().items.push_back({PageItem::Kind::kRectangle, x, y, width, height, {}, {}});
}

void JobSurface::DrawLine(float x, float y, float dx, float dy) {
  CurrentPage().items.push_back({PageItem::Kind::kLine, x, y, dx, dy, {}, {}});
}

void JobSurface::NewPage() {
  CurrentPage();
  if (job_->pages.size() == kMaxPages) throw RunError(kTooManyPages);
  job_->pages.emplace_back();
}

void JobSurface::EndJob() {
  if (!job_) return;  // nothing drawn: nothing to send
  Job job = std::move(*job_);
  job_.reset();
  printer_.PrintJob(job);
  ++ended_jobs_;
}

}  // namespace quillmark
