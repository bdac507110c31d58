#include "job/job_surface.h"

#include <algorithm>

#include "common/text_decoding.h"
#include "job/mark_runs.h"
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
    job_->number = number_;
    job_->payee = payee_;
    job_->bookmark = bookmark_;
    job_->pages.emplace_back();
  }
  return job_->pages.back();
}

void JobSurface::Print(const std::string& text, std::span<const FieldSpan> fields) {
  std::vector<FieldSpan> printable_fields;
  std::string printable = PrintableText(text, fields, printable_fields);
  const float width = metrics_.WidthMm(font_, printable);
  const float x = x_;
  x_ += width;
  Page& page = CurrentPage();
  PageItem item;
  item.kind = PageItem::Kind::kText;
  item.y = y_;
  item.font = font_;
  item.fields = PlaceFields(printable, printable_fields, x, width);
  // Only what reaches onto the paper is laid out: a field may be as long as
  // a line of the export file, far more than a printer or the PDF writer
  // should be given. Text that fits stays exactly as it is.
  std::size_t kept = 0;  // where the item's text begins in printable
  bool on_paper = x < kPaperWidthMm && x + width > 0;
  if (x >= 0 && x + width <= kPaperWidthMm) {
    item.x = x;
    item.width = width;
    item.text = std::move(printable);
  } else if (on_paper) {
    TextSpan span = metrics_.SpanWithin(font_, printable, -x, kPaperWidthMm - x);
    on_paper = span.begin != span.end;
    kept = span.begin;
    item.x = x + span.offset_mm;
    item.text = printable.substr(span.begin, span.end - span.begin);
    item.width = metrics_.WidthMm(font_, item.text);
  }
  if (!on_paper) {
    // A field is still kept, empty, for the checks to tell about it.
    if (item.fields.empty()) return;
    item.x = std::clamp(x, 0.0f, kPaperWidthMm);
    item.width = 0;
  }
  // Only characters that take no room (marks, joiners) make so much text
  // fit on the paper, and their runs are bounded already (PrintableText);
  // a field that still loses visible characters here says so.
  if (item.text.size() > kMaxShapedBytes) {
    std::size_t end = 0;
    for (std::size_t next = 0; next <= kMaxShapedBytes; common::NextCodePoint(item.text, next))
      end = next;
    for (PlacedField& f : item.fields) {
      std::size_t from = std::clamp(f.begin, kept + end, kept + item.text.size()) - kept;
      std::size_t to = std::clamp(f.end, kept + end, kept + item.text.size()) - kept;
      f.cut = HasVisibleCharacter(std::string_view(item.text).substr(from, to - from));
    }
    item.text.resize(end);
    item.width = metrics_.WidthMm(font_, item.text);
  }
  for (PlacedField& f : item.fields) {
    f.begin = std::clamp(f.begin, kept, kept + item.text.size()) - kept;
    f.end = std::clamp(f.end, kept, kept + item.text.size()) - kept;
  }
  page.items.push_back(std::move(item));
}

std::vector<PlacedField> JobSurface::PlaceFields(const std::string& text,
                                                 std::span<const FieldSpan> fields, float x,
                                                 float width) {
  std::vector<PlacedField> placed;
  for (const FieldSpan& f : fields) {
    std::size_t first = text.find_first_not_of(' ', f.begin);
    if (first >= f.end) continue;  // blank: no ink to go wrong
    std::size_t last = text.find_last_not_of(' ', f.end - 1) + 1;
    placed.push_back(
        {f.field, f.begin, f.end, XAt(text, first, x, width), XAt(text, last, x, width)});
  }
  return placed;
}

// Where the character at byte `at` of a line laid out from x starts.
float JobSurface::XAt(const std::string& text, std::size_t at, float x, float width) {
  if (at == 0) return x;
  if (at == text.size()) return x + width;
  return x + metrics_.WidthMm(font_, text.substr(0, at));
}

void JobSurface::DrawRectangle(float x, float y, float width, float height) {
  CurrentPage().items.push_back({PageItem::Kind::kRectangle, x, y, width, height, {}, {}, {}});
}

void JobSurface::DrawLine(float x, float y, float dx, float dy) {
  CurrentPage().items.push_back({PageItem::Kind::kLine, x, y, dx, dy, {}, {}, {}});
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
  std::vector<JobWarning> warnings = CheckJob(job, printer_.PrintableArea(), metrics_);
  printer_.PrintJob(job);
  ++ended_jobs_;
  // A job the printer refused has nothing on paper to warn about.
  job_warnings_.insert(job_warnings_.end(), warnings.begin(), warnings.end());
}

}  // namespace quillmark
