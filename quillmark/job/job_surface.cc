#include "job/job_surface.h"

namespace quillmark {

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
  PageItem item;
  item.kind = PageItem::Kind::kText;
  item.x = x_;
  item.y = y_;
  item.text = PrintableText(text);
  item.width = metrics_.WidthMm(font_, item.text);
  item.font = font_;
  x_ += item.width;
  CurrentPage().items.push_back(std::move(item));
}

void JobSurface::DrawRectangle(float x, float y, float width, float height) {
  CurrentPage().items.push_back({PageItem::Kind::kRectangle, x, y, width, height, {}, {}});
}

void JobSurface::DrawLine(float x, float y, float dx, float dy) {
  CurrentPage().items.push_back({PageItem::Kind::kLine, x, y, dx, dy, {}, {}});
}

void JobSurface::NewPage() {
  CurrentPage();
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
