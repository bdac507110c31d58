#include "job/job_warnings.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

constexpr float kMmPerPoint = 25.4f / 72;
// Texts placed edge to edge (a name printed straight after another) meet
// to within the rounding of their widths: that is not an overlap.
constexpr float kTouchMm = 0.01f;

struct Box {
  float left, top, right, bottom;

  // Whether the two texts run into each other along a line. The forms set
  // a small label close under a field, their boxes sharing a sliver of
  // height whatever the field holds; that is their design, and the ink of
  // capitals and figures stays clear of it. Texts overlap when their boxes
  // share at least half the height of the smaller one.
  bool Crosses(const Box& other) const {
    const float shared_height = std::min(bottom, other.bottom) - std::max(top, other.top);
    const float lower_height = std::min(bottom - top, other.bottom - other.top);
    return left < other.right - kTouchMm && other.left < right - kTouchMm &&
           shared_height >= lower_height / 2;
  }
};

// The checks of one job, page by page.
class JobCheck {
 public:
  JobCheck(PageArea area, TextMetrics& metrics) : area_(area), metrics_(metrics) {}

  void CheckPage(const Page& page) {
    page_ = &page;
    told_.clear();
    texts_.clear();
    tallest_ = 0;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
      if (page.items[i].kind != PageItem::Kind::kText) continue;
      if (std::optional<Box> ink = InkBox(page.items[i])) {
        texts_.push_back({*ink, i});
        tallest_ = std::max(tallest_, ink->bottom - ink->top);
      }
    }
    std::sort(texts_.begin(), texts_.end(),
              [](const Placed& a, const Placed& b) { return a.box.top < b.box.top; });
    for (std::size_t i = 0; i < page.items.size(); ++i)
      for (const PlacedField& field : page.items[i].fields) CheckField(i, field);
  }

  std::vector<JobWarning> TakeWarnings() { return std::move(warnings_); }

 private:
  struct Placed {
    Box box;
    std::size_t item;
  };

  // From the top of a line to its baseline plus the face's descent.
  float LineHeightMm(const FontSpec& font) {
    for (const auto& [known, height] : heights_)
      if (known.points == font.points && known.bold == font.bold && known.name == font.name)
        return height;
    const double em = metrics_.AscentEm(font) + metrics_.DescentEm(font);
    heights_.emplace_back(font, static_cast<float>(em * font.points * kMmPerPoint));
    return heights_.back().second;
  }

  // The box of a text's ink on the paper; none for a text without any.
  std::optional<Box> InkBox(const PageItem& item) {
    const std::string& text = item.text;
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    std::size_t last = text.find_last_not_of(' ') + 1;
    float left = item.x, right = item.x + item.width;
    if (first > 0) left += metrics_.WidthMm(item.font, text.substr(0, first));
    if (last < text.size()) right -= metrics_.WidthMm(item.font, text.substr(last));
    return Box{left, item.y, right, item.y + LineHeightMm(item.font)};
  }

  void Add(JobWarning warning) {
    if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end())
      warnings_.push_back(std::move(warning));
  }

  void CheckField(std::size_t i, const PlacedField& field) {
    const PageItem& item = page_->items[i];
    std::u32string undrawable = metrics_.UndrawableCharacters(
        item.font, item.text.substr(field.begin, field.end - field.begin));
    if (!undrawable.empty())
      Add({JobWarning::Kind::kUndrawable, field.field, std::move(undrawable), {}});
    if (field.cut) Add({JobWarning::Kind::kCut, field.field, {}, {}});

    const Box laid_out{field.left, item.y, field.right, item.y + LineHeightMm(item.font)};
    if (laid_out.left < 0 || laid_out.right > area_.width || laid_out.top < 0 ||
        laid_out.bottom > area_.height)
      Add({JobWarning::Kind::kPastEdge, field.field, {}, {}});

    // Only what reached onto the paper can cover anything.
    Box on_paper = laid_out;
    on_paper.left = std::max(on_paper.left, item.x);
    on_paper.right = std::min(on_paper.right, item.x + item.width);
    if (on_paper.left >= on_paper.right) return;
    for (std::size_t j : ItemsCrossing(on_paper, i)) {
      if (!told_.insert(std::minmax(i, j)).second) continue;  // one warning a pair
      Add({JobWarning::Kind::kOverlap, field.field, {}, page_->items[j].text});
    }
  }

  // The texts other than item i whose ink crosses box, in drawing order.
  // Only those whose lines reach into the box's height are looked at.
  std::vector<std::size_t> ItemsCrossing(const Box& box, std::size_t i) const {
    auto first =
        std::lower_bound(texts_.begin(), texts_.end(), box.top - tallest_,
                         [](const Placed& placed, float top) { return placed.box.top < top; });
    std::vector<std::size_t> crossing;
    for (auto it = first; it != texts_.end() && it->box.top < box.bottom; ++it)
      if (it->item != i && box.Crosses(it->box)) crossing.push_back(it->item);
    std::sort(crossing.begin(), crossing.end());
    return crossing;
  }

  const PageArea area_;
  TextMetrics& metrics_;
  std::vector<std::pair<FontSpec, float>> heights_;  // line heights by font
  std::vector<JobWarning> warnings_;
  const Page* page_ = nullptr;
  std::vector<Placed> texts_;  // the page's texts with ink, by their tops
  float tallest_ = 0;          // of their boxes
  std::set<std::pair<std::size_t, std::size_t>> told_;
};

}  // namespace

std::vector<JobWarning> CheckJob(const Job& job, PageArea area, TextMetrics& metrics) {
  JobCheck check(area, metrics);
  for (const Page& page : job.pages) check.CheckPage(page);
  return check.TakeWarnings();
}

}  // namespace quillmark
