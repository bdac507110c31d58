// The progress window (frmSetup) as data: its title, client area and one row
// per control, in twips (1/1440 inch) from the client area's top left. A
// realisation places its controls from this table; the terminal one takes
// the captions and the order of the rows from it.
#ifndef SETUP_UI_PROGRESS_WINDOW_LAYOUT_H_
#define SETUP_UI_PROGRESS_WINDOW_LAYOUT_H_

#include <array>
#include <optional>
#include <string_view>

#include "ui/front_end.h"

namespace setup {

inline constexpr std::string_view kProgressWindowTitle = kUpdateTitle;
inline constexpr int kClientWidthTwips = 6828;
inline constexpr int kClientHeightTwips = 1092;

enum class ControlKind { kPicture, kLabel };

struct Control {
  std::string_view name;
  ControlKind kind;
  int left, top, width, height;
  std::string_view caption;         // the caption at start
  std::optional<ValueLabel> value;  // set for the three value labels
};

inline constexpr std::array<Control, 7> kProgressControls{{
    {"Picture1", ControlKind::kPicture, 120, 120, 384, 384, "", std::nullopt},
    {"Label1", ControlKind::kLabel, 1080, 0, 852, 252, "System:", std::nullopt},
    {"Label2", ControlKind::kLabel, 1080, 360, 852, 252, "From File:", std::nullopt},
    {"Label3", ControlKind::kLabel, 1080, 720, 852, 252, "To Folder:", std::nullopt},
    {"lblSystem", ControlKind::kLabel, 2160, 0, 4572, 252, "", ValueLabel::kSystem},
    {"lblFrom", ControlKind::kLabel, 2160, 360, 4572, 252, "", ValueLabel::kFrom},
    {"lblTo", ControlKind::kLabel, 2160, 720, 4572, 252, "", ValueLabel::kTo},
}};

// The fixed caption beside a value label: the label of the same row.
std::string_view RowCaption(ValueLabel label);

}  // namespace setup

#endif  // SETUP_UI_PROGRESS_WINDOW_LAYOUT_H_
