#include "ui/terminal_progress.h"

#include "ui/progress_window_layout.h"
#include "ui/shown_text.h"

namespace setup {
namespace {

constexpr std::array<ValueLabel, 3> kRows{ValueLabel::kSystem, ValueLabel::kFrom, ValueLabel::kTo};
constexpr std::chrono::milliseconds kMinimumDrawInterval{50};
constexpr std::size_t kCaptionColumn = 11;  // "To Folder: " and its value

// Back to the first of the three rows, and everything below it erased.
constexpr const char* kEraseRows = "\x1b[3F\x1b[J";

std::size_t Index(ValueLabel label) { return static_cast<std::size_t>(label); }

// The first `count` characters of UTF-8 text: a value wider than the
// terminal would wrap and spoil the in-place redraw, as a label too narrow
// for its text shows only its start.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool out_is_terminal,
                                   std::function<int()> columns, Clock clock)
    : out_(out),
      out_is_terminal_(out_is_terminal),
      columns_(std::move(columns)),
      clock_(std::move(clock)) {}

void TerminalProgress::Show() {
  shown_ = true;
  if (out_is_terminal_) DrawRows();
}

void TerminalProgress::Hide() {
  shown_ = false;
  ClearRows();
}

void TerminalProgress::Repaint() {
  if (out_is_terminal_) {
    if (shown_) DrawRows();
    return;
  }
  out_ << RowCaption(ValueLabel::kSystem) << ' ' << captions_[0] << " | "
       << RowCaption(ValueLabel::kFrom) << ' ' << captions_[1] << " | "
       << RowCaption(ValueLabel::kTo) << ' ' << captions_[2] << '\n'
       << std::flush;
}

void TerminalProgress::SetCaption(ValueLabel label, const std::string& text) {
  captions_[Index(label)] = ShownText(text);
  changed_since_draw_ = true;
}

void TerminalProgress::ProcessPendingEvents() {
  if (!out_is_terminal_ || !shown_ || !changed_since_draw_) return;
  if (rows_on_screen_ && clock_() - last_draw_ < kMinimumDrawInterval) return;
  DrawRows();
}

void TerminalProgress::ClearRows() {
  if (!rows_on_screen_) return;
  out_ << kEraseRows << std::flush;
  rows_on_screen_ = false;
}

void TerminalProgress::DrawRows() {
  int columns = columns_();
  std::string rows = rows_on_screen_ ? kEraseRows : "";
  for (ValueLabel label : kRows) rows += Row(label, columns) + "\n";
  out_ << rows << std::flush;
  rows_on_screen_ = true;
  changed_since_draw_ = false;
  last_draw_ = clock_();
}

std::string TerminalProgress::Row(ValueLabel label, int columns) const {
  std::string row(RowCaption(label));
  row.resize(kCaptionColumn, ' ');
  // One column spare: a row that fills the last column moves the cursor on
  // some terminals.
  std::size_t room =
      columns > static_cast<int>(kCaptionColumn) + 1 ? columns - kCaptionColumn - 1 : 0;
  return row + FirstCharacters(captions_[Index(label)], room);
}

}  // namespace setup
