/*
 * Finds a value label's row top, then returns the caption of the plain label at that top, or empty
 * when none matches.
 */
#include "ui/progress_window_layout.h"

namespace setup {

std::string_view RowCaption(ValueLabel label) {
  int top = -1;
  for (const Control& control : kProgressControls)
    if (control.value == label) top = control.top;
  for (const Control& control : kProgressControls)
    if (control.kind == ControlKind::kLabel && !control.value && control.top == top)
      return control.caption;
  return {};
}

}  // namespace setup
