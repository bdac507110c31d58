// Whether a program can show windows: DISPLAY or WAYLAND_DISPLAY is set and
// not empty, QT_QPA_PLATFORM does not name a platform without windows
// (offscreen, minimal) or one for the other kind of display, and the display
// answers. Asked before Qt starts, since Qt ends the process when it cannot
// open its display.
#ifndef COMMON_DISPLAY_CHECK_H_
#define COMMON_DISPLAY_CHECK_H_

namespace common {

bool DisplayAnswers();

}  // namespace common

#endif  // COMMON_DISPLAY_CHECK_H_
